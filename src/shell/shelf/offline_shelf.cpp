/*
 * Connects the shelf's context menu and the download strip to the book store. It downloads shelf
 * books one at a time through a queue, exports stored books as EPUB or TXT, and deletes stored
 * copies. download_ is the running download and waiting_ the books queued behind it; StartNext
 * takes the front of the queue, and OnFinished reports how a download ended and calls StartNext
 * again from the event loop. While the store is open the reader is given it for offline reading,
 * and the destructor takes it back.
 */
#include "shell/shelf/offline_shelf.h"

#include "export/book_export.h"
#include "export/export_file_name.h"
#include "localbook/local_book.h"
#include "reading/book/chapter_indexer.h"
#include "reading/reader.h"
#include "reading/reader_view.h"
#include "shell/shelf/bookshelf_panel.h"
#include "shell/shelf/download_strip.h"
#include "store/data_files.h"
#include "text/codepage.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace veltrane {
namespace {

// The failure report lists at most this many chapter titles, while its count gives how many failed
// in all.
constexpr int kFailedTitlesListed = 10;

// Two requests are the same book when site name and book name match, whatever else their profiles
// hold.
bool SameBook(const BookToDownload& a, const BookToDownload& b) {
    return a.profile.siteName == b.profile.siteName && a.bookName == b.bookName;
}

Text Quoted(const Text& bookName) {
    return Gb("《") + bookName + Gb("》");
}

// The store's file as the user's error boxes name it: its whole path.
Text FileName(const BookStore& books) {
    return Utf8ToGb18030(books.Path());
}

} // namespace

OfflineShelf::OfflineShelf(Reader& reader, MessageBoxes& messages, BookshelfPanel& shelf,
                           DownloadStrip& strip, BookStore& books, const std::string& dataDirectory,
                           std::function<void()> layoutChanged)
    : reader_(reader), messages_(messages), strip_(strip), books_(books),
      layoutChanged_(std::move(layoutChanged)),
      chooseFile_([](const QString& suggested, const QString& filter) {
          // A save dialog without a parent; an empty result means the user cancelled, and
          // ExportSelectedBook then does nothing.
          return QFileDialog::getSaveFileName(nullptr, QString(), suggested, filter);
      }),
      exportDirectory_(dataDirectory),
      indexer_(std::make_unique<ChapterIndexer>(dataDirectory + "/" + kBookSearchIndexFile)) {
    // A books.db that could not be opened leaves every book read from its site, as without one.
    if (books_.IsOpen())
        reader_.SetOfflineBooks(&books_);
    connect(&shelf.DownloadAction(), &QAction::triggered, this,
            &OfflineShelf::DownloadSelectedBook);
    connect(&shelf.ExportEpubAction(), &QAction::triggered, this,
            [this] { ExportSelectedBook(true); });
    connect(&shelf.ExportTxtAction(), &QAction::triggered, this,
            [this] { ExportSelectedBook(false); });
    connect(&shelf.DeleteDownloadAction(), &QAction::triggered, this,
            &OfflineShelf::DeleteSelectedDownload);
    connect(&strip_, &DownloadStrip::CancelClicked, this, &OfflineShelf::CancelDownload);
    // Dismissing a completed strip hides it and has the window lay out again without it.
    connect(&strip_, &DownloadStrip::DismissClicked, this, [this] {
        strip_.hide();
        layoutChanged_();
    });
}

OfflineShelf::~OfflineShelf() {
    // The reader stops taking books from the store that the constructor gave it.
    reader_.SetOfflineBooks(nullptr);
}

void OfflineShelf::DownloadSelectedBook() {
    if (const std::optional<BookToDownload> book = reader_.SelectedShelfBook())
        DownloadBook(*book);
}

