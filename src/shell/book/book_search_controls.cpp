/*
 * Wires whole-book search into the reading window. A chapter-menu action and a window-wide
 * Ctrl+Shift+F both open one dialog. Its words become a BookSearchRequest that BookSearch runs,
 * and batches of hits and the final count flow back into the dialog once it exists. Opening a
 * result either searches the page already showing that chapter, or selects and shows the chapter
 * and waits for the browser's loadFinished, with findOnLoad_ carrying that wish across the load.
 * The page search tries the words in up to three script forms, one asynchronous findText after
 * another, and reports the outcome through ResultShown.
 */
#include "shell/book/book_search_controls.h"

#include "reading/reader.h"
#include "reading/reader_view.h"
#include "reading/shelf/book_download.h"
#include "shell/book/book_search_dialog.h"
#include "shell/book/chapter_browser.h"
#include "shell/preferences/reading_comfort_controls.h"
#include "shell/shelf/offline_shelf.h"
#include "store/data_files.h"
#include "text/codepage.h"
#include "text/script_conversion.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace veltrane {

// Both file paths are fixed here from the data directory, so every request these controls send
// names the same store and index files.
BookSearchControls::BookSearchControls(QWidget& window, QMenu& chapterMenu, ListView& chapterList,
                                       ChapterBrowser& browser, Reader& reader,
                                       ReadingComfortControls& comfort, OfflineShelf& offline,
                                       const std::string& dataDirectory)
    : QObject(&window), window_(window), chapterList_(chapterList), browser_(browser),
      reader_(reader), comfort_(comfort), offline_(offline),
      booksPath_(dataDirectory + "/" + kBookStoreFile),
      indexPath_(dataDirectory + "/" + kBookSearchIndexFile) {
    QAction* entry = chapterMenu.addAction(QStringLiteral("全书搜索…"));
    entry->setObjectName(QStringLiteral("菜单全书搜索"));
    connect(entry, &QAction::triggered, this, [this] { OpenDialog(); });
    // The page has the focus while the reader reads: the key belongs to the whole window.
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), &window);
    key->setObjectName(QStringLiteral("快捷键全书搜索"));
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] { OpenDialog(); });
    // Batches that arrive before the dialog exists are dropped. Titles are looked up as each batch
    // arrives, and snippets are turned into the script the page is shown in.
    connect(&search_, &BookSearch::Found, this, [this](const std::vector<BookSearchHit>& hits) {
        if (dialog_)
            dialog_->Add(
                hits, [this](int chapter) { return TitleOf(chapter); },
                [this](const QString& text) { return comfort_.Shown(text); });
    });
    connect(&search_, &BookSearch::Finished, this, [this](int searched, int total) {
        if (dialog_)
            dialog_->ShowEnd(searched, total);
    });
    // Every successful load reaches here, but only a pending opened result triggers a find;
    // FindOnPage clears the flag, so the reader's later chapter moves do not search again.
    connect(&browser_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok && findOnLoad_)
            FindOnPage();
    });
}

BookSearchControls::~BookSearchControls() = default;

// The dialog is created once, parented to the window, and its signals are connected once. Later
// calls only retitle it with the current book and bring it forward, with the word line focused and
// selected so typing replaces the last words.
BookSearchDialog& BookSearchControls::OpenDialog() {
    if (!dialog_) {
        dialog_ = new BookSearchDialog(&window_);
        connect(dialog_, &BookSearchDialog::SearchAsked, this, &BookSearchControls::StartSearch);
        connect(dialog_, &BookSearchDialog::ResultOpened, this, &BookSearchControls::OpenResult);
        // The book downloaded is the one open when the button is pressed, read from the session at
        // that moment.
        connect(dialog_, &BookSearchDialog::DownloadAsked, this, [this] {
            const ReadingSession& session = reader_.Session();
            offline_.DownloadBook({session.Site, session.CurrentBookId, session.CurrentBookSubId,
                                   session.CurrentBookName, session.CurrentAuthor});
        });
    }
    dialog_->setWindowTitle(QStringLiteral("全书搜索 《") +
                            TextToQString(reader_.Session().CurrentBookName) +
                            QStringLiteral("》"));
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    dialog_->Words().setFocus();
    dialog_->Words().selectAll();
    return *dialog_;
}

