/*
 * Runs the replay command in one of three ways: one recording, each recording found in a
 * directory's subdirectories, or one recording against the live site. For the first two, Replay
 * reads the recording and picks the profile database. It then serves the recorded exchanges on a
 * loopback port while the check runs with every connection routed there, and compares the check's
 * JSON result with the recorded one. ReplayOne and ReplayAll print that outcome at two levels of
 * detail. ReplayLive runs the same check with no server and compares each step's shape instead.
 */
#include "replay_command.h"

#include "profile_check.h"
#include "profile_json.h"
#include "profile_store.h"
#include "recording.h"
#include "replay_compare.h"
#include "replay_live.h"
#include "replay_server.h"
#include "text/codepage.h"
#include "web/connection_route.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace veltrane::sites {
namespace {

// The command's exit codes; a check that itself returns kExitBadInput is taken as bad input of the
// replay too.
constexpr int kExitSame = 0;
constexpr int kExitDifferent = 1;
constexpr int kExitBadInput = 2;

// Every connection goes to the replay server while it lives.
class LoopbackRoute {
public:
    // The route is set in the constructor and cleared with nullopt in the destructor, so it lasts
    // exactly as long as the object; copying is deleted so that a second destructor cannot clear
    // it early.
    explicit LoopbackRoute(unsigned short port) { RouteConnectionsToLoopback(port); }
    ~LoopbackRoute() { RouteConnectionsToLoopback(std::nullopt); }
    LoopbackRoute(const LoopbackRoute&) = delete;
    LoopbackRoute& operator=(const LoopbackRoute&) = delete;
};

// The outcome of replaying one recording. code starts as bad input, so each early return from
// Replay reports bad input with only error filled in.
struct Replayed {
    int code = kExitBadInput;
    std::string error; // why the recording could not be replayed
    Recording recording;
    std::vector<StepComparison> steps;
    std::vector<std::string> unrecorded;
    double seconds = 0;

