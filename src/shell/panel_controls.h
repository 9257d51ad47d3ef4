#pragma once
// Small helpers that build a named control at its place, shared by the window and its panels.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRect>

namespace veltrane {

inline QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text,
                               const QRect& place) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    return button;
}

inline QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text,
                         const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    return label;
}

// A panel shown over the reading area: it hides what lies beneath it, and a thin border with its
// caption inside the top edge sets it off from the page it floats on.
inline void MakeFloatingPanel(QGroupBox* panel) {
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(
        QStringLiteral("QGroupBox#%1 { border: 1px solid palette(dark); margin: 0px; "
                       "background-color: palette(window); }"
                       "QGroupBox#%1::title { subcontrol-origin: border; "
                       "subcontrol-position: top left; left: 4px; top: 1px; padding: 0px 2px; }")
            .arg(panel->objectName()));
}

} // namespace veltrane
