#pragma once
// Keyboard reading in the main window, beside the arrow-key hook: Space and Page Down scroll the
// chapter and at its bottom turn to the next one, Shift+Space and Page Up scroll back and at the
// top turn to the previous one; Ctrl+F finds text in the chapter; F11 reads full screen and
// Escape leaves it, or else closes the panel in front. Home, End and the scrolling itself are
// the view's own, and Tab leaves the view for the next control. A key acted on here goes no
// further; every other key passes untouched.

#include <QObject>
#include <QPointer>
#include <functional>

class QInputDialog;
class QKeyEvent;
class QWidget;

namespace veltrane {

class ChapterBrowser;

class ReadingKeys : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> nextChapter;
        std::function<void()> previousChapter;
        std::function<void()> toggleFullScreen;
        // Leaves full screen or closes the panel in front; false when there was nothing to do.
        std::function<bool()> escape;
    };

    ReadingKeys(QWidget& window, ChapterBrowser& browser, Actions actions);
    ~ReadingKeys() override;

    // The find box of Ctrl+F, open or not.
    [[nodiscard]] QInputDialog* FindBox() const;
    void OpenFindBox();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool Act(const QKeyEvent& key, QWidget& receiver);
    [[nodiscard]] bool InBrowser(const QWidget& receiver) const;
    void ScrollOrTurn(bool down);
    [[nodiscard]] bool LeaveBrowser(bool forward);

    QWidget& window_;
    ChapterBrowser& browser_;
    Actions actions_;
    QPointer<QInputDialog> findBox_;
};

} // namespace veltrane
