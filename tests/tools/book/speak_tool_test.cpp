// `veltrane-book speak` through its real executable: FLAC files per chapter from the demo site
// served on loopback, and from a books.db in a temporary directory with the reader's rules and
// script applied; bad usage and failed chapters get their exit codes.

#include "demo_library.h"
#include "demo_site.h"
#include "loopback/loopback_server.h"
#include "reading/preferences/reading_comfort.h"
#include "reading/preferences/replacement_rules.h"
#include "store/book_store.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "text/codepage.h"
#include "text/script_conversion.h"
#include "tools/demo-site/demo_profile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>

namespace veltrane::test {
namespace {

// Two minutes for each run of the executable.
constexpr int kToolTimeoutMs = 120000;

// Prepends the speak subcommand, so callers pass only its arguments.
ToolRun Speak(const std::vector<std::string>& words) {
    QStringList args{"speak"};
    for (const std::string& w : words)
        args << QString::fromStdString(w);
    return RunTool(VELTRANE_BOOK_TOOL, args, kToolTimeoutMs);
}

// A FLAC file as libsndfile reads it back.
struct Audio {
    // Zeroed first because libsndfile expects the format field to be 0 when a file is opened for
    // reading; sf_open fills in the frames, sample rate, channels and format.
    SF_INFO info{};
    // The root mean square of the samples, on the 16-bit scale.
    double loudness = 0;
};

// Reads the whole file as 16-bit samples, one per frame (the tests expect mono), and takes the
// root mean square; for example, the samples 300 and -300 give a loudness of 300. Returns nullopt
// when the file cannot be opened.
std::optional<Audio> ReadAudio(const std::filesystem::path& path) {
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    if (!file)
        return std::nullopt;
    std::vector<short> samples(static_cast<std::size_t>(audio.info.frames));
    const sf_count_t read = sf_read_short(file, samples.data(), audio.info.frames);
    sf_close(file);
    double sum = 0;
    for (short s : samples)
        sum += static_cast<double>(s) * s;
    // When nothing was read, loudness is 0 rather than a division by zero.
    audio.loudness = read > 0 ? std::sqrt(sum / static_cast<double>(read)) : 0;
    return audio;
}

// Returns the sorted names in a directory, or an empty list when it does not exist, so a run that
// wrote nothing and a run that never created the directory look the same.
std::vector<std::string> FileNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    if (std::filesystem::is_directory(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SpeakTool, WritesOneAudibleFlacPerChapterFromTheSite) {
    LoopbackServer server([](const HttpRequest& r) { return demo::HandleDemoRequest(r); });
    std::string base = server.Url("/");
    base.pop_back();
    TempDir dir;
    // Only the single demo site is written here.
    ASSERT_TRUE(WriteDemoSiteDatabase(dir.File("sk.mdb"), base));
    const demo::DemoBook& book = demo::DemoBooks().front();
    const std::string out = dir.File("out");

    // The range 2-3 selects chapters 2 and 3; each file is named with the chapter's four-digit
    // number and its heading.
    const ToolRun run = Speak({"--data-dir", dir.Path().string(), "演示书库", book.title,
                               "--chapters", "2-3", "--out", out});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(FileNames(out),
              (std::vector<std::string>{"0002 " + demo::ChapterHeading(book, 2) + ".flac",
                                        "0003 " + demo::ChapterHeading(book, 3) + ".flac"}));
    for (const std::string& name : FileNames(out)) {
        SCOPED_TRACE(name);
        const std::optional<Audio> audio = ReadAudio(std::filesystem::path(out) / name);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        EXPECT_EQ(audio->info.channels, 1);
        // A demo chapter is several hundred characters: well over half a minute of speech.
        EXPECT_GT(audio->info.frames, 30 * audio->info.samplerate);
        // A root mean square above 300 on the 16-bit scale rules out a silent file.
        EXPECT_GT(audio->loudness, 300);
    }
}

// A stored book of three chapters; the second says nothing the engine can speak.
class StoredBookSpeak : public ::testing::Test {
protected:
    // Builds a books.db with three stored chapters: plain sentences, a chapter of symbols only,
    // and a chapter whose phrase a replacement rule can remove. The catalogue is saved first, and
    // then each body is stored under the same address.
    void SetUp() override {
        BookStore books;
        ASSERT_TRUE(books.Open(dir.File("books.db")));
        OfflineBook book;
        book.siteName = Gb("演示书库");
        book.bookName = Gb("存书");
        const char* titles[] = {"第一章 开始", "第二章 符号", "第三章 广告"};
        std::vector<Text> addresses;
        for (int i = 0; i < 3; ++i) {
            OfflineChapter chapter;
            chapter.index = i;
            chapter.title = Gb(titles[i]);
            chapter.address = "c" + std::to_string(i) + ".html";
            book.chapters.push_back(chapter);
            addresses.push_back(chapter.address);
        }
        ASSERT_TRUE(books.SaveCatalogue(book, addresses));
        const char* bodies[] = {"这里是开始。<br>他走了。", "＊＊＊<br>……",
                                "本章有广告词，很长的广告词。"};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(books.StoreChapter(book.siteName, book.bookName, addresses[i],
                                           {Gb(titles[i]), Gb(bodies[i])}, 1));
    }
    std::string Dir() const { return dir.Path().string(); }

    TempDir dir;
};

TEST_F(StoredBookSpeak, ReadsTheStoredCopyAsShownAndFailsOnlyTheSilentChapter) {
    // The traditional-script setting saved to comfort.db must show up in the file names, as the
    // display would show it.
    ReadingComfort comfort;
    comfort.script = ScriptConversion::ToTraditional;
    ASSERT_TRUE(SaveReadingComfort(dir.File("comfort.db"), comfort));
    const std::string out = dir.File("audio");

    // No sk.mdb: everything comes from books.db.
    const ToolRun run = Speak({"--data-dir", Dir(), "演示书库", "存书", "--out", out});
    // Only chapter 2 fails, so the run exits 1 and stderr names that chapter, while chapters 1 and
    // 3 are still written.
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("chapter 2"), std::string::npos) << run.err;
    const ScriptConverter traditional(ScriptConversion::ToTraditional);
    EXPECT_EQ(FileNames(out), (std::vector<std::string>{
                                  "0001 " + traditional.ConvertUtf8("第一章 开始") + ".flac",
                                  "0003 " + traditional.ConvertUtf8("第三章 广告") + ".flac"}));
}

TEST_F(StoredBookSpeak, TheReadersRulesShortenWhatIsSpoken) {
    // Chapter 3 is spoken twice into separate directories, first with no rules and then with a
    // rule on the ad phrase; "3-3" and "3" both select that chapter alone.
    const std::string plain = dir.File("plain"), ruled = dir.File("ruled");
    ASSERT_EQ(
        Speak({"--data-dir", Dir(), "演示书库", "存书", "--chapters", "3-3", "--out", plain}).code,
        0);
    // A rule on the phrase "，很长的广告词" for all books; the spoken chapter is expected to be shorter
    // because of it.
    ASSERT_TRUE(SaveReplacementRules(
        dir.File("comfort.db"), {{Gb("，很长的广告词"), false, {}, RuleScope::AllBooks, {}, {}}}));
    ASSERT_EQ(
        Speak({"--data-dir", Dir(), "演示书库", "存书", "--chapters", "3", "--out", ruled}).code,
        0);
    // No script conversion is saved in this test, so the file name stays in its original script.
    const std::string name = "0003 第三章 广告.flac";
    const std::optional<Audio> before = ReadAudio(std::filesystem::path(plain) / name);
    const std::optional<Audio> after = ReadAudio(std::filesystem::path(ruled) / name);
    ASSERT_TRUE(before && after);
    // The rule must cut more than a quarter of the audio; for example, 100000 frames before means
    // fewer than 75000 after.
    EXPECT_LT(after->info.frames, before->info.frames * 3 / 4);
}

TEST_F(StoredBookSpeak, BadUsageAndMissingBooks) {
    const std::string out = dir.File("x");
    // A labelled argument list with the exit code expected for it.
    struct Case {
        const char* what;
        std::vector<std::string> words;
        int code;
    };
    // Code 2 is for arguments the tool cannot parse, and code 1 for well-formed requests it cannot
    // serve: chapters past the end of a three-chapter book, or a book that is neither stored nor
    // findable without sk.mdb.
    const Case cases[] = {
        {"no --out", {"--data-dir", Dir(), "演示书库", "存书"}, 2},
        {"a range backwards",
         {"--data-dir", Dir(), "演示书库", "存书", "--chapters", "3-1", "--out", out},
         2},
        {"a range from 0",
         {"--data-dir", Dir(), "演示书库", "存书", "--chapters", "0-2", "--out", out},
         2},
        {"no range at all",
         {"--data-dir", Dir(), "演示书库", "存书", "--chapters", "abc", "--out", out},
         2},
        {"an unknown option",
         {"--data-dir", Dir(), "演示书库", "存书", "--out", out, "--mp3", "y"},
         2},
        {"one name only", {"--data-dir", Dir(), "演示书库", "--out", out}, 2},
        {"chapters past the end",
         {"--data-dir", Dir(), "演示书库", "存书", "--chapters", "4-9", "--out", out},
         1},
        {"no such book and no sk.mdb", {"--data-dir", Dir(), "演示书库", "无书", "--out", out}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Speak(c.words);
        EXPECT_EQ(run.code, c.code) << run.err;
        // Every failed case must explain itself on stderr and leave the output directory empty or
        // absent.
        EXPECT_FALSE(run.err.empty());
        EXPECT_TRUE(FileNames(out).empty());
    }
}

} // namespace
} // namespace veltrane::test