void BookSearchControls::StartSearch(const QString& words) {
    const ReadingSession& session = reader_.Session();
    dialog_->Clear();
    // Blank words or no open book stop any running search and leave the list empty; the status
    // names the missing book, or stays blank for blank words.
    if (words.trimmed().isEmpty() || session.CurrentBookName.empty()) {
        search_.Stop();
        dialog_->Status().setText(session.CurrentBookName.empty() ? QStringLiteral("没有打开的书")
                                                                  : QString());
        return;
    }
    // The trimmed words are kept so a later FindOnPage looks for exactly what was searched.
    words_ = words.trimmed();
    BookSearchRequest request;
    request.booksPath = booksPath_;
    request.indexPath = indexPath_;
    request.book = {session.CurrentSiteName, session.CurrentBookName};
    request.rules = comfort_.Rules();
    request.words = words_.toStdString();
    // The catalogue's entry count goes along as the book's chapter count, narrowed to int.
    request.catalogueSize = static_cast<int>(session.Catalogue.entries.size());
    search_.Start(std::move(request));
}

void BookSearchControls::OpenResult(int chapter) {
    // Set before anything is shown, so the load that ShowChapter may start finds the words when it
    // finishes.
    findOnLoad_ = true;
    // When the chapter asked for is already shown and a page is loaded, no new load will come, so
    // the page is searched at once.
    if (chapter == reader_.Session().CurrentChapterIndex && !browser_.url().isEmpty()) {
        FindOnPage();
        return;
    }
    // The chapter list stands on the chapter shown, as after any move.
    chapterList_.SelectRow(chapter);
    reader_.ShowChapter(chapter);
}

// The page finds the words in the script it shows them in. The words were found folded to
// simplified script, and the page may show the site's own traditional text: each form is tried
// until the page holds one, which it then scrolls to and marks.
void BookSearchControls::FindOnPage() {
    findOnLoad_ = false;
    // The converter is built on the first find and reused for every later one.
    if (!toTraditional_)
        toTraditional_ = std::make_unique<ScriptConverter>(ScriptConversion::ToTraditional);
    // Forms are tried in this order: the words as the reading rules show text, the folded words,
    // then the words converted to traditional. If the rules leave the text unchanged, the first
    // two forms are equal and removeDuplicates leaves two.
    QStringList forms{comfort_.Shown(words_), words_,
                      QString::fromStdString(toTraditional_->ConvertUtf8(words_.toStdString()))};
    forms.removeDuplicates();
    FindFirstOf(forms);
}

// forms is taken by value so each callback holds its own shorter list. The list loses one form per
// call, so the chain ends after at most that many finds.
void BookSearchControls::FindFirstOf(QStringList forms) {
    // Reached once every form has been tried without a match.
    if (forms.isEmpty()) {
        emit ResultShown(false);
        return;
    }
    const QString form = forms.takeFirst();
    // findText answers asynchronously. The first form with any match stops the chain and reports
    // true; otherwise the next form is tried from inside the callback.
    browser_.page()->findText(form, {}, [this, forms](const QWebEngineFindTextResult& result) {
        if (result.numberOfMatches() > 0)
            emit ResultShown(true);
        else
            FindFirstOf(forms);
    });
}

QString BookSearchControls::TitleOf(int chapter) const {
    const std::vector<CatalogueEntry>& entries = reader_.Session().Catalogue.entries;
    if (chapter >= 0 && static_cast<std::size_t>(chapter) < entries.size())
        return comfort_.Shown(TextToQString(entries[static_cast<std::size_t>(chapter)].title));
    // Chapters outside the catalogue get a numbered label counting from one: chapter 4 becomes 第 5
    // 章.
    return QStringLiteral("第 %1 章").arg(chapter + 1);
}

} // namespace veltrane
