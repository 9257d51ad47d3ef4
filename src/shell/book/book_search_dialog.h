#pragma once
// The dialog "全书搜索": a line for the words, the chapters that hold them (title, and the text
// around the first occurrence with the words marked) as they are found, in chapter order, and
// how many chapters were searched. A book not wholly downloaded offers "下载全书". Opening a
// result (double click, Enter or "打开") asks for its chapter.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace veltrane {

struct BookSearchHit;

class BookSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit BookSearchDialog(QWidget* parent);

    [[nodiscard]] QLineEdit& Words() { return *words_; }
    [[nodiscard]] QListWidget& Results() { return *results_; }
    [[nodiscard]] QLabel& Status() { return *status_; }
    [[nodiscard]] QPushButton& DownloadButton() { return *download_; }

    // A new search: the list is emptied and the status says it runs.
    void Clear();
    // `titleOf` gives the chapter's title as the chapter list shows it; `shown` turns folded text
    // into the script the page is shown in.
    void Add(const std::vector<BookSearchHit>& hits, const std::function<QString(int)>& titleOf,
             const std::function<QString(const QString&)>& shown);
    void ShowEnd(int searched, int total);

signals:
    void SearchAsked(const QString& words);
    void ResultOpened(int chapter);
    void DownloadAsked();

private:
    void OpenCurrent();

    QLineEdit* words_;
    QPushButton* search_;
    QListWidget* results_;
    QLabel* status_;
    QPushButton* download_;
    QPushButton* open_;
};

} // namespace veltrane
