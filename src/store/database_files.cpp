#include "store/database_files.h"

#include "store/sqlite_handle.h"

#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Builds the database in a file beside `path` and puts it in place only when complete: a process
// killed half-way leaves no half-made file that would then count as present, and a file that
// appeared meanwhile is kept.
bool CreateWhole(const std::string& path, const std::string& schema, HardLinkCall hardLink) {
    if (Exists(path))
        return true;
    const std::string made = CreateTemporaryBeside(path);
    if (made.empty())
        return false;
    SqliteConnection db;
    bool ok =
        db.Open(made, SqliteOpenMode::ReadWrite) && db.Execute("BEGIN;\n" + schema + "COMMIT;\n");
    ok = db.Close() && ok;
    if (!ok) {
        unlink(made.c_str());
        return false;
    }
    return PlaceFileIfAbsent(made, path, hardLink);
}

} // namespace

bool EnsureReaderDatabase(const std::string& path, HardLinkCall hardLink) {
    return CreateWhole(path, ReaderDatabaseSchema(), hardLink);
}

bool EnsureDatabase(const std::string& path, const std::string& schema, HardLinkCall hardLink) {
    return CreateWhole(path, schema, hardLink);
}

} // namespace veltrane
