#include "shell/shelf/download_strip.h"

#include "text/codepage.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace veltrane {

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
    resize(parent ? parent->width() : 0, layout::kDownloadStripHeight);
    hide();
}

void DownloadStrip::ShowProgress(const Text& bookName, int stored, int total,
                                 const CatalogueDoubts& doubts) {
    progress_->setRange(0, total > 0 ? total : 1);
    progress_->setValue(total > 0 ? stored : 0);
    QString text = QStringLiteral("下载中 《") + TextToQString(bookName) +
                   QStringLiteral("》 %1/%2").arg(stored).arg(total);
    if (doubts.shrunk)
        text += QStringLiteral("  目录异常，沿用已存目录");
    if (doubts.cut)
        text += QStringLiteral("  目录不全（超过 %1 页）").arg(kMaxCataloguePages);
    status_->setText(text);
}

// The bar on the left, the button on the right, the text between them.
void DownloadStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    using namespace layout;
    const int h = height() - 4;
    progress_->setGeometry(kDownloadGap, 2, kDownloadProgressWidth, h);
    cancel_->setGeometry(width() - kDownloadGap - kDownloadButtonWidth, 2, kDownloadButtonWidth, h);
    const int textLeft = kDownloadGap + kDownloadProgressWidth + kDownloadGap;
    status_->setGeometry(textLeft, 2, cancel_->x() - kDownloadGap - textLeft, h);
}

} // namespace veltrane
