#pragma once
// The one-line edit box 编辑框书名, in its own font. It reports each key released in it (not the
// releases Qt makes up for an auto-repeating key), with the key code the workflows know:
// 13 for Enter, on either Enter key. An Enter counts only when it was also pressed here: the press
// that closed a message box lands in the box, its release here, and that must not search again
// and bring the same box straight back.

#include <QLineEdit>

namespace veltrane {

inline constexpr int kEnterKeyCode = 13;

class BookNameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit BookNameEdit(QWidget* parent);

signals:
    void KeyReleased(int keyCode);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool enterPressed_ = false;
};

} // namespace veltrane
