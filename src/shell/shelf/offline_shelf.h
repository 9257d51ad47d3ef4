#pragma once
// What the bookshelf's context menu does with a book's downloaded copy: downloading the whole
// book into books.db (one book at a time; a book asked for meanwhile waits its turn) with its
// progress in the strip below the reading area, exporting the copy as EPUB or TXT, and deleting
// it. The reader is told about
// books.db, so a book whose copy is complete reads from it.

#include "reading/shelf/book_download.h"
#include "shell/shelf/export_directory.h"
#include "store/book_store.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace veltrane {

class ChapterIndexer;

class BookshelfPanel;
class DownloadStrip;
class MessageBoxes;
class Reader;

class OfflineShelf : public QObject {
    Q_OBJECT
public:
    // `layoutChanged` runs when the strip is shown or hidden, so the window makes room for it.
    // `books` is the data directory's books.db, opened or not; `dataDirectory` remembers where
    // exports went.
    OfflineShelf(Reader& reader, MessageBoxes& messages, BookshelfPanel& shelf,
                 DownloadStrip& strip, BookStore& books, const std::string& dataDirectory,
                 std::function<void()> layoutChanged);
    ~OfflineShelf() override;

    // Downloads `book` (the open one, for instance), after the downloads already waiting.
    void DownloadBook(const BookToDownload& book);
    [[nodiscard]] BookStore& Books() { return books_; }
    // The search index beside books.db, which every stored chapter goes into.
    [[nodiscard]] ChapterIndexer& Indexer() { return *indexer_; }
    [[nodiscard]] BookDownload* CurrentDownload() { return download_.get(); }

    // Asks where to write an export: the suggested path and the file-type filter in, the path
    // chosen out (empty when the user gave none). A file dialog unless replaced.
    using FileChooser = std::function<QString(const QString& suggested, const QString& filter)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // What the reader's own choices make of a book's chapters on their way into an export (the
    // stored copy stays as it is); it gives what to add to the export's message. None: as stored.
    using BookShaping = std::function<Text(OfflineBook& book)>;
    void SetExportShaping(BookShaping shaping) { shapeExport_ = std::move(shaping); }

    void DownloadSelectedBook();
    void ExportSelectedBook(bool epub);
    void DeleteSelectedDownload();
    void CancelDownload();

private:
    void StartNext();
    void OnProgress(int stored, int total);
    void OnFinished(DownloadEnd end);
    [[nodiscard]] bool Queued(const BookToDownload& book) const;

    Reader& reader_;
    MessageBoxes& messages_;
    DownloadStrip& strip_;
    BookStore& books_;
    std::function<void()> layoutChanged_;
    FileChooser chooseFile_;
    BookShaping shapeExport_;
    ExportDirectory exportDirectory_;
    std::unique_ptr<ChapterIndexer> indexer_; // outlives the download that hands it chapters
    std::unique_ptr<BookDownload> download_;
    std::deque<BookToDownload> waiting_;
};

} // namespace veltrane
