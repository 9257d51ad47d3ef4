#include "store/book_search_index.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace veltrane {
namespace {

constexpr long long kIndexVersion = 3;

// `indexed_chapters` says which book and chapter each row of `chapter_words` is, and how its
// words were made; `chapter_trigrams` is FTS5's own list of the trigrams it holds, read for words
// too short to be a trigram. The index keeps no positions (detail = none), a fifth of the size: a
// phrase then finds every chapter holding all its trigrams, and the caller keeps only those that
// hold the words themselves, which it reads anyway for the snippet.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS indexed_chapters (id INTEGER PRIMARY KEY, site TEXT NOT NULL, "
    "book TEXT NOT NULL, chapter INTEGER NOT NULL, fingerprint TEXT NOT NULL, "
    "UNIQUE (site, book, chapter));"
    "CREATE VIRTUAL TABLE IF NOT EXISTS chapter_words USING fts5(title, body, "
    "tokenize = 'trigram', detail = none, columnsize = 0);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS chapter_trigrams USING fts5vocab(chapter_words, 'row');"
    "CREATE TABLE IF NOT EXISTS book_checks (site TEXT NOT NULL, book TEXT NOT NULL, "
    "signature TEXT NOT NULL, searched INTEGER NOT NULL, total INTEGER NOT NULL, "
    "PRIMARY KEY (site, book));";

// The largest character: every trigram that begins with a word sorts below the word followed by it.
constexpr char kLastCharacter[] = "\xF4\x8F\xBF\xBF";

// The trigram tokenizer folds case; a word typed in capitals must meet it folded the same way.
std::string FoldAsciiCase(std::string_view words) {
    std::string folded(words);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

int CharacterCount(std::string_view utf8) {
    int count = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string Phrase(std::string_view words) {
    std::string phrase = "\"";
    for (const char c : words) {
        phrase += c;
        if (c == '"')
            phrase += '"';
    }
    return phrase + "\"";
}

// Without positions in the index a phrase cannot be asked for: every trigram of the words is,
// and the caller keeps the chapters that hold the words themselves.
std::string EveryTrigram(std::string_view utf8) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(utf8.size());
    std::string expression;
    for (std::size_t k = 0; k + 3 < starts.size(); ++k) {
        if (!expression.empty())
            expression += " AND ";
        expression += Phrase(utf8.substr(starts[k], starts[k + 3] - starts[k]));
    }
    return expression;
}

// Every stored text ends with two line breaks, so its last two characters begin a trigram too:
// a word of one or two characters at the very end is found through its trigrams like any other.
std::string Terminated(const std::string& text) {
    return text + "\n\n";
}

} // namespace

bool BookSearchIndex::Open(const std::string& path) {
    path_ = path;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (db_.Open(path, SqliteOpenMode::ReadWriteCreate) && MakeTables())
            return true;
        // Not this index, or damaged: it held nothing books.db cannot give again.
        (void)db_.Close();
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(path + suffix, ignored);
    }
    return false;
}

bool BookSearchIndex::MakeTables() {
    SqliteStatement version(db_, "PRAGMA user_version");
    if (!version.Next())
        return false;
    const long long found = version.IntAt(0);
    version = SqliteStatement();
    if (found != 0 && found != kIndexVersion)
        return false;
    if (!db_.Execute("PRAGMA synchronous = NORMAL;"))
        return false;
    // A search opens the index each time: an index already made is not written to on opening.
    if (found == kIndexVersion)
        return true;
    return db_.Execute("PRAGMA journal_mode = WAL;") && db_.Execute(kSchema) &&
           db_.Execute("PRAGMA user_version = " + std::to_string(kIndexVersion));
}

bool BookSearchIndex::Put(const IndexedBookKey& book, const std::vector<IndexedChapter>& chapters) {
    SqliteTransaction transaction(db_);
    if (!transaction.Begun())
        return false;
    SqliteStatement row(db_, "INSERT INTO indexed_chapters (site, book, chapter, fingerprint) "
                             "VALUES (?, ?, ?, ?) ON CONFLICT (site, book, chapter) DO UPDATE "
                             "SET fingerprint = excluded.fingerprint RETURNING id");
    SqliteStatement forget(db_, "DELETE FROM chapter_words WHERE rowid = ?");
    SqliteStatement words(db_, "INSERT INTO chapter_words (rowid, title, body) VALUES (?, ?, ?)");
    for (const IndexedChapter& chapter : chapters) {
        if (!row.Reset() || !row.BindUtf8(1, book.site) || !row.BindUtf8(2, book.name) ||
            !row.BindInteger(3, chapter.index) || !row.BindUtf8(4, chapter.fingerprint) ||
            !row.Next())
            return false;
        const long long id = row.IntAt(0);
        (void)row.Run();
        if (!forget.Reset() || !forget.BindInteger(1, id) || !forget.Run())
            return false;
        if (!words.Reset() || !words.BindInteger(1, id) ||
            !words.BindUtf8(2, Terminated(chapter.title)) ||
            !words.BindUtf8(3, Terminated(chapter.body)) || !words.Run())
            return false;
    }
    return transaction.Commit();
}

