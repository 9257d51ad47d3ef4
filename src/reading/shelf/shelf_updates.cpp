/*
 * Keeps each shelved book's last check in memory, keyed by site and book name, loaded from
 * books.db and updated as an UpdateCheck reports each book. A check of one book or of the whole
 * shelf reads the shelf and the site profiles afresh, and only one check runs at a time. With news
 * first on, the reader's shelf order is a callback into this object, which reloads the checks and
 * partitions the shelf.
 */
#include "reading/shelf/shelf_updates.h"

#include "reading/reader.h"
#include "reading/shelf/shelf_update_news.h"
#include "reading/shelf/shelved_books.h"
#include "store/data_files.h"

#include <ctime>

namespace veltrane {
namespace {

long long Now() {
    return static_cast<long long>(std::time(nullptr));
}

} // namespace

ShelfUpdates::ShelfUpdates(Reader& reader, std::string dataDirectory, BookStore* copies,
                           QObject* parent)
    : QObject(parent), reader_(reader), dataDirectory_(std::move(dataDirectory)), copies_(copies),
      settings_(dataDirectory_), newsFirst_(settings_.NewsFirst()) {
    // Without books.db the shelf reads as before: no check runs and nothing is known.
    if (updates_.Open(dataDirectory_ + "/" + kBookStoreFile)) {
        // The checks are loaded before the store is handed to the reader, so its first listing
        // already has them.
        ReloadChecks();
        reader_.SetShelfUpdates(&updates_);
    }
    // Also runs without books.db: no book then has a check, so none has news and the table's order
    // stays.
    ApplyOrder();
}

ShelfUpdates::~ShelfUpdates() {
    // Both the order callback and the store pointer refer into this object, so the reader must
    // drop them before it goes.
    reader_.SetShelfOrder({});
    reader_.SetShelfUpdates(nullptr);
}

const ShelfCheck* ShelfUpdates::CheckOf(const ShelfEntry& entry) const {
    const auto it = checks_.find({entry.siteName, entry.bookName});
    return it == checks_.end() ? nullptr : &it->second;
}

void ShelfUpdates::ReloadChecks() {
    if (!updates_.IsOpen())
        return;
    checks_.clear();
    // Should a site and book pair come twice, the later check replaces the earlier one.
    for (ShelfCheck& check : updates_.Checks())
        checks_[{check.siteName, check.bookName}] = std::move(check);
    emit ChecksChanged();
}

void ShelfUpdates::SetNewsFirst(bool on) {
    if (on == newsFirst_)
        return;
    newsFirst_ = on;
    // A choice that cannot be kept still holds for this run.
    (void)settings_.SetNewsFirst(on);
    ApplyOrder();
    reader_.ReorderShelf();
    emit NewsFirstChanged(on);
}

// The order reads the checks afresh, so a listing after a check or a display orders by what is
// known now.
void ShelfUpdates::ApplyOrder() {
    if (!newsFirst_) {
        reader_.SetShelfOrder({});
        return;
    }
    reader_.SetShelfOrder([this](std::vector<ShelfEntry> shelf) {
        // Each ordering reads books.db again and so emits ChecksChanged.
        ReloadChecks();
        return BooksWithNewsFirst(std::move(shelf), [this](const ShelfEntry& entry) {
            const ShelfCheck* check = CheckOf(entry);
            return check && HasNews(*check);
        });
    });
}

void ShelfUpdates::CheckIfDue() {
    if (!updates_.IsOpen())
        return;
    const std::optional<long long> last = updates_.LastShelfCheck();
    const auto pause = std::chrono::duration_cast<std::chrono::seconds>(kShelfCheckPause).count();
    // Skips only when the last check lies within the pause and not in the future: with a pause of
    // 1800 s, a check at 1000 skips at 2000 and runs at 3000, and a clock set back before 1000
    // runs it too.
    if (last && Now() - *last < pause && Now() >= *last)
        return;
    CheckWholeShelf();
}

void ShelfUpdates::CheckBook(const ShelfEntry& entry) {
    // Not a whole-shelf check, so it never delays the check a start runs.
    Check({ShelvedBookOf(entry)}, ReadShelfWithProfiles(dataDirectory_).profiles, false);
}

void ShelfUpdates::CheckWholeShelf() {
    ShelfWithProfiles shelf = ReadShelfWithProfiles(dataDirectory_);
    std::vector<ShelvedBook> books;
    for (const ShelfEntry& entry : shelf.entries)
        books.push_back(ShelvedBookOf(entry));
    Check(std::move(books), std::move(shelf.profiles), true);
}

void ShelfUpdates::Check(std::vector<ShelvedBook> books, std::map<Text, SiteProfile> sites,
                         bool wholeShelf) {
    // A request while a check runs is dropped, not queued.
    if (!updates_.IsOpen() || books.empty() || Checking())
        return;
    // Shared so every copy of the lookup reads one map; a site with no profile gives nothing.
    auto profiles = std::make_shared<std::map<Text, SiteProfile>>(std::move(sites));
    check_ = std::make_unique<UpdateCheck>(
        updates_, copies_, [profiles](const Text& site) -> std::optional<SiteProfile> {
            const auto it = profiles->find(site);
            return it == profiles->end() ? std::nullopt : std::optional(it->second);
        });
    connect(check_.get(), &UpdateCheck::BookChecked, this, [this](const ShelfCheck& check) {
        // The in-memory check is replaced from the signal, without reading books.db.
        checks_[{check.siteName, check.bookName}] = check;
        emit ChecksChanged();
    });
    connect(check_.get(), &UpdateCheck::Finished, this, [this, wholeShelf] {
        if (wholeShelf)
            (void)updates_.SetLastShelfCheck(Now());
        // Once, at the end: the rows do not jump while the books are checked one by one.
        if (newsFirst_)
            reader_.ReorderShelf();
        emit CheckFinished();
    });
    check_->Start(std::move(books));
}

} // namespace veltrane
