/*
 * Keeps a reader's place inside a chapter in the database at the given path, one row per site and
 * book name. Every place loaded or saved first goes through KeptPlace, so a stored row holds a
 * bounded fraction and a short paragraph prefix. Saving replaces the row and forgetting deletes
 * it.
 */
#include "reading/book/chapter_place.h"

#include "store/comfort_file.h"
#include "store/sqlite_handle.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace veltrane {
namespace {

// The error_code overload throws nothing, so a path that cannot be checked counts as absent.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The first `characters` characters of UTF-8 text; a broken sequence ends it.
std::string FirstCharacters(const std::string& utf8, int characters) {
    std::size_t end = 0;
    for (int n = 0; n < characters && end < utf8.size(); ++n) {
        const auto lead = static_cast<unsigned char>(utf8[end]);
        // The lead byte gives the sequence's length: "hé" cut at 2 characters ends after 3 bytes,
        // since 'é' is two bytes.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // A sequence cut short by the end of the text is dropped whole rather than split.
        if (end + length > utf8.size())
            break;
        end += length;
    }
    return utf8.substr(0, end);
}

} // namespace

ChapterPlace KeptPlace(ChapterPlace place) {
    // NaN and infinities fail isfinite and become 0, as does any negative; 1.7 becomes 1.
    if (!std::isfinite(place.fraction) || place.fraction < 0)
        place.fraction = 0;
    if (place.fraction > 1)
        place.fraction = 1;
    place.paragraph = FirstCharacters(place.paragraph, kPlaceParagraphCharacters);
    return place;
}

std::optional<ChapterPlace> LoadChapterPlace(const std::string& databasePath, const Text& siteName,
                                             const Text& bookName) {
    // Read-only: a missing file fails to open, and is not created.
    SqliteConnection db;
    if (!OpenComfortFile(db, databasePath, ComfortAccess::Read).Ok())
        return std::nullopt;
    SqliteStatement row(db,
                        "SELECT chapter, fraction, paragraph FROM chapter_place "
                        "WHERE site = ? AND book = ?",
                        {siteName, bookName});
    if (!row.Next())
        return std::nullopt;
    const long long chapter = row.IntAt(0);
    // The range is checked before the narrowing cast, so a row outside int's range reads as no
    // place rather than a wrapped chapter.
    if (chapter < 0 || chapter > 0x7FFFFFFF)
        return std::nullopt;
    // Stored values are bounded again, so a row written by other means still yields a fraction
    // from 0 to 1.
    return KeptPlace({static_cast<int>(chapter), row.RealAt(1), std::string(row.Utf8At(2))});
}

bool SaveChapterPlace(const std::string& databasePath, const Text& siteName, const Text& bookName,
                      const ChapterPlace& place) {
    if (databasePath.empty())
        return false;
    const ChapterPlace kept = KeptPlace(place);
    SqliteConnection db;
    if (!OpenComfortFile(db, databasePath, ComfortAccess::Write).Ok())
        return false;
    SqliteStatement write(db,
                          "INSERT OR REPLACE INTO chapter_place "
                          "(site, book, chapter, fraction, paragraph) VALUES (?, ?, ?, ?, ?)",
                          {siteName, bookName, static_cast<long long>(kept.chapter)});
    // Fraction and paragraph fill the fourth and fifth places; the && chain runs the statement
    // only when both bindings succeed.
    return write.BindReal(4, kept.fraction) && write.BindUtf8(5, kept.paragraph) && write.Run();
}

bool ForgetChapterPlace(const std::string& databasePath, const Text& siteName,
                        const Text& bookName) {
    // With no file there is no row to delete, so this succeeds without opening the path for
    // writing.
    if (databasePath.empty() || !FileExists(databasePath))
        return true;
    SqliteConnection db;
    if (!OpenComfortFile(db, databasePath, ComfortAccess::Write).Ok())
        return false;
    return SqliteStatement(db, "DELETE FROM chapter_place WHERE site = ? AND book = ?",
                           {siteName, bookName})
        .Run();
}

} // namespace veltrane
