/*
 * Parses the veltrane-book command line and runs one subcommand. RunBookTool wraps both output
 * streams so that control characters are escaped, and RunCommand chooses the handler from the
 * first argument. Each handler splits its arguments with Split, which also requires --data-dir and
 * loads the site logins from that directory. The handler then checks the count of positional
 * arguments, converts names and keywords from UTF-8 into GB18030, and hands a command to a Run
 * function. The exit status is kExitOk, kExitFailed or kExitUsage, and list and export open
 * books.db only for reading.
 */
#include "book_cli.h"

#include "control_escape.h"
#include "download_command.h"
#include "export/book_export.h"
#include "import_command.h"
#include "reading/site/site_logins.h"
#include "search_command.h"
#include "speak_command.h"
#include "store/book_store.h"
#include "text/codepage.h"
#include "update_commands.h"

#include <filesystem>
#include <map>
#include <optional>

namespace veltrane::book {
namespace {

// Printed to err with the usage status on bad input, and to out with status 0 for --help or -h.
constexpr char kUsage[] =
    "usage: veltrane-book download --data-dir DIR NAME KEYWORD [--book N]\n"
    "       veltrane-book export --data-dir DIR NAME BOOKNAME --epub FILE | --txt FILE\n"
    "       veltrane-book list --data-dir DIR\n"
    "       veltrane-book check-updates --data-dir DIR [--json]\n"
    "       veltrane-book update --data-dir DIR [BOOKNAME]\n"
    "       veltrane-book search --data-dir DIR KEYWORD [--json]\n"
    "       veltrane-book import --data-dir DIR FILE... [--title-pattern REGEX] [--encoding NAME]\n"
    "                            [--json]\n"
    "       veltrane-book speak --data-dir DIR NAME BOOKNAME [--chapters A-B] --out DIR\n"
    "DIR holds sk.mdb, db1.mdb and books.db; NAME is the name of a site in sk.mdb.\n"
    "Exit status: 0 done, 1 chapters failed (or the book could not be had; for search: no book\n"
    "found), 2 bad usage.\n";

// Stored names are GB18030; every name printed to the terminal passes through here.
std::string Utf8(const Text& t) {
    return Gb18030ToUtf8(t);
}

// The words of a command: options with their values, and the positional arguments in order.
struct Words {
    // Keyed by the option as typed, dashes included; a repeated option keeps only its last value.
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
};

// Requests carry what the reader's browser window earned at guarded sites. A refused cookie file
// is named and left as it is; the command goes on without it.
void LoadSiteLogins(const std::string& dataDirectory, std::ostream& err) {
    // A failed load is only reported on err; the caller goes on either way.
    SiteLogins logins(dataDirectory);
    if (const Outcome loaded = logins.Load(); !loaded.Ok())
        err << "veltrane-book: " << loaded.Detail() << "\n";
}

// Every option takes a value; an option not in `allowed`, or one without its value, is bad usage.
std::optional<Words> Split(const std::vector<std::string>& args,
                           const std::vector<std::string>& allowed, std::ostream& err) {
    Words words;
    // Starts at 1 because args[0] is the command name; any argument beginning with -- is taken as
    // an option, so a positional value cannot start with --.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--")) {
            words.positional.push_back(arg);
            continue;
        }
        if (std::find(allowed.begin(), allowed.end(), arg) == allowed.end()) {
            err << "veltrane-book: unknown option " << arg << "\n";
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            err << "veltrane-book: " << arg << " needs a value\n";
            return std::nullopt;
        }
        // The next argument is taken as the value even when it also begins with --.
        words.options[arg] = args[++i];
    }
    // operator[] inserts an empty entry when the option is absent, so a missing and an empty
    // --data-dir both fail here, and callers can then use at() without throwing.
    if (words.options["--data-dir"].empty()) {
        err << "veltrane-book: --data-dir DIR is required\n";
        return std::nullopt;
    }
    // Reached only once the options are valid, so every command that gets past Split has loaded
    // the logins, even one that later fails its positional count.
    LoadSiteLogins(words.options["--data-dir"], err);
    return words;
}

int Usage(std::ostream& err) {
    err << kUsage;
    return kExitUsage;
}

// At most nine digits, so stoi cannot overflow int (999999999 fits); signs and spaces are refused,
// "0" gives nothing, and "007" gives 7.
std::optional<int> PositiveNumber(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int n = std::stoi(text);
    return n >= 1 ? std::optional<int>(n) : std::nullopt;
}

