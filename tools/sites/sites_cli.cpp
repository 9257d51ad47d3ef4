/*
 * Parses and dispatches the veltrane-sites command line. RunSitesTool wraps both streams so
 * control characters are escaped, and RunCommand parses the arguments into an Arguments record,
 * then picks a handler by command name and by how many positional arguments were given. Parse
 * accepts only the options the command takes, stops reading options after "--", and fills in the
 * default site database for every command but replay. Handlers convert names and keywords from
 * UTF-8 to GB18030 before passing them on, and convert site names back for printing. Each failure
 * writes a message to err and returns one of the exit codes.
 */
#include "sites_cli.h"

#include "check_all.h"
#include "control_escape.h"
#include "data_dir.h"
#include "profile_check.h"
#include "profile_json.h"
#include "profile_store.h"
#include "reading/site/site_logins.h"
#include "record_command.h"
#include "replay_command.h"
#include "text/codepage.h"
#include "web/http_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <optional>

namespace veltrane::sites {
namespace {

// Printed after every parse error and every bad usage, so the user sees the accepted forms.
constexpr char kUsage[] =
    "usage: veltrane-sites list [--db FILE]\n"
    "       veltrane-sites export [--db FILE] [NAME]\n"
    "       veltrane-sites import [--db FILE] FILE.json\n"
    "       veltrane-sites check [--db FILE] NAME KEYWORD [--book N] [--chapter K] [--json] "
    "[--timeout S]\n"
    "       veltrane-sites check --all [--db FILE] [KEYWORD] [--json] [--timeout S]\n"
    "       veltrane-sites record [--db FILE] NAME KEYWORD DIR [--book N] [--chapter K] "
    "[--force]\n"
    "       veltrane-sites replay DIR [--db FILE [NAME]] [--live]\n"
    "--db defaults to the reader's sk.mdb in its data directory (replay: the recorded "
    "profile).\n"
    "An option takes its value as the next argument or after '=' (--db=FILE); after '--' every "
    "argument is a name or keyword, even one that begins with '-'.\n";

// A file read for import larger than this is refused: profiles are a few kilobytes each.
constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

// Filled only by Parse; book 1 and chapter 0 are the defaults RunCommand checks for before it
// allows check --all.
struct Arguments {
    std::string command;
    std::string db;
    std::vector<std::string> positional;
    int book = 1;
    int chapter = 0;
    bool json = false;
    bool force = false;
    bool all = false;
    bool live = false;
    // Left empty when --timeout is not given, so Check and CheckAll keep their own defaults.
    std::optional<int> timeout; // seconds
};

// True only when the whole text is a decimal int of at least minimum: "3x" fails because ptr stops
// before end, "0" fails a minimum of 1, and an empty or out-of-range text fails through ec.
bool ParseNumber(const std::string& text, int minimum, int& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= minimum;
}

// False, with a message, on an unknown option, a missing or bad option value, or an option that
// the command does not take.
bool Parse(const std::vector<std::string>& args, Arguments& parsed, std::string& error) {
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    parsed.command = args[0];
    // Record shares the check options --book and --chapter, since it builds the same CheckRequest.
    const bool check = parsed.command == "check" || parsed.command == "record";
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // After `--` everything is a name, even one that begins with dashes.
        if (optionsEnded) {
            parsed.positional.push_back(args[i]);
            continue;
        }
        if (args[i] == "--") {
            optionsEnded = true;
            continue;
        }
        // `--db=FILE` carries its value in the same argument, so no value is read as an option.
        std::string arg = args[i];
        std::optional<std::string> attached;
        // Only arguments that begin with "--" are split, at the first '=': "--db=a=b" gives the
        // path "a=b", while a positional "a=b" stays whole.
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
            attached = arg.substr(equals + 1);
            arg.resize(equals);
        }
        // value() takes the next argument by advancing i, so the loop skips it; "--db --json"
        // therefore sets the path to "--json".
        const bool hasValue = attached || i + 1 < args.size();
        const auto value = [&] { return attached ? *attached : args[++i]; };
        // Flags refuse an attached value, so "--json=1" falls through to the unknown-option error.
        const bool flag = !attached;
        if (arg == "--db" && hasValue) {
            parsed.db = value();
        } else if (check && arg == "--book" && hasValue) {
            if (!ParseNumber(value(), 1, parsed.book)) {
                error = "--book takes a number from 1";
                return false;
            }
        } else if (check && arg == "--chapter" && hasValue) {
            if (!ParseNumber(value(), 0, parsed.chapter)) {
                error = "--chapter takes a number from 0";
                return false;
            }
        } else if (parsed.command == "check" && arg == "--json" && flag) {
            parsed.json = true;
        } else if (parsed.command == "check" && arg == "--all" && flag) {
            parsed.all = true;
        } else if (parsed.command == "check" && arg == "--timeout" && hasValue) {
            int seconds = 0;
            if (!ParseNumber(value(), 1, seconds)) {
                error = "--timeout takes a number of seconds from 1";
                return false;
            }
            parsed.timeout = seconds;
        } else if (parsed.command == "replay" && arg == "--live" && flag) {
            parsed.live = true;
        } else if (parsed.command == "record" && arg == "--force" && flag) {
            parsed.force = true;
        } else if (arg.starts_with("--")) {
            error = "unknown option or missing value: " + args[i];
            return false;
        } else {
            parsed.positional.push_back(arg);
        }
    }
    // Replay keeps an empty db, which RunCommand reads as "use the recorded profile" and which
    // makes it refuse a NAME.
    if (parsed.db.empty() && parsed.command != "replay")
        parsed.db = DefaultSiteDatabase();
    return true;
}

