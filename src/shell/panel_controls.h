#pragma once
// Small helpers that build a named control at its place, shared by the window and its panels.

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

} // namespace veltrane