int Download(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Two positional arguments: the site name, then the keyword.
    const std::optional<Words> words = Split(args, {"--data-dir", "--book"}, err);
    if (!words || words->positional.size() != 2)
        return Usage(err);
    DownloadCommand command;
    command.dataDirectory = words->options.at("--data-dir");
    command.siteName = Utf8ToGb18030(words->positional[0]);
    command.keyword = Utf8ToGb18030(words->positional[1]);
    // Without --book, command.book keeps the default from DownloadCommand.
    if (const auto it = words->options.find("--book"); it != words->options.end()) {
        const std::optional<int> n = PositiveNumber(it->second);
        if (!n) {
            err << "veltrane-book: --book takes a result number from 1\n";
            return Usage(err);
        }
        command.book = *n;
    }
    return RunDownload(command, out, err);
}

// Opens books.db only where it is, and only to read: listing or exporting never changes it, and
// a directory without one gets none.
std::optional<int> OpenExisting(BookStore& store, const std::string& directory, std::ostream& err) {
    const std::string file = directory + "/" + kBookStoreFile;
    // A missing file is a usage error rather than a failure, and Open is never reached, so no file
    // is created.
    if (!std::filesystem::is_regular_file(file)) {
        err << "veltrane-book: no " << kBookStoreFile << " in " << directory << "\n";
        return kExitUsage;
    }
    if (!store.Open(file, BookStoreAccess::ReadOnly)) {
        err << "veltrane-book: " << file << " cannot be read: " << store.LastError() << "\n";
        return kExitFailed;
    }
    return std::nullopt;
}

// A read that stopped on an error: the file is damaged, and an empty answer would hide that.
bool ReadFailed(const BookStore& store, std::ostream& err) {
    // An empty LastError after a read is taken to mean that the read succeeded.
    if (store.LastError().empty())
        return false;
    err << "veltrane-book: " << store.Path() << " cannot be read: " << store.LastError() << "\n";
    return true;
}

int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<Words> words = Split(args, {"--data-dir"}, err);
    if (!words || !words->positional.empty())
        return Usage(err);
    BookStore store;
    if (const std::optional<int> failed = OpenExisting(store, words->options.at("--data-dir"), err))
        return *failed;
    // One line per book, tab-separated: site, book, author, chapters stored/in the catalogue,
    // how many failed in the last download, and how many the site no longer lists (when any).
    const std::vector<StoredBookSummary> books = store.ListBooks();
    // Checked after ListBooks, because an empty list can mean either no books or a read that
    // stopped.
    if (ReadFailed(store, err))
        return kExitFailed;
    for (const StoredBookSummary& b : books) {
        out << Utf8(b.siteName) << "\t" << Utf8(b.bookName) << "\t" << Utf8(b.author) << "\t"
            << b.stored << "/" << b.chapters << "\t" << b.failed << " failed";
        if (b.unlisted > 0)
            out << "\t" << b.unlisted << " no longer listed";
        out << "\n";
    }
    return kExitOk;
}

// Writes whatever is stored; a book that lacks chapters is still written, with a note for each,
// and the exit status says that chapters are missing.
int Export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<Words> words = Split(args, {"--data-dir", "--epub", "--txt"}, err);
    if (!words || words->positional.size() != 2)
        return Usage(err);
    const bool epub = words->options.contains("--epub");
    // Equal flags mean both or neither were given; exactly one of the two is required.
    if (epub == words->options.contains("--txt")) {
        err << "veltrane-book: give one of --epub FILE and --txt FILE\n";
        return Usage(err);
    }
    BookStore store;
    if (const std::optional<int> failed = OpenExisting(store, words->options.at("--data-dir"), err))
        return *failed;
    const std::optional<OfflineBook> book =
        store.LoadBook(Utf8ToGb18030(words->positional[0]), Utf8ToGb18030(words->positional[1]));
    // A missing book is first told apart: a read error exits as failed with its detail, otherwise
    // the book is simply not stored.
    if (!book && ReadFailed(store, err))
        return kExitFailed;
    if (!book) {
        err << "veltrane-book: no book " << words->positional[1] << " of " << words->positional[0]
            << " in books.db\n";
        return kExitFailed;
    }
    const std::string& file = words->options.at(epub ? "--epub" : "--txt");
    const ExportOutcome outcome =
        epub ? ExportBookAsEpub(*book, file) : ExportBookAsTxt(*book, file);
    (outcome.ok ? out : err) << outcome.message << "\n";
    if (!outcome.ok)
        return kExitFailed;
    // Even after a successful write, an incomplete book exits with kExitFailed.
    if (!book->Complete()) {
        err << "veltrane-book: chapters missing from the copy were written as notes\n";
        return kExitFailed;
    }
    return kExitOk;
}

