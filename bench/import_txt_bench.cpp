// A local TXT book imported, from the file to its first chapter readable from books.db: a
// generated 50 MB GB18030 file of 10,000 chapters. Ours is the core import the window and
// veltrane-book run (ImportLocalFile: read, encoding detection, decode, title scoring, chapter
// bodies, one transaction into books.db, the shelf entry in db1.mdb), then chapter 0 read back as
// the reader reads it; the window's own steps (the preview dialog, the shelf's repaint) are not
// in it. The reference does the least work that gets the same chapters into SQLite, in this
// process: read the file, decode it with iconv, one pcre2_jit_match scan of the title pattern
// over the whole text, and every chapter inserted with one prepared statement in one
// transaction, then chapter 0 read back. Both write a fresh database with the same journal mode
// and synchronous setting, and alternate.

#include "bench_support.h"
#include "localbook/local_import.h"
#include "localbook/title_pattern.h"
#include "store/book_store.h"
#include "text/codepage.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 10'000;
constexpr std::size_t kFileBytes = 50u * 1024 * 1024;
constexpr int kRepetitions = 5;

// Prose of common characters with the punctuation of real books, in paragraphs of 60 to 200
// characters; each chapter a title line and about 2,600 characters.
std::string GeneratedNovel() {
    static constexpr std::string_view kWords[] = {
        "他",   "说",     "我们", "这个",   "地方",   "天色",   "已经",   "黑了",
        "大家", "都没有", "说话", "只是",   "看着",   "远处的", "山",     "风",
        "吹过", "树林",   "心里", "想到",   "那一年", "的事情", "于是",   "转身",
        "离开", "门外",   "站着", "一个人", "轻声",   "问道",   "为什么", "回答"};
    std::mt19937 random(31415);
    std::string utf8;
    utf8.reserve(kFileBytes * 3 / 2);
    const std::size_t perChapter = kFileBytes * 3 / 2 / kChapters;
    for (int n = 1; n <= kChapters; ++n) {
        utf8 += "第" + std::to_string(n) + "章 山中" + std::to_string(n) + "\n\n";
        const std::size_t end = utf8.size() + perChapter;
        while (utf8.size() < end) {
            utf8 += "　　";
            const int words = 30 + static_cast<int>(random() % 70);
            for (int w = 0; w < words; ++w) {
                utf8 += kWords[random() % std::size(kWords)];
                if (w % 9 == 8)
                    utf8 += "，";
            }
            utf8 += random() % 4 == 0 ? "？”\n" : "。\n";
        }
        utf8 += "\n";
    }
    return Utf8ToGb18030(utf8);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double OursSeconds(const std::string& file, const std::filesystem::path& dir, int& chapters) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto start = Clock::now();
    const localbook::ImportOutcome outcome = localbook::ImportLocalFile(dir.string(), file, {});
    BookStore store;
    const bool read =
        store.Open((dir / kBookStoreFile).string(), BookStoreAccess::ReadOnly) &&
        store.CompleteCopyChapter(Gb(localbook::kLocalSite), Utf8ToGb18030(outcome.book), "", 0);
    const double seconds = SecondsSince(start);
    chapters = outcome.error.empty() && read ? static_cast<int>(outcome.titles.size()) : -1;
    if (!outcome.error.empty())
        std::fprintf(stderr, "import failed: %s\n", outcome.error.c_str());
    return seconds;
}

std::string Decode(const std::string& gb) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    std::string out(gb.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(gb.data());
    std::size_t inLeft = gb.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    (void)iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Title starts, by one JIT scan of the whole text in multiline mode.
std::vector<std::size_t> TitleStarts(const std::string& text) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* re =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(localbook::kDefaultTitlePattern),
                      PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_MULTILINE, &code, &offset, nullptr);
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(re, nullptr);
    std::vector<std::size_t> starts;
    PCRE2_SIZE at = 0;
    while (pcre2_jit_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, 0, match,
                           nullptr) > 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        starts.push_back(ovector[0]);
        at = std::max(ovector[1], ovector[0] + 1);
    }
    pcre2_match_data_free(match);
    pcre2_code_free(re);
    return starts;
}

double ReferenceSeconds(const std::string& file, const std::filesystem::path& dir, int& chapters) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto start = Clock::now();
    const std::string text = Decode(ReadFile(file));
    const std::vector<std::size_t> starts = TitleStarts(text);
    sqlite3* db = nullptr;
    sqlite3_open((dir / "reference.db").string().c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; CREATE TABLE chapters "
                 "(book INTEGER, idx INTEGER, title TEXT, body TEXT, PRIMARY KEY (book, idx));"
                 "BEGIN IMMEDIATE;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO chapters VALUES (1, ?, ?, ?)", -1, &insert, nullptr);
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t titleEnd = text.find('\n', starts[k]);
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(k));
        sqlite3_bind_text(insert, 2, text.data() + starts[k],
                          static_cast<int>(titleEnd - starts[k]), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, text.data() + titleEnd, static_cast<int>(end - titleEnd),
                          SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* first = nullptr;
    sqlite3_prepare_v2(db, "SELECT title, body FROM chapters WHERE book = 1 AND idx = 0", -1,
                       &first, nullptr);
    const bool read = sqlite3_step(first) == SQLITE_ROW;
    sqlite3_finalize(first);
    sqlite3_close(db);
    const double seconds = SecondsSince(start);
    chapters = read ? static_cast<int>(starts.size()) : -1;
    return seconds;
}

} // namespace
} // namespace veltrane::bench

int main() {
    using namespace veltrane::bench;
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("veltrane-import-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    const std::string file = (root / "novel.txt").string();
    {
        const std::string novel = GeneratedNovel();
        std::ofstream(file, std::ios::binary) << novel;
        std::printf("generated %s: %.1f MB GB18030, %d chapters\n", file.c_str(),
                    static_cast<double>(novel.size()) / (1024 * 1024), kChapters);
    }
    std::printf("load average at the start: %s\n", LoadAverage().c_str());
    std::vector<double> ours, reference;
    int status = 0;
    for (int i = 0; i < kRepetitions; ++i) {
        int ourChapters = 0, theirChapters = 0;
        ours.push_back(OursSeconds(file, root / "ours", ourChapters));
        reference.push_back(ReferenceSeconds(file, root / "reference", theirChapters));
        std::printf("run %d: ours %.1f ms (%d chapters), reference %.1f ms (%d chapters)\n", i + 1,
                    ours.back() * 1e3, ourChapters, reference.back() * 1e3, theirChapters);
        if (ourChapters != kChapters || theirChapters != kChapters)
            status = 1;
    }
    std::filesystem::remove_all(root);
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    PrintTimings("50 MB GB18030 TXT, 10,000 chapters, file to first chapter readable", ours,
                 reference);
    return status;
}