void OfflineShelf::DownloadBook(const BookToDownload& chosen) {
    const std::optional<BookToDownload> book = chosen;
    if (!books_.IsOpen()) {
        messages_.ShowMessage(Gb("无法打开 ") + FileName(books_) + Gb("：") +
                                  Utf8ToGb18030(books_.LastError()),
                              Gb("错误信息"));
        return;
    }
    if (book->profile.siteName.empty()) {
        messages_.ShowMessage(Gb("找不到此图书的书库，无法下载！"), Gb("错误信息"));
        return;
    }
    // A book already running or waiting is not queued twice; the repeated request is dropped
    // without a message.
    if (Queued(*book))
        return;
    waiting_.push_back(*book);
    // When a download is already running, this book waits for OnFinished to start it.
    if (!download_)
        StartNext();
}

bool OfflineShelf::Queued(const BookToDownload& book) const {
    if (download_ && SameBook(download_->Book(), book))
        return true;
    for (const BookToDownload& waiting : waiting_)
        if (SameBook(waiting, book))
            return true;
    return false;
}

void OfflineShelf::StartNext() {
    if (waiting_.empty()) {
        // A completed download stays said until the reader closes the strip.
        if (strip_.IsCompleted())
            return;
        strip_.hide();
        layoutChanged_();
        return;
    }
    // The front request is moved into the download before the emptied element is popped.
    download_ = std::make_unique<BookDownload>(books_, std::move(waiting_.front()));
    waiting_.pop_front();
    download_->SetIndexer(indexer_.get());
    connect(download_.get(), &BookDownload::Progressed, this, &OfflineShelf::OnProgress);
    connect(download_.get(), &BookDownload::Finished, this, &OfflineShelf::OnFinished);
    // 0 of 0 shows an empty bar until the first progress report brings the chapter count. It also
    // clears a completed state left by the previous book and brings back the cancel button.
    strip_.ShowProgress(download_->Book().bookName, 0, 0);
    // Layout is redone only when the strip appears; between queued books it is already shown.
    if (strip_.isHidden()) {
        strip_.show();
        strip_.raise();
        layoutChanged_();
    }
    download_->Start();
}

void OfflineShelf::OnProgress(int stored, int total) {
    strip_.ShowProgress(download_->Book().bookName, stored, total, download_->Doubts());
}

// Dropping the queue first means that when the cancelled download reports its end, StartNext finds
// nothing waiting and hides the strip.
void OfflineShelf::CancelDownload() {
    waiting_.clear();
    if (download_)
        download_->Cancel();
}

// Whatever is stored goes out, a book still downloading or with failed chapters too: the export
// puts a note in place of each chapter it lacks.
void OfflineShelf::ExportSelectedBook(bool epub) {
    const std::optional<BookToDownload> selected = reader_.SelectedShelfBook();
    if (!selected)
        return;
    // A local book has no site profile: its copy is stored under the site 本地.
    const Text site =
        selected->profile.siteName.empty() ? Gb(localbook::kLocalSite) : selected->profile.siteName;
    std::optional<OfflineBook> book = books_.LoadBook(site, selected->bookName);
    // A book with no stored chapters counts as not downloaded.
    if (!book || book->chapters.empty()) {
        messages_.ShowMessage(Gb("此图书尚未下载，请先下载全书！"), Gb("提示"));
        return;
    }
    const QString name = QString::fromStdString(ExportFileName(*book, epub ? ".epub" : ".txt"));
    const QString suggested = QDir(exportDirectory_.Start()).filePath(name);
    const QString filter = epub ? QStringLiteral("EPUB (*.epub)") : QStringLiteral("TXT (*.txt)");
    const QString path = chooseFile_(suggested, filter);
    if (path.isEmpty())
        return;
    // encodeName gives the path in the file system's 8-bit encoding, as the std::string the export
    // functions take.
    const std::string target = QFile::encodeName(path).toStdString();
    // shapeExport_ is optional and runs before the export; its note is added to the message only
    // when the export succeeds.
    const Text shapingNote = shapeExport_ ? shapeExport_(*book) : Text();
    const ExportOutcome outcome =
        epub ? ExportBookAsEpub(*book, target) : ExportBookAsTxt(*book, target);
    // Only a successful export moves the next dialog's starting place to this file's directory.
    if (outcome.ok)
        exportDirectory_.Remember(path);
    Text message = Utf8ToGb18030(outcome.message);
    if (outcome.ok && !shapingNote.empty())
        message += "\n" + shapingNote;
    messages_.ShowMessage(message, outcome.ok ? Gb("提示") : Gb("错误信息"));
}

