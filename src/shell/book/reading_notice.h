#pragma once
// A line across the bottom of the chapter view that tells the reader something about the chapter
// shown, such as a replacement rule left out of it, with a button that closes it. It lies over
// the page and follows the view's size; with nothing to tell it is hidden.

#include "text/text.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace veltrane {

class ReadingNotice : public QFrame {
    Q_OBJECT
public:
    explicit ReadingNotice(QWidget& view);

    // Shows `notice` over the view; the empty text hides the line.
    void Tell(const Text& notice);
    [[nodiscard]] QString Said() const;
    [[nodiscard]] QToolButton& CloseButton() { return *close_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowView();

    QWidget& view_;
    QLabel* line_;
    QToolButton* close_;
};

} // namespace veltrane
