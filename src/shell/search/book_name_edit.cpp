/*
 * Builds the book-name edit box in its own font and turns key releases into KeyReleased signals.
 * keyPressEvent marks an Enter press, keyReleaseEvent uses up that mark, and focusOutEvent drops
 * it, so an Enter release counts only after an Enter press made while the box kept focus.
 */
#include "shell/search/book_name_edit.h"

#include <QKeyEvent>
#include <utility>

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

namespace {
bool IsEnter(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}
} // namespace

void BookNameEdit::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(*event))
        enterPressed_ = true;
    QLineEdit::keyPressEvent(event);
}

void BookNameEdit::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    // Releases Qt makes for a held key are skipped, so a held key reports once, at its real
    // release.
    if (event->isAutoRepeat())
        return;
    if (!IsEnter(*event)) {
        emit KeyReleased(event->nativeVirtualKey());
        return;
    }
    if (!std::exchange(enterPressed_, false))
        return; // pressed elsewhere, in the message box it closed, say
    emit KeyReleased(kEnterKeyCode);
}

// A press whose release lands elsewhere is forgotten, so a later stray release is not taken for
// it.
void BookNameEdit::focusOutEvent(QFocusEvent* event) {
    enterPressed_ = false;
    QLineEdit::focusOutEvent(event);
}

} // namespace veltrane