std::vector<std::pair<int, std::string>>
BookSearchIndex::Fingerprints(const IndexedBookKey& book) const {
    std::vector<std::pair<int, std::string>> fingerprints;
    SqliteStatement rows(db_,
                         "SELECT chapter, fingerprint FROM indexed_chapters WHERE site = ? AND "
                         "book = ? ORDER BY chapter");
    if (!rows.BindUtf8(1, book.site) || !rows.BindUtf8(2, book.name))
        return fingerprints;
    while (rows.Next())
        fingerprints.emplace_back(static_cast<int>(rows.IntAt(0)), std::string(rows.Utf8At(1)));
    return fingerprints;
}

bool BookSearchIndex::DeleteBook(const IndexedBookKey& book) {
    SqliteTransaction transaction(db_);
    SqliteStatement words(db_, "DELETE FROM chapter_words WHERE rowid IN (SELECT id FROM "
                               "indexed_chapters WHERE site = ? AND book = ?)");
    SqliteStatement rows(db_, "DELETE FROM indexed_chapters WHERE site = ? AND book = ?");
    return transaction.Begun() && words.BindUtf8(1, book.site) && words.BindUtf8(2, book.name) &&
           words.Run() && rows.BindUtf8(1, book.site) && rows.BindUtf8(2, book.name) &&
           rows.Run() && transaction.Commit();
}

// A word of three characters or more is one phrase of trigrams. A shorter one is every trigram
// the index holds that begins with it, read from the index's sorted list of its trigrams.
std::optional<std::string> BookSearchIndex::MatchExpression(std::string_view words) const {
    const std::string folded = FoldAsciiCase(words);
    if (CharacterCount(folded) >= 3)
        return EveryTrigram(folded);
    SqliteStatement terms(db_, "SELECT term FROM chapter_trigrams WHERE term >= ? AND term < ?");
    if (!terms.BindUtf8(1, folded) || !terms.BindUtf8(2, folded + kLastCharacter))
        return std::nullopt;
    std::string expression;
    while (terms.Next()) {
        if (!expression.empty())
            expression += " OR ";
        expression += Phrase(terms.Utf8At(0));
    }
    if (!terms.Done() || expression.empty())
        return std::nullopt;
    return expression;
}

bool BookSearchIndex::Find(const IndexedBookKey& book, std::string_view words,
                           const std::function<bool(IndexMatch&&)>& found) const {
    if (words.empty())
        return true;
    const std::optional<std::string> expression = MatchExpression(words);
    if (!expression)
        return true;
    // CROSS JOIN keeps the match outside: the other order would run the match once per chapter
    // of the book, a thousand times slower.
    SqliteStatement rows(db_, "SELECT c.chapter, w.title, w.body FROM chapter_words w CROSS JOIN "
                              "indexed_chapters c ON c.id = w.rowid WHERE chapter_words MATCH ? "
                              "AND c.site = ? AND c.book = ?");
    if (!rows.BindUtf8(1, *expression) || !rows.BindUtf8(2, book.site) ||
        !rows.BindUtf8(3, book.name))
        return false;
    while (rows.Next()) {
        IndexMatch match{static_cast<int>(rows.IntAt(0)), std::string(rows.Utf8At(1)),
                         std::string(rows.Utf8At(2))};
        if (!found(std::move(match)))
            return true;
    }
    return rows.Done();
}

std::optional<BookSearchIndex::Coverage>
BookSearchIndex::CheckedCoverage(const IndexedBookKey& book, const std::string& signature) const {
    SqliteStatement row(db_, "SELECT searched, total FROM book_checks WHERE site = ? AND book = ? "
                             "AND signature = ?");
    if (!row.BindUtf8(1, book.site) || !row.BindUtf8(2, book.name) || !row.BindUtf8(3, signature) ||
        !row.Next())
        return std::nullopt;
    return Coverage{static_cast<int>(row.IntAt(0)), static_cast<int>(row.IntAt(1))};
}

bool BookSearchIndex::SetCheckedCoverage(const IndexedBookKey& book, const std::string& signature,
                                         Coverage coverage) {
    SqliteStatement row(db_, "INSERT OR REPLACE INTO book_checks (site, book, signature, searched, "
                             "total) VALUES (?, ?, ?, ?, ?)");
    return row.BindUtf8(1, book.site) && row.BindUtf8(2, book.name) && row.BindUtf8(3, signature) &&
           row.BindInteger(4, coverage.searched) && row.BindInteger(5, coverage.total) && row.Run();
}

long long BookSearchIndex::FileSize() const {
    long long bytes = 0;
    std::error_code error;
    for (const char* suffix : {"", "-wal"}) {
        const auto size = std::filesystem::file_size(path_ + suffix, error);
        if (!error)
            bytes += static_cast<long long>(size);
    }
    return bytes;
}

} // namespace veltrane