    // Counts the compared steps that match, leaving out the outcome entry; each bool adds 0 or 1.
    [[nodiscard]] int StepsSame() const {
        int same = 0;
        for (const StepComparison& step : steps)
            same += step.step != "outcome" && step.differences.empty();
        return same;
    }
    // CompareCheckResults always puts the outcome entry last, so the size less one is the number
    // of real steps: four steps plus outcome gives 4.
    [[nodiscard]] int StepCount() const { return static_cast<int>(steps.size()) - 1; }
};

// The sk.mdb to check with, and the profile's name in it: the recorded profile in a file of its
// own, or the one the user names in theirs.
bool ChooseProfile(const ReplayRequest& request, const Recording& recording,
                   const QTemporaryDir& temp, std::string& db, std::string& name,
                   std::string& error) {
    // A name the user gives wins; otherwise the recorded site's name is looked up.
    name = request.name.value_or(recording.site);
    std::vector<SiteProfile> profiles;
    // With no database given, the recorded profile JSON is written into sk.mdb inside the
    // temporary directory. db then names a file in temp, so the caller must keep temp alive until
    // the check has run.
    if (request.db.empty()) {
        db = QDir(temp.path()).filePath("sk.mdb").toStdString();
        if (!temp.isValid() || !ProfilesFromJson(recording.profileJson, profiles, error) ||
            !WriteProfiles(db, profiles, error)) {
            error = "cannot make a profile database for the recorded profile: " + error;
            return false;
        }
        return true;
    }
    db = request.db;
    // The lookup takes the name in GB18030, so the UTF-8 name is converted first.
    if (!ReadProfiles(db, Utf8ToGb18030(name), profiles, error)) {
        error = db + ": " + error;
        return false;
    }
    // A successful read may still find no profile of that name; that is bad input too.
    if (profiles.empty()) {
        error = "no profile named " + name + " in " + db;
        return false;
    }
    return true;
}

// Bad input covers an unreadable recording, a profile that cannot be chosen, and a check that
// reports bad input itself; only past those does it compare.
Replayed Replay(const ReplayRequest& request, const QString& dir) {
    Replayed replayed;
    QElapsedTimer clock;
    clock.start();
    if (!ReadRecording(dir, replayed.recording, replayed.error))
        return replayed;
    const Recording& recording = replayed.recording;
    QTemporaryDir temp;
    CheckRequest check;
    std::string name;
    if (!ChooseProfile(request, recording, temp, check.dbFile, name, replayed.error))
        return replayed;
    // The check takes its texts in GB18030, while the recording keeps them in UTF-8.
    check.siteName = Utf8ToGb18030(name);
    check.keyword = Utf8ToGb18030(recording.keyword);
    check.book = recording.book;
    check.chapter = recording.chapter;
    check.json = true;

    std::ostringstream result, messages;
    int checked;
    {
        // The server must exist before the route can name its port. The block ends the route
        // before the server goes, and Unrecorded is read while the server still lives.
        ReplayServer server(recording.exchanges);
        LoopbackRoute route(server.Port());
        checked = RunCheck(check, result, messages);
        replayed.unrecorded = server.Unrecorded();
    }
    // Any other return is taken as a result to compare, whether the check passed or failed.
    if (checked == kExitBadInput) {
        // The check's own message, without its program-name prefix: the report adds one.
        replayed.error = messages.str();
        if (constexpr std::string_view kPrefix = "veltrane-sites: ";
            replayed.error.starts_with(kPrefix))
            replayed.error.erase(0, kPrefix.size());
        return replayed;
    }
    // A document that does not parse gives an empty object, so its steps compare as absent fields
    // rather than stopping here.
    replayed.steps = CompareCheckResults(
        QJsonDocument::fromJson(recording.resultJson).object(),
        QJsonDocument::fromJson(QByteArray::fromStdString(result.str())).object());
    // A request the recording cannot answer fails the replay even when every step's result
    // matches.
    bool same = replayed.unrecorded.empty();
    for (const StepComparison& step : replayed.steps)
        same = same && step.differences.empty();
    replayed.code = same ? kExitSame : kExitDifferent;
    // Only a completed replay is timed; early returns leave seconds at 0.
    replayed.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    return replayed;
}

// Two decimals: 1.234 seconds prints as "1.23 s".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Every step in order when `everyStep`, otherwise only those that differ; then what was asked for
// and not recorded.
void PrintSteps(const Replayed& replayed, const std::string& indent, bool everyStep,
                std::ostream& out) {
    // The outcome entry is printed only when it differs, never as "as recorded".
    for (const StepComparison& step : replayed.steps) {
        if (step.differences.empty()) {
            if (everyStep && step.step != "outcome")
                out << indent << step.step << ": as recorded\n";
            continue;
        }
        out << indent << step.step << ": different\n";
        for (const std::string& line : step.differences)
            out << indent << "  " << line << "\n";
    }
    // A page asked for again is named once, with the number of times.
    std::vector<std::pair<std::string, int>> unrecorded;
    // A linear search keeps the first-seen order: "GET /a" asked three times prints once, with "(3
    // times)".
    for (const std::string& request : replayed.unrecorded) {
        const auto same = std::find_if(unrecorded.begin(), unrecorded.end(),
                                       [&](const auto& seen) { return seen.first == request; });
        if (same == unrecorded.end())
            unrecorded.emplace_back(request, 1);
        else
            ++same->second;
    }
    for (const auto& [request, times] : unrecorded)
        out << indent << "not recorded, answered 404: " << request
            << (times > 1 ? " (" + std::to_string(times) + " times)" : "") << "\n";
}

// Called only for a failure; when no step differs, the failure can only have come from an
// unrecorded request.
std::string FirstDifference(const Replayed& replayed) {
    for (const StepComparison& step : replayed.steps)
        if (!step.differences.empty())
            return "first difference at step " + step.step;
    return "a request was not recorded";
}

int ReplayOne(const ReplayRequest& request, std::ostream& out, std::ostream& err) {
    const Replayed replayed = Replay(request, QString::fromStdString(request.dir));
    // The error may already end in a newline, as the check's messages do, so one is added only
    // when it is missing.
    if (replayed.code == kExitBadInput) {
        err << "veltrane-sites: " << replayed.error << (replayed.error.ends_with('\n') ? "" : "\n");
        return kExitBadInput;
    }
    const Recording& recording = replayed.recording;
    out << "replay " << request.dir << ": " << recording.site << ", keyword " << recording.keyword
        << ", book " << recording.book << ", chapter " << recording.chapter << ", "
        << recording.exchanges.size() << " exchanges recorded\n";
    PrintSteps(replayed, "  ", true, out);
    const std::string steps = std::to_string(replayed.StepsSame()) + " of " +
                              std::to_string(replayed.StepCount()) + " steps as recorded";
    if (replayed.code == kExitSame)
        out << "PASS: " << steps << " (" << Seconds(replayed.seconds) << ")\n";
    else
        out << "FAIL: " << FirstDifference(replayed) << "; " << steps << " ("
            << Seconds(replayed.seconds) << ")\n";
    return replayed.code;
}

// The subdirectories of `dir` that hold a recording, by name.
QStringList RecordingsIn(const QString& dir) {
    QStringList found;
    // Only direct subdirectories count, sorted by name; a recording nested deeper is not found.
    for (const QString& entry : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo::exists(QDir(dir).filePath(entry + "/" + kManifestFile)))
            found.append(entry);
    return found;
}

// Each recording gets one summary line plus its differing steps. An unreadable one adds zero
// seconds to the total, because Replay returns before timing it.
int ReplayAll(const ReplayRequest& request, const QStringList& names, std::ostream& out) {
    int passed = 0, failed = 0, unreadable = 0;
    double seconds = 0;
    for (const QString& name : names) {
        const Replayed replayed =
            Replay(request, QDir(QString::fromStdString(request.dir)).filePath(name));
        seconds += replayed.seconds;
        out << name.toStdString() << "  ";
        if (replayed.code == kExitBadInput) {
            ++unreadable;
            out << "UNREADABLE  " << replayed.error << (replayed.error.ends_with('\n') ? "" : "\n");
            continue;
        }
        (replayed.code == kExitSame ? passed : failed) += 1;
        out << replayed.recording.site << "  " << replayed.StepsSame() << "/"
            << replayed.StepCount() << " steps  " << (replayed.code == kExitSame ? "PASS" : "FAIL")
            << "  " << Seconds(replayed.seconds) << "\n";
        PrintSteps(replayed, "    ", false, out);
    }
    out << names.size() << " recording" << (names.size() == 1 ? "" : "s") << ": " << passed
        << " passed, " << failed << " failed, " << unreadable << " unreadable (" << Seconds(seconds)
        << ")\n";
    // Any unreadable recording makes the whole run bad input, ahead of any failure.
    if (unreadable > 0)
        return kExitBadInput;
    return failed > 0 ? kExitDifferent : kExitSame;
}

// What a live site said instead of its pages, when it was down or refused the check; "" when it
// gave them.
std::string NoPages(const QJsonObject& live) {
    // Only the two health classes matched here mean the site gave no pages; any other class, or
    // none, lets the comparison go on.
    const QJsonObject health = live.value("health").toObject();
    const QString failureClass = health.value("class").toString();
    if (failureClass != QStringLiteral("网络") && failureClass != QStringLiteral("拦截"))
        return {};
    return (failureClass + " at " + health.value("step").toString() + ": " +
            health.value("evidence").toString())
        .toStdString();
}

// The same check as Replay, but with no server and no route, so its connections reach the live
// site.
int ReplayLive(const ReplayRequest& request, std::ostream& out, std::ostream& err) {
    Recording recording;
    std::string error;
    QTemporaryDir temp;
    CheckRequest check;
    std::string name;
    if (!ReadRecording(QString::fromStdString(request.dir), recording, error) ||
        !ChooseProfile(request, recording, temp, check.dbFile, name, error)) {
        err << "veltrane-sites: " << error << "\n";
        return kExitBadInput;
    }
    check.siteName = Utf8ToGb18030(name);
    check.keyword = Utf8ToGb18030(recording.keyword);
    check.book = recording.book;
    check.chapter = recording.chapter;
    check.json = true;
    std::ostringstream result, messages;
    // The check's messages go out as it wrote them, its own prefix included.
    if (RunCheck(check, result, messages) == kExitBadInput) {
        err << messages.str();
        return kExitBadInput;
    }
    const QJsonObject recorded = QJsonDocument::fromJson(recording.resultJson).object();
    const QJsonObject live =
        QJsonDocument::fromJson(QByteArray::fromStdString(result.str())).object();
    out << "replay --live " << request.dir << ": " << name << ", keyword " << recording.keyword
        << ", book " << recording.book << ", chapter " << recording.chapter << "\n";
    // Judged in order: no pages, then a step whose page lost its shape, then a newly failed step,
    // and only then same shape; the first that applies decides.
    if (const std::string refused = NoPages(live); !refused.empty()) {
        out << "FAIL: the live site gave no pages to compare: " << refused << "\n";
        return kExitDifferent;
    }
    const std::vector<StepShape> shapes = CompareStepShapes(recorded, live);
    const StepShape* changed = nullptr;
    // Every shape is printed, but the verdict names only the first one that changed.
    for (const StepShape& shape : shapes) {
        out << "  " << shape.step << ": " << shape.found << " found " << shape.recorded
            << " in the recording, ";
        if (!shape.reached)
            out << "not reached live\n";
        else
            out << shape.live << " live" << (shape.Changed() ? ": the page changed shape" : "")
                << "\n";
        if (shape.Changed() && !changed)
            changed = &shape;
    }
    if (changed) {
        out << "CHANGED: step " << changed->step << ": " << changed->found
            << " now finds nothing where it found " << changed->recorded << " in the recording\n";
        return kExitDifferent;
    }
    // A marker gone from a page still leaves a cut (from the page's start, or to its end): the
    // check names the step and the marker itself.
    const QString liveFailed = live.value("failedStep").toString();
    // A failedStep missing from a result reads as an empty string. So only a live failure at a
    // step other than the recorded one counts: with no recorded failedStep and a live "chapter",
    // the change is reported at chapter.
    if (!liveFailed.isEmpty() && liveFailed != recorded.value("failedStep").toString()) {
        out << "CHANGED: step " << liveFailed.toStdString() << ": "
            << live.value("error").toString().toStdString()
            << ", where the recording found what it looked for\n";
        return kExitDifferent;
    }
    // Contents may differ (a new chapter, another first result) while every page keeps its shape.
    int differing = 0;
    // Content differences, outcome left out, are counted only for the report; they never change
    // the exit code.
    for (const StepComparison& step : CompareCheckResults(recorded, live))
        differing += step.step != "outcome" && !step.differences.empty();
    out << "SAME SHAPE: every step finds what it found in the recording (" << differing << " step"
        << (differing == 1 ? "" : "s") << " with other contents)\n";
    return kExitSame;
}

} // namespace

int RunReplay(const ReplayRequest& request, std::ostream& out, std::ostream& err) {
    const QString dir = QString::fromStdString(request.dir);
    // --live needs a single recording itself, not a directory of them.
    if (request.live) {
        if (!QFileInfo::exists(QDir(dir).filePath(kManifestFile))) {
            err << "veltrane-sites: " << request.dir << " is not a recording; --live takes one\n";
            return kExitBadInput;
        }
        return ReplayLive(request, out, err);
    }
    // A directory holding the manifest is one recording; otherwise its subdirectories are
    // searched.
    if (QFileInfo::exists(QDir(dir).filePath(kManifestFile)))
        return ReplayOne(request, out, err);
    const QStringList names = RecordingsIn(dir);
    if (names.isEmpty()) {
        err << "veltrane-sites: " << request.dir << " holds no recording (no " << kManifestFile
            << " in it or in a directory inside it)\n";
        return kExitBadInput;
    }
    return ReplayAll(request, names, out);
}

} // namespace veltrane::sites
