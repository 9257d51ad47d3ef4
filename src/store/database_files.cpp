#include "store/database_files.h"

#include "web/codepage.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {
namespace {

// Texts stored in SQLite are UTF-8; the column names here are the ones the statements use.
const char* const kBookshelfColumnsUtf8[] = {"书籍名称", "作者",     "书号", "书签",
                                             "书号前缀", "章节序号", "书库"};
const char* const kSettingsColumnsUtf8[] = {"字体大小", "背景颜色"};

template <size_t N> std::vector<Text> AsTexts(const char* const (&names)[N]) {
    std::vector<Text> out;
    for (const char* name : names)
        out.push_back(Gb(name));
    return out;
}

template <size_t N>
std::string CreateTable(const char* table, const char* const (&names)[N], const char* type) {
    return CreateTableStatement(table, std::vector<std::string>(std::begin(names), std::end(names)),
                                type);
}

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
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(made.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const std::string script = "BEGIN;\n" + schema + "COMMIT;\n";
    ok = ok && sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    if (!ok) {
        unlink(made.c_str());
        return false;
    }
    return PlaceFileIfAbsent(made, path, hardLink);
}

} // namespace

const std::vector<Text> kBookshelfColumns = AsTexts(kBookshelfColumnsUtf8);

std::string ReaderDatabaseSchema() {
    return CreateTable("设置", kSettingsColumnsUtf8, "INTEGER") +
           CreateTable("书签列表", kBookshelfColumnsUtf8, "TEXT");
}

std::string CreateTableStatement(std::string_view table, const std::vector<std::string>& columns,
                                 std::string_view type) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(table) + " (";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + columns[i] + " " + std::string(type);
    return sql + ");\n";
}

bool EnsureReaderDatabase(const std::string& path, HardLinkCall hardLink) {
    return CreateWhole(path, ReaderDatabaseSchema(), hardLink);
}

bool EnsureDatabase(const std::string& path, const std::string& schema, HardLinkCall hardLink) {
    return CreateWhole(path, schema, hardLink);
}

} // namespace veltrane
