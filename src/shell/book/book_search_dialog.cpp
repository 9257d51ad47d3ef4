/*
 * Builds the whole-book search dialog and fills its result list as batches of hits arrive. Each
 * hit becomes an item that stores its chapter number and a prepared HTML snippet under two custom
 * roles. A private delegate paints and measures each item from that HTML, so titles appear bold
 * and the matched words are highlighted. Search requests, opened results and download requests
 * leave only as signals. The owner calls Clear before a search, Add for each batch and ShowEnd
 * when it finishes.
 */
#include "shell/book/book_search_dialog.h"

#include "reading/book/book_search.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace veltrane {
namespace {

// The chapter role decides where an item sorts and what an opened result asks for; the HTML role
// holds what the delegate draws.
constexpr int kChapterRole = Qt::UserRole;
constexpr int kHtmlRole = Qt::UserRole + 1;

// A result in two lines: the chapter's title in bold, then the snippet with the words on a
// marker's yellow, drawn as rich text so the mark sits inside the line.
class ResultDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style draws the item with its text removed, giving background, selection and focus
        // frame, and the rich text is then laid over it.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        QTextDocument document;
        Prepare(document, option, index);
        painter->save();
        // The document lays out from (0,0), so the painter is moved to the item's corner.
        painter->translate(option.rect.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        // Selected rows draw ordinary text in the highlighted color so it stays readable. The
        // mark's black on yellow is set inside the HTML and is not changed here.
        context.palette.setColor(
            QPalette::Text,
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    // Height comes from laying out the same HTML at the item's width, so a wrapped snippet gets a
    // row tall enough for it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QTextDocument document;
        Prepare(document, option, index);
        return {option.rect.width(), static_cast<int>(document.size().height())};
    }

private:
    static void Prepare(QTextDocument& document, const QStyleOptionViewItem& option,
                        const QModelIndex& index) {
        document.setDefaultFont(option.font);
        // A width of zero or less falls back to a 400-pixel wrap width.
        document.setTextWidth(option.rect.width() > 0 ? option.rect.width() : 400);
        document.setHtml(index.data(kHtmlRole).toString());
    }
};

// Each piece of book text is turned into the shown script first and escaped after, so characters
// such as < and & in the book show as themselves, not as markup.
QString ResultHtml(const QString& title, const BookSearchHit& hit,
                   const std::function<QString(const QString&)>& shown) {
    const auto text = [&](const std::string& utf8) {
        return shown(QString::fromStdString(utf8)).toHtmlEscaped();
    };
    QString html = QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b>");
    // A hit in the chapter's title has no snippet; a marker line stands in its place.
    if (hit.inTitle)
        return html + QStringLiteral("<br>（标题）");
    // The match sits between its surrounding text inside ellipses: before "ab", match "cd" and
    // after "ef" give …abcdef…, with cd on yellow.
    return html + QStringLiteral("<br>…") + text(hit.before) +
           QStringLiteral("<span style=\"background-color:#ffd54f; color:#000000\">") +
           text(hit.match) + QStringLiteral("</span>") + text(hit.after) + QStringLiteral("…");
}

} // namespace

BookSearchDialog::BookSearchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("对话框全书搜索"));
    setWindowTitle(QStringLiteral("全书搜索"));
    words_ = new QLineEdit(this);
    words_->setObjectName(QStringLiteral("编辑框全书搜索"));
    words_->setPlaceholderText(QStringLiteral("要找的文字"));
    search_ = new QPushButton(QStringLiteral("搜索"), this);
    search_->setObjectName(QStringLiteral("按钮全书搜索"));
    search_->setDefault(true);
    results_ = new QListWidget(this);
    results_->setObjectName(QStringLiteral("列表框全书搜索结果"));
    results_->setItemDelegate(new ResultDelegate(results_));
    // With uniform sizes set, the list may take one row's measured height for every row instead of
    // measuring each.
    results_->setUniformItemSizes(true);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("标签全书搜索"));
    download_ = new QPushButton(QStringLiteral("下载全书"), this);
    download_->setObjectName(QStringLiteral("按钮下载全书"));
    // Hidden until ShowEnd finds chapters left unsearched; Clear hides it again for each new
    // search.
    download_->hide();
    open_ = new QPushButton(QStringLiteral("打开"), this);
    open_->setObjectName(QStringLiteral("按钮打开搜索结果"));

    auto* line = new QHBoxLayout;
    line->addWidget(words_, 1);
    line->addWidget(search_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(download_);
    bottom->addWidget(open_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addWidget(results_, 1);
    layout->addLayout(bottom);
    resize(460, 520);

    // The words go out untrimmed; the receiver decides what blank words mean.
    connect(search_, &QPushButton::clicked, this, [this] { emit SearchAsked(words_->text()); });
    connect(words_, &QLineEdit::returnPressed, this, [this] { emit SearchAsked(words_->text()); });
    // Activation and the Open button share one path, which reads the current item.
    connect(results_, &QListWidget::itemActivated, this, &BookSearchDialog::OpenCurrent);
    connect(open_, &QPushButton::clicked, this, &BookSearchDialog::OpenCurrent);
    connect(download_, &QPushButton::clicked, this, &BookSearchDialog::DownloadAsked);
}

void BookSearchDialog::Clear() {
    results_->clear();
    download_->hide();
    status_->setText(QStringLiteral("搜索中…"));
}

// Batches come in chapter order within themselves but not between rows the index stored at
// different times, so each result goes to its chapter's place.
void BookSearchDialog::Add(const std::vector<BookSearchHit>& hits,
                           const std::function<QString(int)>& titleOf,
                           const std::function<QString(const QString&)>& shown) {
    for (const BookSearchHit& hit : hits) {
        // The scan moves up from the end past every row whose chapter is greater than the hit's.
        // With rows for chapters 2, 5 and 9 and a hit for chapter 5, it stops below the 5 and
        // inserts before the 9, so equal chapters keep their arrival order.
        int row = results_->count();
        while (row > 0 && results_->item(row - 1)->data(kChapterRole).toInt() > hit.chapter)
            --row;
        auto* item = new QListWidgetItem;
        const QString title = titleOf(hit.chapter);
        item->setData(kChapterRole, hit.chapter);
        item->setData(kHtmlRole, ResultHtml(title, hit, shown));
        // The item's plain text is the title alone; the delegate paints the HTML instead.
        item->setText(title);
        // The tooltip holds the whole snippet, unmarked, in the shown script.
        item->setToolTip(shown(QString::fromStdString(hit.before + hit.match + hit.after)));
        results_->insertItem(row, item);
    }
    // The first row becomes current only when none is, so a row the reader picked stays picked as
    // later batches arrive.
    if (results_->currentRow() < 0 && results_->count() > 0)
        results_->setCurrentRow(0);
}

void BookSearchDialog::ShowEnd(int searched, int total) {
    // The count is of list items, one per hit received.
    QString text = QStringLiteral("找到 %1 章").arg(results_->count());
    // Fewer chapters searched than exist adds both numbers and offers the download: searched 40,
    // total 120 shows both and reveals the button.
    if (searched < total) {
        text +=
            QStringLiteral("（已搜索 %1 章，共 %2 章；其余章节尚未下载）").arg(searched).arg(total);
        download_->show();
    } else {
        text += QStringLiteral("（已搜索全部 %1 章）").arg(searched);
    }
    status_->setText(text);
}

// Nothing is emitted when no row is current.
void BookSearchDialog::OpenCurrent() {
    if (QListWidgetItem* item = results_->currentItem())
        emit ResultOpened(item->data(kChapterRole).toInt());
}

} // namespace veltrane
