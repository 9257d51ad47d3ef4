#include "shell/preferences/window_theme.h"

#include "shell/widgets/report_list_view.h"

#include <QApplication>
#include <QWidget>

namespace veltrane {
namespace {

// The colours of the night page (reading_style.cpp), so page and window meet without a seam.
constexpr QColor kNightBase{0x1E, 0x1F, 0x22};
constexpr QColor kNightWindow{0x2B, 0x2D, 0x30};
constexpr QColor kNightButton{0x3C, 0x3F, 0x41};
constexpr QColor kNightText{0xDF, 0xE1, 0xE5};
constexpr QColor kNightDisabledText{0x7A, 0x7E, 0x85};
constexpr QColor kNightHighlight{0x2F, 0x65, 0xCA};

// Set once, before the first theme is applied: what "not night" goes back to.
const QPalette& StartingPalette() {
    static const QPalette palette = QApplication::palette();
    return palette;
}

} // namespace

QPalette NightPalette() {
    QPalette p;
    p.setColor(QPalette::Window, kNightWindow);
    p.setColor(QPalette::WindowText, kNightText);
    p.setColor(QPalette::Base, kNightBase);
    p.setColor(QPalette::AlternateBase, kNightWindow);
    p.setColor(QPalette::ToolTipBase, kNightButton);
    p.setColor(QPalette::ToolTipText, kNightText);
    p.setColor(QPalette::PlaceholderText, kNightDisabledText);
    p.setColor(QPalette::Text, kNightText);
    p.setColor(QPalette::Button, kNightButton);
    p.setColor(QPalette::ButtonText, kNightText);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, kNightButton.lighter(130));
    p.setColor(QPalette::Midlight, kNightButton.lighter(115));
    p.setColor(QPalette::Mid, kNightWindow.darker(120));
    p.setColor(QPalette::Dark, kNightBase.darker(130));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, kNightHighlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, kNightHighlight.lighter(150));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kNightDisabledText);
    return p;
}

void ApplyWindowTheme(ReadingTheme theme) {
    const QPalette& starting = StartingPalette();
    QApplication::setPalette(theme == ReadingTheme::Night ? NightPalette() : starting);
    // Style sheets that name palette colours take them when they are polished again.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        if (!widget->styleSheet().isEmpty())
            widget->setStyleSheet(widget->styleSheet());
    // Lists hold the colours of their own palette, set when they were made: each takes the new
    // theme's for every state of a row. Only after every style sheet is polished again: a panel's
    // polish puts back the palette its children had when they were first polished, which left a
    // list inside a panel (the shelf, the results) with the day's white rows in 夜间.
    for (QWidget* widget : widgets)
        if (auto* list = qobject_cast<ReportListView*>(widget))
            list->TakeThemeColours();
}

} // namespace veltrane
