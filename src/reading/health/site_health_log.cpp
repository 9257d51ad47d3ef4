/*
 * Keeps one row per site with its latest check result in a SQLite file beside the site database,
 * and reads the rows back. Open must succeed before Keep or Load; it refuses a file that holds
 * tables but no site_checks table, and otherwise creates that table when missing. Keep writes all
 * results in one transaction, replacing by site name. Load rebuilds each row and skips verdicts it
 * cannot name. LastError gives the refusal reason when there is one, and the connection's error
 * otherwise.
 */
#include "reading/health/site_health_log.h"

#include "store/sqlite_handle.h"
#include "text/codepage.h"

#include <filesystem>

namespace veltrane {
namespace {

// Because site is the primary key, the INSERT OR REPLACE in Keep replaces a site's earlier row
// instead of adding a second one.
constexpr char kSchema[] = "CREATE TABLE IF NOT EXISTS site_checks ("
                           "site TEXT PRIMARY KEY, verdict TEXT NOT NULL, step TEXT, "
                           "evidence TEXT, elapsed_ms INTEGER, checked_at INTEGER);";

// The verdict column: "passed", "not checked", or the class name.
std::string VerdictKey(const SiteHealth& health) {
    switch (health.state) {
    case SiteHealthState::Passed:
        return "passed";
    case SiteHealthState::NotChecked:
        return "not checked";
    case SiteHealthState::Failed:
        break;
    }
    // A failure is stored under its class name in UTF-8, which is the text SiteFailureClassNamed
    // maps back to the class.
    return Gb18030ToUtf8(SiteFailureClassName(health.failure.failureClass));
}

// False for a verdict this program does not know (a newer program's): the row is skipped.
bool ReadVerdict(const std::string& key, SiteHealth& health) {
    if (key == "passed") {
        health.state = SiteHealthState::Passed;
        return true;
    }
    if (key == "not checked") {
        health.state = SiteHealthState::NotChecked;
        return true;
    }
    const std::optional<SiteFailureClass> failureClass = SiteFailureClassNamed(key);
    if (!failureClass)
        return false;
    health.state = SiteHealthState::Failed;
    health.failure.failureClass = *failureClass;
    return true;
}

} // namespace

std::string SiteHealthFileBeside(const std::string& siteDatabase) {
    // A bare file name has an empty parent, so the result is kSiteHealthFile alone, relative to
    // the working directory.
    return (std::filesystem::path(siteDatabase).parent_path() / kSiteHealthFile).string();
}

std::vector<SiteHealth> LoadKeptSiteHealth(const std::string& siteDatabase) {
    SiteHealthLog log;
    if (!log.Open(SiteHealthFileBeside(siteDatabase)))
        return {};
    return log.Load();
}

struct SiteHealthLog::Impl {
    SqliteConnection db;
    std::string refused; // why Open refused the file, when it did
};

SiteHealthLog::SiteHealthLog() : impl_(std::make_unique<Impl>()) {}
SiteHealthLog::~SiteHealthLog() = default;

// A file that holds tables but not ours is another program's: it is refused before anything is
// written to it, as books.db and comfort.db refuse one.
bool SiteHealthLog::Open(const std::string& path) {
    impl_->refused.clear();
    if (!impl_->db.Open(path, SqliteOpenMode::ReadWriteCreate))
        return false;
    // A file with no tables is taken as new; a file with any table must include site_checks.
    bool tables = false;
    bool ours = false;
    SqliteStatement names(impl_->db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (names.Next()) {
        tables = true;
        ours = ours || names.Utf8At(0) == "site_checks";
    }
    // If reading the table names fails, Open ends here without creating anything.
    if (!names.Done())
        return false;
    if (tables && !ours) {
        // Set so that LastError reports the refusal instead of the connection's message; it is
        // cleared at the next Open.
        impl_->refused = "it is not a site_health.db: it holds tables of another program, and is "
                         "left as it is";
        (void)impl_->db.Close();
        return false;
    }
    return impl_->db.Execute(kSchema);
}

bool SiteHealthLog::Keep(const std::vector<SiteHealth>& results) {
    SqliteTransaction transaction(impl_->db);
    if (!transaction.Begun())
        return false;
    for (const SiteHealth& health : results) {
        // Step and evidence are stored only for a failure; the other states store empty texts.
        const bool failed = health.state == SiteHealthState::Failed;
        SqliteStatement row(impl_->db,
                            "INSERT OR REPLACE INTO site_checks VALUES (?, ?, ?, ?, ?, ?)",
                            {health.siteName, Utf8ToGb18030(VerdictKey(health)),
                             Utf8ToGb18030(failed ? health.failure.step : std::string()),
                             Utf8ToGb18030(failed ? health.failure.evidence : std::string()),
                             static_cast<long long>(health.elapsed.count()),
                             static_cast<long long>(health.checkedAt)});
        // Any row that fails stops the batch before Commit.
        if (!row.Run())
            return false;
    }
    return transaction.Commit();
}

std::vector<SiteHealth> SiteHealthLog::Load() {
    std::vector<SiteHealth> kept;
    SqliteStatement rows(impl_->db, "SELECT site, verdict, step, evidence, elapsed_ms, "
                                    "checked_at FROM site_checks ORDER BY site");
    while (rows.Next()) {
        SiteHealth health;
        // The verdict is read first, so a row with an unknown verdict is skipped before anything
        // else is filled.
        if (!ReadVerdict(std::string(rows.Utf8At(1)), health))
            continue;
        health.siteName = rows.TextAt(0);
        if (health.state == SiteHealthState::Failed) {
            health.failure.step = std::string(rows.Utf8At(2));
            health.failure.evidence = std::string(rows.Utf8At(3));
        }
        health.elapsed = std::chrono::milliseconds(rows.IntAt(4));
        health.checkedAt = rows.IntAt(5);
        kept.push_back(std::move(health));
    }
    return kept;
}

std::string SiteHealthLog::LastError() const {
    return impl_->refused.empty() ? impl_->db.ErrorMessage() : impl_->refused;
}

} // namespace veltrane
