#pragma once
// The strip below the reading area while a book downloads: a progress bar, the text
// "下载中 《书名》 120/360" and a button that cancels the download. Hidden when nothing downloads.
// A catalogue kept in place of a shrunken one, or cut at the page limit, is said after it.
// A download that completed leaves "下载完成 《书名》 360 章" with a 关闭 button in place of 取消,
// until the reader closes it or the next download starts.

#include "reading/shelf/book_download.h"
#include "shell/window_layout.h"
#include "text/text.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace veltrane {

class DownloadStrip : public QWidget {
    Q_OBJECT
public:
    explicit DownloadStrip(QWidget* parent);

    void ShowProgress(const Text& bookName, int stored, int total,
                      const CatalogueDoubts& doubts = {});
    void ShowCompleted(const Text& bookName, int chapters, const CatalogueDoubts& doubts = {});
    [[nodiscard]] bool IsCompleted() const { return completed_; }

    [[nodiscard]] QProgressBar& Progress() { return *progress_; }
    [[nodiscard]] QLabel& Status() { return *status_; }
    [[nodiscard]] QPushButton& CancelButton() { return *cancel_; }
    [[nodiscard]] QPushButton& DismissButton() { return *dismiss_; }

signals:
    void CancelClicked();
    void DismissClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QProgressBar* progress_;
    QLabel* status_;
    QPushButton* cancel_;
    QPushButton* dismiss_;
    bool completed_ = false;
};

} // namespace veltrane
