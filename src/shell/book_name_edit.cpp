/*
 * A book-name line edit with a fixed CJK font, 19 px. It reports each key release that is not an
 * auto-repeat through KeyReleased: Return and Enter both become kEnterKeyCode, and every other key
 * is sent as its native virtual key with the modifiers.
 */
#include "shell/book_name_edit.h"

#include <QKeyEvent>

namespace veltrane {

BookNameEdit::BookNameEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("编辑框书名"));
    QFont font;
    // 宋体 where it is installed; otherwise the CJK font the system has.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(19);
    font.setWeight(QFont::Normal);
    setFont(font);
}

void BookNameEdit::keyReleaseEvent(QKeyEvent* event) {
    // The base class handles the release first, so listeners see the edit's state after the key.
    QLineEdit::keyReleaseEvent(event);
    if (event->isAutoRepeat())
        return;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    emit KeyReleased(enter ? kEnterKeyCode : event->nativeVirtualKey(), event->modifiers());
}

} // namespace veltrane
