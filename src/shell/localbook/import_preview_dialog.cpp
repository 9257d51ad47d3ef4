/*
 * Builds the import preview: a summary label, the first chapter titles, the longest chapter, and
 * the two choices (title pattern and encoding), with three buttons. The dialog never reads the
 * file. Its owner calls ShowBusy while work runs and ShowRead with each outcome. The buttons emit
 * ReadAgainAsked or ImportAsked carrying Options(), the choices as they stand at the click.
 * readable_, set by ShowRead, keeps the import button off after a refused reading.
 */
#include "shell/localbook/import_preview_dialog.h"

#include "localbook/title_pattern.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrane {
namespace {

// The first titles shown; the count says how many there are in all.
constexpr int kTitlesShown = 30;

// Converts exactly utf8.size() bytes rather than stopping at a zero byte.
QString U(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The encodings offered besides automatic detection; each item's data is its own name, which
// Options() hands on as the encoding.
const char* const kEncodings[] = {"UTF-8", "GB18030", "BIG5", "UTF-16LE", "UTF-16BE"};

} // namespace

ImportPreviewDialog::ImportPreviewDialog(const QString& file, const localbook::ReadOptions& options,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("导入本地书预览"));
    setWindowTitle(QStringLiteral("导入本地书 - ") + QFileInfo(file).fileName());
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("预览概要"));
    summary_->setWordWrap(true);
    titles_ = new QListWidget(this);
    titles_->setObjectName(QStringLiteral("预览章节"));
    longest_ = new QLabel(this);
    longest_->setObjectName(QStringLiteral("预览最长章节"));
    pattern_ = new QLineEdit(U(options.titlePattern), this);
    pattern_->setObjectName(QStringLiteral("章节标题正则"));
    pattern_->setPlaceholderText(QStringLiteral("留空自动识别，例如 ") +
                                 U(localbook::kDefaultTitlePattern));
    encoding_ = new QComboBox(this);
    encoding_->setObjectName(QStringLiteral("文件编码"));
    // Automatic detection carries a null string as its data, so Options() gives an empty encoding
    // for it.
    encoding_->addItem(QStringLiteral("自动检测"), QString());
    for (const char* name : kEncodings)
        encoding_->addItem(QString::fromLatin1(name), QString::fromLatin1(name));
    // An encoding that matches no item's data gives -1, and the box then falls back to item 0,
    // automatic detection.
    const int chosen = encoding_->findData(U(options.encoding));
    encoding_->setCurrentIndex(chosen < 0 ? 0 : chosen);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("章节标题正则："), pattern_);
    form->addRow(QStringLiteral("编码："), encoding_);
    auto* buttons = new QDialogButtonBox(this);
    readAgain_ = buttons->addButton(QStringLiteral("重新分章"), QDialogButtonBox::ActionRole);
    readAgain_->setObjectName(QStringLiteral("按钮重新分章"));
    import_ = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::AcceptRole);
    import_->setObjectName(QStringLiteral("按钮导入"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("按钮取消导入"));
    connect(readAgain_, &QPushButton::clicked, this, [this] { emit ReadAgainAsked(Options()); });
    connect(import_, &QPushButton::clicked, this, [this] { emit ImportAsked(Options()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(titles_, 1);
    layout->addWidget(longest_);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(520, 480);
    // The dialog opens busy because nothing has been read yet, so the choices and both action
    // buttons stay off until ShowRead.
    ShowBusy(QStringLiteral("正在读取…"));
}

localbook::ReadOptions ImportPreviewDialog::Options() const {
    // Reads the widgets at the moment of asking, so a click sends whatever the reader has typed or
    // chosen, not what the last reading used.
    return {encoding_->currentData().toString().toStdString(), pattern_->text().toStdString()};
}

void ImportPreviewDialog::SetBusy(bool busy) {
    readAgain_->setEnabled(!busy);
    // Import needs an idle dialog and a book from the last reading; readable_ keeps it off after a
    // refusal even when everything else is enabled again.
    import_->setEnabled(!busy && readable_);
    pattern_->setEnabled(!busy);
    encoding_->setEnabled(!busy);
}

void ImportPreviewDialog::ShowBusy(const QString& what) {
    summary_->setText(what);
    SetBusy(true);
}

void ImportPreviewDialog::ShowRead(const localbook::ReadOutcome& outcome) {
    titles_->clear();
    longest_->clear();
    // readable_ is set before the early return, so a failed rereading also takes away the import
    // of a book read earlier.
    readable_ = outcome.book.has_value();
    if (!outcome.book) {
        summary_->setText(QStringLiteral("无法导入：") + U(outcome.error));
        SetBusy(false);
        return;
    }
    const localbook::LocalBook& book = *outcome.book;
    QString summary = QStringLiteral("《%1》 共 %2 章").arg(U(book.name)).arg(book.chapters.size());
    if (!book.titlesFound)
        summary += QStringLiteral("（未找到章节标题，按约一万字分段）");
    summary += QStringLiteral("，编码 %1（可信度 %2%）")
                   .arg(U(book.encoding))
                   .arg(static_cast<int>(book.confidence * 100 + 0.5));
    summary_->setText(summary);
    QStringList titles;
    // Lists at most kTitlesShown titles: a 120-chapter book lists 30 while the summary says 120.
    for (std::size_t k = 0; k < book.chapters.size() && k < kTitlesShown; ++k)
        titles << U(book.chapters[k].title);
    titles_->addItems(titles);
    // A negative index leaves the label empty, as it was cleared above.
    if (const int longest = localbook::LongestChapter(book); longest >= 0)
        longest_->setText(QStringLiteral("最长一章：%1（%2 字）")
                              .arg(U(book.chapters[static_cast<std::size_t>(longest)].title))
                              .arg(book.chapters[static_cast<std::size_t>(longest)].chars));
    SetBusy(false);
}

} // namespace veltrane