void OfflineShelf::DeleteSelectedDownload() {
    const std::optional<BookToDownload> book = reader_.SelectedShelfBook();
    if (!book)
        return;
    // The book is taken out of the queue, and a running download of it is cancelled, before its
    // stored copy is deleted.
    std::erase_if(waiting_, [&](const BookToDownload& w) { return SameBook(w, *book); });
    if (download_ && SameBook(download_->Book(), *book))
        download_->Cancel();
    if (!books_.DeleteBook(book->profile.siteName, book->bookName))
        messages_.ShowMessage(Gb("无法删除下载（") + FileName(books_) + Gb("）：") +
                                  Utf8ToGb18030(books_.LastError()),
                              Gb("错误信息"));
}

// The download ends here; the next one starts from the event loop, after the report, so the
// finished download is not destroyed inside its own signal.
void OfflineShelf::OnFinished(DownloadEnd end) {
    // Taking ownership empties download_, so Queued and the timer's check see no running download
    // from here on.
    std::unique_ptr<BookDownload> finished = std::move(download_);
    const Text name = Quoted(finished->Book().bookName);
    switch (end) {
    case DownloadEnd::Complete:
        // Said on the strip first, so the box does not stand beside a strip still downloading.
        strip_.ShowCompleted(finished->Book().bookName, finished->Total(), finished->Doubts());
        messages_.ShowMessage(
            name + Gb("下载完成，共 ") + NumberToText(finished->Total()) + Gb(" 章。"), Gb("提示"));
        break;
    case DownloadEnd::ChaptersFailed: {
        // Chapter indexes are zero-based. A title comes from the stored catalogue when it loads
        // and holds that index; otherwise the one-based number is shown, so a failed index 4 with
        // no title reads 5.
        const std::vector<int> failed = finished->FailedChapters();
        const std::optional<OfflineBook> book =
            books_.LoadBook(finished->Book().profile.siteName, finished->Book().bookName);
        Text text = name + Gb("有 ") + NumberToText(static_cast<long long>(failed.size())) +
                    Gb(" 章下载失败，再次下载全书可重试：");
        for (std::size_t i = 0; i < failed.size() && i < kFailedTitlesListed; ++i) {
            const auto k = static_cast<std::size_t>(failed[i]);
            text += "\n" + (book && k < book->chapters.size() ? book->chapters[k].title
                                                              : NumberToText(failed[i] + 1));
        }
        messages_.ShowMessage(text, Gb("提示"));
        break;
    }
    case DownloadEnd::NoCatalogue:
        messages_.ShowMessage(name + Gb("的章节列表无法读取，未能下载。"), Gb("错误信息"));
        break;
    case DownloadEnd::StoreFailed:
        messages_.ShowMessage(Gb("无法写入 ") + FileName(books_) + Gb("：") +
                                  Utf8ToGb18030(books_.LastError()),
                              Gb("错误信息"));
        break;
    case DownloadEnd::Cancelled:
        break;
    }
    // The object goes to Qt's deferred deletion and is freed once control is back in the event
    // loop, after this slot returns.
    finished.release()->deleteLater();
    // A download the user started before the timer fires has already taken the front of the queue,
    // so StartNext is skipped rather than replacing it.
    QTimer::singleShot(0, this, [this] {
        if (!download_)
            StartNext();
    });
}

} // namespace veltrane