// --json is the one option without a value.
int CheckUpdates(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    // --json is removed before Split, which would otherwise demand a value for it; only the first
    // occurrence is removed, so a second --json reaches Split as an unknown option.
    const auto json = std::find(args.begin(), args.end(), "--json");
    const bool asJson = json != args.end();
    if (asJson)
        args.erase(json);
    const std::optional<Words> words = Split(args, {"--data-dir"}, err);
    if (!words || !words->positional.empty())
        return Usage(err);
    return RunCheckUpdates(words->options.at("--data-dir"), asJson, out, err);
}

int Update(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<Words> words = Split(args, {"--data-dir"}, err);
    // Zero or one positional argument; with none, RunUpdate receives nullopt instead of a book
    // name.
    if (!words || words->positional.size() > 1)
        return Usage(err);
    const std::optional<std::string> name =
        words->positional.empty() ? std::nullopt : std::optional(words->positional[0]);
    return RunUpdate(words->options.at("--data-dir"), name, out, err);
}

// Every site at once; --json takes no value, unlike the options Split knows.
int Search(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    SearchCommand command;
    const auto flag = std::find(args.begin(), args.end(), "--json");
    command.json = flag != args.end();
    if (command.json)
        args.erase(flag);
    const std::optional<Words> words = Split(args, {"--data-dir"}, err);
    // An empty keyword given as an argument counts as bad usage as well.
    if (!words || words->positional.size() != 1 || words->positional[0].empty())
        return Usage(err);
    command.dataDirectory = words->options.at("--data-dir");
    command.keyword = Utf8ToGb18030(words->positional[0]);
    return RunSearch(command, out, err);
}

// One FLAC file per chapter into --out.
int Speak(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<Words> words = Split(args, {"--data-dir", "--chapters", "--out"}, err);
    // Split lets --out be absent, so it is required here.
    if (!words || words->positional.size() != 2 || !words->options.contains("--out"))
        return Usage(err);
    SpeakCommand command;
    command.dataDirectory = words->options.at("--data-dir");
    command.siteName = Utf8ToGb18030(words->positional[0]);
    command.bookName = Utf8ToGb18030(words->positional[1]);
    command.outDirectory = words->options.at("--out");
    // ParseChapterRange runs only when --chapters was given, and fills the range into command when
    // it succeeds.
    if (const auto it = words->options.find("--chapters");
        it != words->options.end() && !ParseChapterRange(it->second, command)) {
        err << "veltrane-book: --chapters takes A-B, chapter numbers from 1\n";
        return Usage(err);
    }
    return RunSpeak(command, out, err);
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Each handler receives the full args, command name included, because Split skips args[0].
    if (args.empty())
        return Usage(err);
    if (args[0] == "download")
        return Download(args, out, err);
    if (args[0] == "list")
        return List(args, out, err);
    if (args[0] == "search")
        return Search(args, out, err);
    if (args[0] == "export")
        return Export(args, out, err);
    if (args[0] == "check-updates")
        return CheckUpdates(args, out, err);
    if (args[0] == "update")
        return Update(args, out, err);
    if (args[0] == "import")
        return RunImport(args, out, err);
    if (args[0] == "speak")
        return Speak(args, out, err);
    // Help is the only path that prints the usage to out and exits 0.
    if (args[0] == "--help" || args[0] == "-h") {
        out << kUsage;
        return kExitOk;
    }
    err << "veltrane-book: unknown command " << args[0] << "\n";
    return Usage(err);
}

} // namespace

// Titles, authors and site names reach the terminal only with their controls escaped.
int RunBookTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Both wrapped streams are passed on, so every message, the usage text included, is escaped.
    ControlEscapingStream safeOut(out), safeErr(err);
    return RunCommand(args, safeOut, safeErr);
}

} // namespace veltrane::book