// Reads every profile (no name filter) and prints one name per line, converted from GB18030.
int List(const Arguments& a, std::ostream& out, std::ostream& err) {
    std::vector<SiteProfile> profiles;
    std::string error;
    if (!ReadProfiles(a.db, std::nullopt, profiles, error)) {
        err << "veltrane-sites: " << a.db << ": " << error << "\n";
        return kExitBadInput;
    }
    for (const SiteProfile& profile : profiles)
        out << Gb18030ToUtf8(profile.siteName) << "\n";
    return kExitOk;
}

// A single positional filters by name; the JSON is printed even when the filter matched nothing,
// and that case then returns kExitNothingFound.
int Export(const Arguments& a, std::ostream& out, std::ostream& err) {
    std::optional<Text> name;
    if (a.positional.size() == 1)
        name = Utf8ToGb18030(a.positional[0]);
    std::vector<SiteProfile> profiles;
    std::string error;
    if (!ReadProfiles(a.db, name, profiles, error)) {
        err << "veltrane-sites: " << a.db << ": " << error << "\n";
        return kExitBadInput;
    }
    out << ProfilesToJson(profiles).toStdString();
    if (name && profiles.empty()) {
        err << "veltrane-sites: no profile named " << a.positional[0] << "\n";
        return kExitNothingFound;
    }
    return kExitOk;
}

// Checks the size before reading, and the read is also capped at the same limit. The database's
// directory is created before writing, and profiles whose concurrency exceeds the ceiling are
// listed after the import succeeds.
int Import(const Arguments& a, std::ostream& out, std::ostream& err) {
    const QString path = QString::fromStdString(a.positional[0]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "veltrane-sites: " << a.positional[0] << ": " << file.errorString().toStdString()
            << "\n";
        return kExitBadInput;
    }
    if (file.size() > kMaxImportBytes) {
        err << "veltrane-sites: " << a.positional[0] << ": file too large\n";
        return kExitBadInput;
    }
    std::vector<SiteProfile> profiles;
    std::string error;
    if (!ProfilesFromJson(file.read(kMaxImportBytes), profiles, error)) {
        err << "veltrane-sites: " << a.positional[0] << ": " << error << "; nothing imported\n";
        return kExitBadInput;
    }
    // The result of mkpath is not checked; a directory that cannot be made surfaces as the
    // WriteProfiles error.
    QDir().mkpath(QFileInfo(QString::fromStdString(a.db)).absolutePath());
    if (!WriteProfiles(a.db, profiles, error)) {
        err << "veltrane-sites: " << a.db << ": " << error << "; nothing imported\n";
        return kExitBadInput;
    }
    out << "imported " << profiles.size() << " profile" << (profiles.size() == 1 ? "" : "s")
        << " into " << a.db << "\n";
    for (const SiteProfile& profile : profiles)
        if (const std::optional<long> asked = ConcurrencyPastCeiling(profile))
            out << Gb18030ToUtf8(profile.siteName) << ": 最大并发 " << *asked << " is held to "
                << kMaxConcurrentRequestsPerSite << " requests at once\n";
    return kExitOk;
}

