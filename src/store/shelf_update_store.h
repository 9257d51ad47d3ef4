#pragma once
// What the shelf's update checks know, kept in books.db beside the downloaded books, in tables
// of their own (`shelf_catalogue`, `shelf_checks`, `shelf_check_runs`): each shelved book's
// catalogue as last read, whether each chapter is known to be real or a placeholder, the outcome
// of the book's last check, and when the whole shelf was last checked. The downloads' tables and
// db1.mdb are never touched here. Texts are Text (the code page) here and UTF-8 in the file.

#include "store/sqlite_handle.h"
#include "text/text.h"

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// What a chapter's page is known to be.
enum class ChapterKind : int {
    Unknown = 0,     // never read by a check
    Real = 1,        // read, and not a placeholder
    Placeholder = 2, // read, and its body matched the site's 占位章节正则
};

struct KnownChapter {
    Text title;
    Text address;
    ChapterKind kind = ChapterKind::Unknown;

    bool operator==(const KnownChapter&) const = default;
};

// How one book's last check ended.
enum class CheckOutcome : int {
    Checked = 0,
    ProfileGone = 1,     // its site has no profile any more
    CatalogueFailed = 2, // the catalogue could not be read
    SiteThrottled = 3,   // the site answered 429 every time
};

struct ShelfCheck {
    Text siteName;
    Text bookName;
    long long checkedAt = 0; // seconds since the epoch
    CheckOutcome outcome = CheckOutcome::Checked;
    int chapters = 0;     // in the catalogue read
    int newChapters = 0;  // after the bookmark, placeholders not counted
    int placeholders = 0; // known placeholders (after the bookmark, or missing from the copy)
    int lostChapters = 0; // how many fewer the catalogue lists than the one known before
    int renamed = 0;      // chapters whose address stayed and whose title changed
    Text newestTitle;     // of the catalogue's last chapter
    std::string detail;   // why it could not be checked, in English, for reports

    bool operator==(const ShelfCheck&) const = default;
};

class ShelfUpdateStore {
public:
    // Opens books.db for writing (made when missing, with the downloads' tables too) and adds
    // the check tables it lacks. False, with LastError, when the file is not a books.db.
    [[nodiscard]] bool Open(const std::string& path);
    [[nodiscard]] bool IsOpen() const { return db_.IsOpen(); }
    [[nodiscard]] const std::string& LastError() const { return lastError_; }

    // The catalogue the last check read, in order; empty when none was read.
    [[nodiscard]] std::vector<KnownChapter> KnownCatalogue(const Text& siteName,
                                                           const Text& bookName);
    // Replaces the known catalogue in one transaction.
    [[nodiscard]] bool SaveKnownCatalogue(const Text& siteName, const Text& bookName,
                                          const std::vector<KnownChapter>& chapters);
    // Sets the kind of every known chapter at `address`; a chapter not known yet is left alone.
    [[nodiscard]] bool MarkChapter(const Text& siteName, const Text& bookName, const Text& address,
                                   ChapterKind kind);

    [[nodiscard]] std::optional<ShelfCheck> LastCheck(const Text& siteName, const Text& bookName);
    [[nodiscard]] std::vector<ShelfCheck> Checks();
    [[nodiscard]] bool SaveCheck(const ShelfCheck& check);

    // When the whole shelf was last checked, in seconds since the epoch.
    [[nodiscard]] std::optional<long long> LastShelfCheck();
    [[nodiscard]] bool SetLastShelfCheck(long long at);

private:
    bool Fail();

    SqliteConnection db_;
    std::string lastError_;
};

} // namespace veltrane
