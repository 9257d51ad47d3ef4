/*
 * Puts the shelf's update checks into the window. It opens the update store in books.db, keeps the
 * known checks in a map by site and book name, and fills the added column from that map by
 * matching each row's cells 3 and 0. A check builds its book list from its own read of 书签列表, looks
 * up each book's site profile once, and hands both to an UpdateCheck whose per-book signal updates
 * the map and the column. Only one check runs at a time. News-first ordering is installed into the
 * reader as a function that rereads the checks on each listing.
 */
#include "shell/shelf_updates.h"

#include "reading/reader.h"
#include "reading/shelf_entry.h"
#include "reading/shelf_news.h"
#include "reading/site_profile.h"
#include "shell/bookshelf_panel.h"
#include "shell/report_list_view.h"
#include "shell/shelf_order_setting.h"
#include "store/book_store.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QTimer>

#include <ctime>

namespace veltrane {
namespace {

constexpr int kColumnWidth = 110;

QAction* AddAction(QMenu& menu, const char* name, const char* text) {
    QAction* action = menu.addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

long long Now() {
    return static_cast<long long>(std::time(nullptr));
}

} // namespace

ShelfUpdates::ShelfUpdates(QWidget& window, BookshelfPanel& shelf, Reader& reader,
                           const std::string& dataDirectory, BookStore* copies)
    : window_(window), shelf_(shelf), reader_(reader), dataDirectory_(dataDirectory),
      copies_(copies) {
    // Without books.db the shelf reads as before: no column fills, no check runs.
    if (updates_.Open(dataDirectory_ + "/" + kBookStoreFile)) {
        // The saved checks are loaded first; when books.db cannot be opened, checks_ stays empty
        // and every cell the column fills is blank.
        ReloadChecks();
        reader_.SetShelfUpdates(&updates_);
    }
    ReportListView& list = shelf_.List();
    // The new column's index is the count before it is added: with 4 existing columns it gets
    // index 4.
    column_ = list.ColumnCount();
    list.AddColumn(Gb("更新"), kColumnWidth, Qt::AlignLeft | Qt::AlignVCenter);
    // A listing may follow a chapter display that marked a placeholder: the column reads the
    // checks afresh.
    connect(list.model(), &QAbstractItemModel::modelReset, this, [this] {
        ReloadChecks();
        FillColumn();
    });
    connect(list.model(), &QAbstractItemModel::rowsInserted, this, &ShelfUpdates::FillColumn);
    list.SetRowToolTip([this](int row) {
        const ShelfCheck* check = CheckOfRow(row);
        return check ? QString::fromStdString(Gb18030ToUtf8(check->newestTitle)) : QString();
    });

    QMenu& menu = shelf_.ContextMenu();
    menu.addSeparator();
    connect(AddAction(menu, "菜单检查更新", "检查更新"), &QAction::triggered, this,
            &ShelfUpdates::CheckSelectedBook);
    connect(AddAction(menu, "菜单检查全部更新", "检查全部更新"), &QAction::triggered, this,
            &ShelfUpdates::CheckWholeShelf);
    // A download of a book with a copy fetches only what the copy lacks or holds as placeholders.
    connect(AddAction(menu, "菜单更新下载", "更新下载"), &QAction::triggered,
            &shelf_.DownloadAction(), &QAction::trigger);
    menu.addSeparator();
    newsFirst_ = AddAction(menu, "菜单有更新的书排在前面", "有更新的书排在前面");
    newsFirst_->setCheckable(true);
    // Set before the toggled connection below, so loading the saved choice neither writes it back
    // nor reorders the shelf.
    newsFirst_->setChecked(LoadShelfNewsFirst(dataDirectory_));
    // toggled rather than triggered: the setChecked in SetNewsFirst reaches this too, so a choice
    // made in code is saved and applied as well; setting an unchanged state emits nothing.
    connect(newsFirst_, &QAction::toggled, this, [this](bool on) {
        (void)SaveShelfNewsFirst(dataDirectory_, on);
        ApplyOrder();
        reader_.ReorderShelf();
    });
    // Installs the saved order without asking the reader to reorder; the next listing uses it.
    ApplyOrder();
    window_.installEventFilter(this);
}

ShelfUpdates::~ShelfUpdates() {
    // Both are cleared because the installed order function captures this and the reader holds a
    // pointer to updates_, a member about to be destroyed.
    reader_.SetShelfOrder({});
    reader_.SetShelfUpdates(nullptr);
}

void ShelfUpdates::SetNewsFirst(bool on) {
    newsFirst_->setChecked(on);
}

bool ShelfUpdates::NewsFirst() const {
    return newsFirst_->isChecked();
}

// The order reads the checks afresh, so a listing after a check or a display orders by what is
// known now.
void ShelfUpdates::ApplyOrder() {
    if (!newsFirst_->isChecked()) {
        reader_.SetShelfOrder({});
        return;
    }
    reader_.SetShelfOrder([this](std::vector<ShelfEntry> shelf) {
        // Rereads on every listing, so the order reflects checks written since the last listing.
        ReloadChecks();
        return BooksWithNewsFirst(std::move(shelf), [this](const ShelfEntry& entry) {
            const auto it = checks_.find({entry.siteName, entry.bookName});
            return it != checks_.end() && HasNews(it->second);
        });
    });
}

void ShelfUpdates::ReloadChecks() {
    if (!updates_.IsOpen())
        return;
    // Cleared only when the store is open; otherwise the map keeps what it holds.
    checks_.clear();
    for (ShelfCheck& check : updates_.Checks())
        checks_[{check.siteName, check.bookName}] = std::move(check);
}

bool ShelfUpdates::eventFilter(QObject* watched, QEvent* event) {
    // shown_ limits this to the first Show; later shows start nothing.
    if (watched == &window_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        // After the window has painted: the check never delays it.
        QTimer::singleShot(0, this, &ShelfUpdates::CheckIfDue);
    }
    return QObject::eventFilter(watched, event);
}

void ShelfUpdates::CheckIfDue() {
    if (!updates_.IsOpen())
        return;
    const std::optional<long long> last = updates_.LastShelfCheck();
    const auto pause = std::chrono::duration_cast<std::chrono::seconds>(kShelfCheckPause).count();
    // Skips when the last whole-shelf check ended less than the pause ago. With 30 minutes, which
    // is 1800 seconds, and last = 1000: now 2000 skips, now 3000 checks. A last time in the future
    // fails Now() >= *last and checks anyway, and no recorded time checks too.
    if (last && Now() - *last < pause && Now() >= *last)
        return;
    CheckWholeShelf();
}

void ShelfUpdates::CheckSelectedBook() {
    const int row = shelf_.List().SelectedRow();
    if (row < 0)
        return;
    // Matched by book name in column 0 and site in column 3, the same cells CheckOfRow uses; with
    // no match books stays empty and Check returns without doing anything.
    const Text bookName = shelf_.List().CellText(row, 0);
    const Text siteName = shelf_.List().CellText(row, 3);
    std::vector<ShelvedBook> books;
    for (const ShelfEntry& entry : ShelfEntries())
        if (entry.bookName == bookName && entry.siteName == siteName) {
            books.push_back(ShelvedBookOf(entry));
            break;
        }
    Check(std::move(books), false);
}

void ShelfUpdates::CheckWholeShelf() {
    std::vector<ShelvedBook> books;
    for (const ShelfEntry& entry : ShelfEntries())
        books.push_back(ShelvedBookOf(entry));
    Check(std::move(books), true);
}

// The shelf and the profiles are read through stores of their own: the reader's record sets may
// be in the middle of a workflow while a check starts.
std::vector<ShelfEntry> ShelfUpdates::ShelfEntries() const {
    RecordSetStore store;
    store.Connect(dataDirectory_ + "/" + kReaderDatabaseFile);
    store.Open(Gb("书签列表"), 2);
    return ReadShelfEntries(store);
}

void ShelfUpdates::Check(std::vector<ShelvedBook> books, bool wholeShelf) {
    // A request made while a check runs is dropped, not queued.
    if (!updates_.IsOpen() || books.empty() || Checking())
        return;
    // Profiles are found up front through a store of their own and shared with the lookup, so the
    // lambda stays valid however long UpdateCheck keeps it. A site whose profile comes back with
    // an empty siteName is left out, and its lookup gives nullopt.
    auto profiles = std::make_shared<std::map<Text, SiteProfile>>();
    RecordSetStore siteStore;
    siteStore.Connect(dataDirectory_ + "/" + kSiteDatabaseFile);
    for (const ShelvedBook& book : books)
        if (SiteProfile profile = FindSiteProfile(siteStore, book.siteName);
            !profile.siteName.empty())
            profiles->emplace(book.siteName, std::move(profile));
    // Replacing check_ destroys the previous UpdateCheck, which Checking() has just shown is not
    // running.
    check_ = std::make_unique<UpdateCheck>(
        updates_, copies_, [profiles](const Text& site) -> std::optional<SiteProfile> {
            const auto it = profiles->find(site);
            return it == profiles->end() ? std::nullopt : std::optional(it->second);
        });
    connect(check_.get(), &UpdateCheck::BookChecked, this, [this](const ShelfCheck& check) {
        checks_[{check.siteName, check.bookName}] = check;
        FillColumn();
    });
    connect(check_.get(), &UpdateCheck::Finished, this, [this, wholeShelf] {
        // Only a whole-shelf check moves the time CheckIfDue compares against; a single book's
        // check leaves it.
        if (wholeShelf)
            (void)updates_.SetLastShelfCheck(Now());
        // Once, at the end: the rows do not jump while the books are checked one by one.
        if (newsFirst_->isChecked())
            reader_.ReorderShelf();
        emit CheckFinished();
    });
    check_->Start(std::move(books));
}

const ShelfCheck* ShelfUpdates::CheckOfRow(int row) const {
    if (row < 0 || row >= shelf_.List().RowCount())
        return nullptr;
    // The key is site first and book name second, as checks_ is filled.
    const auto it = checks_.find({shelf_.List().CellText(row, 3), shelf_.List().CellText(row, 0)});
    return it == checks_.end() ? nullptr : &it->second;
}

void ShelfUpdates::FillColumn() {
    ReportListView& list = shelf_.List();
    for (int row = 0; row < list.RowCount(); ++row) {
        const ShelfCheck* check = CheckOfRow(row);
        const Text text = check ? ShelfNewsText(*check) : Text();
        // Only cells whose text differs are written.
        if (list.CellText(row, column_) != text)
            list.SetCellText(row, column_, text);
    }
}

} // namespace veltrane
