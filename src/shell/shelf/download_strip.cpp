/*
 * Runs the download strip: a progress bar, a status line, and a cancel button that gives way to a
 * dismiss button once a download completes. ShowProgress and ShowCompleted both rewrite the status
 * line, add a note for any catalogue doubts and set completed_, which the owner reads to keep a
 * finished strip on screen. resizeEvent places the children, so the strip lays itself out whenever
 * its size changes.
 */
#include "shell/shelf/download_strip.h"

#include "text/codepage.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace veltrane {
namespace {

// What the strip says after the progress about a catalogue it did not take as it came.
QString DoubtsNote(const CatalogueDoubts& doubts) {
    // Each doubt adds its own note after two spaces, so both can show. With neither, the note is
    // empty and the status line ends at the count.
    QString note;
    if (doubts.shrunk)
        note += QStringLiteral("  目录异常，沿用已存目录");
    if (doubts.cut)
        note += QStringLiteral("  目录不全（超过 %1 页）").arg(kMaxCataloguePages);
    return note;
}

} // namespace

DownloadStrip::DownloadStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("下载进度条"));
    setAutoFillBackground(true);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("进度条下载"));
    progress_->setTextVisible(false);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("标签下载"));
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("按钮取消下载"));
    connect(cancel_, &QPushButton::clicked, this, &DownloadStrip::CancelClicked);
    dismiss_ = new QPushButton(QStringLiteral("关闭"), this);
    dismiss_->setObjectName(QStringLiteral("按钮关闭下载条"));
    dismiss_->hide();
    connect(dismiss_, &QPushButton::clicked, this, &DownloadStrip::DismissClicked);
    // Width comes from the parent at construction and height from the layout. Qt delivers the
    // resize to resizeEvent, which places the children, before the strip is first shown.
    resize(parent ? parent->width() : 0, layout::kDownloadStripHeight);
    hide();
}

void DownloadStrip::ShowProgress(const Text& bookName, int stored, int total,
                                 const CatalogueDoubts& doubts) {
    completed_ = false;
    dismiss_->hide();
    cancel_->show();
    // With total 0, before the catalogue is known, a range of 0..1 at value 0 shows an empty bar
    // instead of the busy indicator Qt draws for 0..0. At 120 of 360 the bar is a third full.
    progress_->setRange(0, total > 0 ? total : 1);
    progress_->setValue(total > 0 ? stored : 0);
    status_->setText(QStringLiteral("下载中 《") + TextToQString(bookName) +
                     QStringLiteral("》 %1/%2").arg(stored).arg(total) + DoubtsNote(doubts));
}

void DownloadStrip::ShowCompleted(const Text& bookName, int chapters,
                                  const CatalogueDoubts& doubts) {
    completed_ = true;
    progress_->setRange(0, 1);
    progress_->setValue(1);
    status_->setText(QStringLiteral("下载完成 《") + TextToQString(bookName) +
                     QStringLiteral("》 %1 章").arg(chapters) + DoubtsNote(doubts));
    cancel_->hide();
    dismiss_->show();
}

// The bar on the left, the button on the right, the text between them.
void DownloadStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    using namespace layout;
    const int h = height() - 4;
    progress_->setGeometry(kDownloadGap, 2, kDownloadProgressWidth, h);
    cancel_->setGeometry(width() - kDownloadGap - kDownloadButtonWidth, 2, kDownloadButtonWidth, h);
    // Both buttons share one place; only one of them is shown at a time.
    dismiss_->setGeometry(cancel_->geometry());
    const int textLeft = kDownloadGap + kDownloadProgressWidth + kDownloadGap;
    // The text fills the space between bar and button. With a gap of 4, a 100-pixel bar, a
    // 60-pixel button and width 400, the button starts at 336, so the text runs from 108 and is
    // 224 wide.
    status_->setGeometry(textLeft, 2, cancel_->x() - kDownloadGap - textLeft, h);
}

} // namespace veltrane
