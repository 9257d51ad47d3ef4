/*
 * Turns chapters of a book into FLAC files, one per chapter. The book comes from books.db when a
 * copy is stored there, and otherwise from a site search and catalogue read. Each chapter's text
 * comes from the stored copy or is read from the site, then shaped by the reader's replacement
 * rules and script conversion from the comfort database. It is split into sentences and
 * synthesized one sentence at a time with eSpeak at the saved voice settings. Chapters with no
 * speakable text, or whose file cannot be written, are counted and skipped, and any such chapter
 * makes the exit code 1.
 */
#include "speak_command.h"

#include "book_cli.h"
#include "export/export_file_name.h"
#include "reading/preferences/reading_comfort.h"
#include "reading/preferences/replacement_rules.h"
#include "reading/search/one_site_search.h"
#include "reading/site/site_profile.h"
#include "reading/site/site_reading.h"
#include "speech/displayed_chapter.h"
#include "speech/espeak_engine.h"
#include "speech/flac_file.h"
#include "speech/sentence_split.h"
#include "speech/speech_settings.h"
#include "store/book_store.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace veltrane::book {
namespace {

std::string Utf8(const Text& t) {
    return Gb18030ToUtf8(t);
}

// Only 1 to 6 plain digits are accepted, so stoi can neither overflow nor throw, and 0 is then
// refused; "+3", "-1" and "3a" give nothing.
std::optional<int> Number(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int n = std::stoi(text);
    return n >= 1 ? std::optional<int>(n) : std::nullopt;
}

// A chapter to speak: its number in the book (0-based), and where its text comes from.
struct ChapterSource {
    int index = 0;
    Text catalogueTitle;
    // When empty, the text is read from url at the time the chapter is spoken.
    std::optional<ChapterText> stored;
    Text url; // the site's address, when not stored
};

// The book as the data directory and the site know it.
struct BookSource {
    SiteProfile profile;
    std::vector<ChapterSource> chapters;
};

SiteProfile ProfileOf(const SpeakCommand& command, std::ostream& err) {
    const std::string siteFile = command.dataDirectory + "/" + kSiteDatabaseFile;
    // Without sk.mdb the profile is empty rather than an error, since a stored copy can still be
    // spoken.
    if (!std::filesystem::is_regular_file(siteFile))
        return {};
    RecordSetStore siteStore(
        [&err](const Text& e) { err << "veltrane-book: " << Utf8(e) << "\n"; });
    siteStore.Connect(siteFile);
    return FindSiteProfile(siteStore, command.siteName);
}

// The stored copy's chapters, each read from books.db when stored and from the site otherwise.
std::optional<BookSource> FromStore(const SpeakCommand& command, const SiteProfile& profile) {
    const std::string file = command.dataDirectory + "/" + kBookStoreFile;
    // Any missing piece (the file, the open or the book) gives nullopt, which sends RunSpeak to
    // the site.
    if (!std::filesystem::is_regular_file(file))
        return std::nullopt;
    BookStore store;
    if (!store.Open(file, BookStoreAccess::ReadOnly))
        return std::nullopt;
    const std::optional<OfflineBook> book = store.LoadBook(command.siteName, command.bookName);
    if (!book)
        return std::nullopt;
    BookSource source{profile, {}};
    for (const OfflineChapter& c : book->chapters) {
        // Each chapter starts with no stored text and keeps its address, so it can be read from
        // the site.
        ChapterSource chapter{c.index, c.title, std::nullopt, c.address};
        // A complete copy keeps the page's own title, which the display shows.
        const std::optional<StoredChapterPage> page =
            book->Complete() ? store.CompleteCopyChapter(book->siteName, book->bookName,
                                                         book->chapterListUrl, c.index)
                             : std::nullopt;
        if (page)
            chapter.stored = ChapterText{page->pageTitle, page->body};
        else if (c.stored)
            chapter.stored = ChapterText{c.title, c.body};
        source.chapters.push_back(std::move(chapter));
    }
    return source;
}

// The site's book of exactly that name (the first result when none matches exactly).
std::optional<BookSource> FromSite(const SpeakCommand& command, const SiteProfile& profile,
                                   std::ostream& err) {
    const SearchResults found = SearchSite(profile, command.bookName);
    std::optional<FoundBook> book;
    // The loop stops at the first exact name match; rows that give no candidate are passed over.
    for (int row = 0; row < static_cast<int>(found.rows.size()) && !book; ++row) {
        const std::optional<FoundBook> candidate = found.Book(row);
        if (candidate && candidate->name == command.bookName)
            book = candidate;
    }
    if (!book)
        book = found.Book(0);
    if (!book) {
        err << "veltrane-book: the site found no book " << Utf8(command.bookName) << "\n";
        return std::nullopt;
    }
    const ChapterCatalogue catalogue = ReadCatalogue(profile, book->id, book->subId);
    BookSource source{profile, {}};
    // Chapter indexes follow the catalogue's entry order, from 0.
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i)
        source.chapters.push_back({static_cast<int>(i), catalogue.entries[i].title, std::nullopt,
                                   catalogue.entries[i].url});
    // An empty catalogue is treated as unreadable, so nothing is spoken.
    if (source.chapters.empty()) {
        err << "veltrane-book: the chapter list of " << Utf8(book->name) << " could not be read\n";
        return std::nullopt;
    }
    return source;
}