// Needs at least two positionals (name, keyword); Record reads a third as its directory.
CheckRequest CheckOf(const Arguments& a) {
    CheckRequest request;
    request.dbFile = a.db;
    request.siteName = Utf8ToGb18030(a.positional[0]);
    request.keyword = Utf8ToGb18030(a.positional[1]);
    request.book = a.book;
    request.chapter = a.chapter;
    request.json = a.json;
    return request;
}

// What the reader's browser window earned at guarded sites is sent by the checks too, so a check
// sees a site as the reader does. A refused cookie file is named and left as it is.
void LoadSiteLogins(const std::string& siteDatabase, std::ostream& err) {
    // Logins are kept beside the site database, in the directory that holds it.
    SiteLogins logins(QFileInfo(QString::fromStdString(siteDatabase)).absolutePath().toStdString());
    if (const Outcome loaded = logins.Load(); !loaded.Ok())
        err << "veltrane-sites: " << loaded.Detail() << "\n";
}

// One --timeout value sets both the per-request timeout and the overall deadline; logins are
// loaded first so the check sends them.
int Check(const Arguments& a, std::ostream& out, std::ostream& err) {
    LoadSiteLogins(a.db, err);
    if (a.timeout) {
        SetHttpTimeout(std::chrono::seconds(*a.timeout));
        SetHttpDeadline(std::chrono::seconds(*a.timeout));
    }
    return RunCheck(CheckOf(a), out, err);
}

// The keyword is optional here, and --timeout becomes the time allowed for each site rather than a
// per-request setting.
int CheckAll(const Arguments& a, std::ostream& out, std::ostream& err) {
    CheckAllRequest request;
    request.dbFile = a.db;
    if (a.positional.size() == 1)
        request.keyword = Utf8ToGb18030(a.positional[0]);
    request.json = a.json;
    if (a.timeout)
        request.siteTime = std::chrono::seconds(*a.timeout);
    request.program = QCoreApplication::applicationFilePath();
    return RunCheckAll(request, out, err);
}

int Record(const Arguments& a, std::ostream& out, std::ostream& err) {
    return RunRecord({CheckOf(a), a.positional[2], a.force}, out, err);
}

int Replay(const Arguments& a, std::ostream& out, std::ostream& err) {
    // name starts empty and is set only when a profile NAME follows DIR.
    ReplayRequest request{a.positional[0], a.db, std::nullopt, a.live};
    if (a.positional.size() == 2)
        request.name = a.positional[1];
    return RunReplay(request, out, err);
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Arguments a;
    std::string error;
    if (!Parse(args, a, error)) {
        err << "veltrane-sites: " << error << "\n" << kUsage;
        return kExitBadInput;
    }
    const std::size_t n = a.positional.size();
    if (a.command == "list" && n == 0)
        return List(a, out, err);
    if (a.command == "export" && n <= 1)
        return Export(a, out, err);
    if (a.command == "import" && n == 1)
        return Import(a, out, err);
    // --all accepts at most one keyword and only the default book and chapter; other combinations
    // fall to the bad-usage message.
    if (a.command == "check" && a.all && n <= 1 && a.book == 1 && a.chapter == 0)
        return CheckAll(a, out, err);
    if (a.command == "check" && !a.all && n == 2)
        return Check(a, out, err);
    if (a.command == "record" && n == 3)
        return Record(a, out, err);
    // A profile NAME is looked up in the --db given, never in the default sk.mdb.
    if (a.command == "replay" && (n == 1 || (n == 2 && !a.db.empty())))
        return Replay(a, out, err);
    // Separates a misused known command from an unknown one, so the message says which.
    const bool known = a.command == "list" || a.command == "export" || a.command == "import" ||
                       a.command == "check" || a.command == "record" || a.command == "replay";
    err << "veltrane-sites: " << (known ? "bad usage of " : "unknown command ") << a.command << "\n"
        << kUsage;
    return kExitBadInput;
}

} // namespace

// Names, titles and pages from sites reach the terminal only with their controls escaped.
int RunSitesTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Every handler writes through these wrappers, never to the raw streams.
    ControlEscapingStream safeOut(out), safeErr(err);
    return RunCommand(args, safeOut, safeErr);
}

} // namespace veltrane::sites
