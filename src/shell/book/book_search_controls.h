#pragma once
// Search inside the open book in the window: Ctrl+Shift+F and "全书搜索…" on the chapter list's
// context menu open the dialog; its words go to BookSearch with the rules in force; a result
// opened shows its chapter, then finds the words on the page, which scrolls to them and marks
// them. "下载全书" downloads the open book.

#include "reading/book/book_search.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QWidget;

namespace veltrane {

class BookSearchDialog;
class ChapterBrowser;
class ListView;
class Reader;
class ReadingComfortControls;
class ScriptConverter;
class OfflineShelf;

class BookSearchControls : public QObject {
    Q_OBJECT
public:
    BookSearchControls(QWidget& window, QMenu& chapterMenu, ListView& chapterList,
                       ChapterBrowser& browser, Reader& reader, ReadingComfortControls& comfort,
                       OfflineShelf& offline, const std::string& dataDirectory);
    ~BookSearchControls() override;

    // Shows the dialog (made on first use) with the words of the last search.
    BookSearchDialog& OpenDialog();
    [[nodiscard]] BookSearch& Search() { return search_; }
    [[nodiscard]] BookSearchDialog* Dialog() const { return dialog_; }

signals:
    // The page has found the words of an opened result (or not).
    void ResultShown(bool found);

private:
    void StartSearch(const QString& words);
    void OpenResult(int chapter);
    void FindOnPage();
    void FindFirstOf(QStringList forms);
    [[nodiscard]] QString TitleOf(int chapter) const;

    QWidget& window_;
    ListView& chapterList_;
    ChapterBrowser& browser_;
    Reader& reader_;
    ReadingComfortControls& comfort_;
    OfflineShelf& offline_;
    std::string booksPath_;
    std::string indexPath_;
    BookSearch search_;
    BookSearchDialog* dialog_ = nullptr;
    QString words_;           // of the last search
    bool findOnLoad_ = false; // a result was opened: find its words once the chapter is loaded
    std::unique_ptr<ScriptConverter> toTraditional_; // made when first needed
};

} // namespace veltrane
