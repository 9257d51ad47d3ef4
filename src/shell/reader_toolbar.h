#pragma once
// The flat toolbar 工具条1: eleven entries numbered from 0, separators included, each button
// with a 32 x 32 image and its text under it. A click reports the entry's number.

#include <QToolBar>
#include <vector>

namespace veltrane {

// The command of each button, valued by the button's entry number: a separator follows every
// button, and the entries between are separators that do nothing.
enum class ToolbarCommand {
    Bookshelf = 0,
    AddToBookshelf = 2,
    PreviousChapter = 4,
    NextChapter = 6,
    Settings = 8,
};

class ReaderToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit ReaderToolbar(QWidget* parent);

    [[nodiscard]] int EntryCount() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] QAction* Entry(int entry) const;

signals:
    void EntryClicked(int entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddButton(ToolbarCommand command, const QString& image, const QString& text);
    void AddSeparator();

    std::vector<QAction*> entries_;
};

} // namespace veltrane