// "0012 第十二章 风起青石镇.flac": the number first, so the files sort in reading order.
std::string AudioFileName(int number, const QString& title) {
    char prefix[16];
    // For example, number 12 with title "第十二章" becomes "0012 第十二章" before ExportFileName adds
    // ".flac". Numbers past 9999 take five digits.
    std::snprintf(prefix, sizeof prefix, "%04d ", number);
    OfflineBook named;
    // The UTF-8 name is converted to GB18030 because ExportFileName works on a book's name.
    named.bookName = Utf8ToGb18030(prefix + title.toStdString());
    return ExportFileName(named, ".flac");
}

// What the reader's own choices make of the chapter on the page.
struct Shaping {
    std::unique_ptr<ChapterRules> rules;
    std::unique_ptr<ScriptConverter> converter;
};

Shaping ReaderShaping(const std::string& dataDirectory) {
    const std::string comfortFile = dataDirectory + "/" + kComfortDatabaseFile;
    Shaping shaping;
    // The rules are always loaded, while the converter exists only when a script conversion is
    // set; a null converter means no conversion.
    shaping.rules = std::make_unique<ChapterRules>(LoadReplacementRules(comfortFile));
    const ScriptConversion script = LoadReadingComfort(comfortFile).script;
    if (script != ScriptConversion::None)
        shaping.converter = std::make_unique<ScriptConverter>(script);
    return shaping;
}

// The chapter spoken sentence by sentence into one stream; empty when nothing could be spoken.
std::vector<std::int16_t> Speak(SpeechEngine& engine, const SpokenChapter& chapter,
                                const SpeechVoiceSettings& voice, bool& failed) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < chapter.sentences.size(); ++i) {
        const std::optional<SpeechAudio> audio = engine.Synthesize(chapter.Sentence(i), voice);
        // One failed sentence discards the whole chapter: failed is set and no samples are
        // returned.
        if (!audio) {
            failed = true;
            return {};
        }
        // Sentences are joined back to back with nothing inserted between them.
        samples.insert(samples.end(), audio->samples.begin(), audio->samples.end());
    }
    return samples;
}

} // namespace

bool ParseChapterRange(const std::string& range, SpeakCommand& command) {
    // "A" alone selects one chapter, and "A-B" needs B >= A. "-5" and "3-" fail because an empty
    // part is no number. For example, "3-7" sets 3 and 7.
    const std::size_t dash = range.find('-');
    const std::optional<int> first = Number(range.substr(0, dash));
    if (!first)
        return false;
    if (dash == std::string::npos) {
        command.firstChapter = *first;
        command.lastChapter = *first;
        return true;
    }
    const std::optional<int> last = Number(range.substr(dash + 1));
    if (!last || *last < *first)
        return false;
    command.firstChapter = *first;
    command.lastChapter = *last;
    return true;
}

int RunSpeak(const SpeakCommand& command, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    // The error code is ignored; the is_directory check below decides, and it also accepts a
    // directory that already existed.
    std::filesystem::create_directories(command.outDirectory, ec);
    if (!std::filesystem::is_directory(command.outDirectory)) {
        err << "veltrane-book: " << command.outDirectory << " is no directory to write to\n";
        return kExitFailed;
    }
    const SiteProfile profile = ProfileOf(command, err);
    std::optional<BookSource> book = FromStore(command, profile);
    // Only when there is neither a stored copy nor a site profile is there nothing left to try.
    if (!book && profile.siteName.empty()) {
        err << "veltrane-book: no book " << Utf8(command.bookName) << " of "
            << Utf8(command.siteName) << " in books.db, and no such site in sk.mdb\n";
        return kExitFailed;
    }
    if (!book)
        book = FromSite(command, profile, err);
    if (!book)
        return kExitFailed;
    const int count = static_cast<int>(book->chapters.size());
    // For example, a 120-chapter book with --chapters 100-200 speaks 100 to 120. With no range,
    // last is the chapter count.
    const int last = std::min(command.lastChapter.value_or(count), count);
    if (command.firstChapter > last) {
        err << "veltrane-book: the book has " << count << " chapters\n";
        return kExitFailed;
    }

    EspeakEngine engine;
    if (!engine.Problem().isEmpty()) {
        err << "veltrane-book: " << engine.Problem().toStdString() << "\n";
        return kExitFailed;
    }
    const SpeechVoiceSettings voice = LoadSpeechSettings(command.dataDirectory).voice;
    const Shaping shaping = ReaderShaping(command.dataDirectory);
    const BookKey key{command.siteName, command.bookName};
    int failures = 0;
    for (int n = command.firstChapter; n <= last; ++n) {
        // Chapter numbers on the command line are 1-based, so chapter n sits at n-1.
        const ChapterSource& source = book->chapters[static_cast<std::size_t>(n - 1)];
        // Chapters that are not stored are read from the site here, one request per chapter.
        const ChapterText chapter =
            source.stored ? *source.stored : ReadChapter(book->profile, source.url);
        const QString displayed = DisplayedChapterText(
            ShapeChapterForDisplay(chapter, key, shaping.rules.get(), shaping.converter.get()));
        const SpokenChapter spoken = MakeSpokenChapter(source.index, displayed);
        bool failed = false;
        const std::vector<std::int16_t> samples = Speak(engine, spoken, voice, failed);
        // The first line of the displayed text is the title used in the file name.
        const QString title = displayed.section(QLatin1Char('\n'), 0, 0);
        // A chapter is skipped when synthesis failed, gave no samples, or the chapter had fewer
        // than two sentences.
        if (failed || spoken.sentences.size() < 2 || samples.empty()) {
            err << "veltrane-book: chapter " << n << " (" << Utf8(source.catalogueTitle)
                << ") has no text to speak\n";
            ++failures;
            continue;
        }
        const std::string name = AudioFileName(n, title);
        const std::string error =
            WriteFlacFile(command.outDirectory + "/" + name, samples, engine.SampleRate());
        if (!error.empty()) {
            err << "veltrane-book: " << name << " could not be written: " << error << "\n";
            ++failures;
            continue;
        }
        // For example, 441000 samples at 22050 Hz is 20 seconds, rounded to the nearest second.
        const double seconds = static_cast<double>(samples.size()) / engine.SampleRate();
        out << "已写入 " << name << " (" << static_cast<int>(seconds + 0.5) << " 秒)\n";
    }
    if (failures > 0) {
        // Failures are counted against the chapters attempted, last - firstChapter + 1.
        err << "veltrane-book: " << failures << " of " << last - command.firstChapter + 1
            << " chapters failed\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace veltrane::book
