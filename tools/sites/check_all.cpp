/*
 * Runs the check of every site profile. Profiles with no keyword are settled as not checked, and
 * profiles that fail their configuration test are settled as failed, without any request; the rest
 * are queued. RunQueued starts one child process of this program per queued site, at most
 * kSitesAtOnce at once, each owned by a SiteRun that holds its QProcess, its deadline timer and
 * its result. A finished run writes its result into the shared results vector at its profile's
 * index and starts the next. Once all are done, every result gets the same timestamp, is kept in
 * the health log and is printed as lines plus a total, or as one JSON document.
 */
#include "check_all.h"

#include "profile_store.h"
#include "reading/health/process_group.h"
#include "reading/health/site_failure.h"
#include "reading/health/site_health_log.h"
#include "reading/site/site_profile.h"
#include "text/codepage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <deque>
#include <map>
#include <memory>

namespace veltrane::sites {
namespace {

// Used only by SiteCheckTime: with a 2000 ms interval and the default 15 s site time, a check gets
// 15000 + 3 × 2000 = 21000 ms.
constexpr int kPagesPerCheck = 3;
// A check's own requests give up this much before its time is up, so that it still reports the
// step it was at; the process is ended only when it does not.
constexpr std::chrono::seconds kReportMargin{3};
// What is kept of a check process's standard error, for a result it could not give.
constexpr qsizetype kErrorBytes = 500;

// Text holds GB18030 bytes; the printed lines and error messages are UTF-8.
std::string Utf8(const Text& t) {
    return Gb18030ToUtf8(t);
}

// Leaves elapsed and checkedAt at their defaults; Finish sets elapsed for a run's result, and
// RunCheckAll sets checkedAt for all results.
SiteHealth Failed(const Text& site, SiteFailureClass failureClass, std::string step,
                  std::string evidence) {
    SiteHealth health;
    health.siteName = site;
    health.state = SiteHealthState::Failed;
    health.failure = {failureClass, std::move(step), std::move(evidence)};
    return health;
}

// The site's result from the JSON document its check printed.
SiteHealth FromCheckDocument(const Text& site, const QByteArray& json, const QByteArray& error) {
    // A document that does not parse, is not an object, or has no "health" object all end up as an
    // empty object here, because Qt gives empty values instead of failing.
    const QJsonObject health = QJsonDocument::fromJson(json).object().value("health").toObject();
    // No usable result came on standard output, for example when the child was ended or printed no
    // JSON. It is filed as ConfigError at step "profile", with the start of its standard error,
    // folded onto one line, as evidence.
    if (health.isEmpty())
        return Failed(site, SiteFailureClass::ConfigError, "profile",
                      "the check gave no result: " +
                          QString::fromUtf8(error.left(kErrorBytes)).simplified().toStdString());
    if (health.value("passed").toBool()) {
        SiteHealth passed;
        passed.siteName = site;
        passed.state = SiteHealthState::Passed;
        return passed;
    }
    // An unknown or missing class name gives nullopt and falls back to LayoutChanged; a missing
    // step or evidence becomes an empty string.
    const std::optional<SiteFailureClass> failureClass =
        SiteFailureClassNamed(health.value("class").toString().toStdString());
    return Failed(site, failureClass.value_or(SiteFailureClass::LayoutChanged),
                  health.value("step").toString().toStdString(),
                  health.value("evidence").toString().toStdString());
}

// One site's check process, from its start to its result.
class SiteRun {
public:
    // Sets up the timer, the clock and the signal handlers before the process is started, so no
    // signal of the child can arrive before its handler exists.
    SiteRun(const CheckAllRequest& request, const SiteProfile& profile, const Text& keyword,
            std::function<void()> done)
        : site_(profile.siteName), done_(std::move(done)) {
        // The deadline for the whole process, pace included; it is also the number reported when
        // the run times out.
        const std::chrono::milliseconds time =
            SiteCheckTime(request.siteTime, SitePaceOf(profile).interval);
        // The child's own request timeout: with the default 15 s it is 12 s, passed as
        // --timeout=12. The floor of 1 s keeps a site time of 4 s or less from giving zero or a
        // negative value.
        const auto requestTime = std::max<std::chrono::milliseconds>(
            std::chrono::seconds(1), request.siteTime - kReportMargin);
        process_.setProgram(request.program);
        // Every value is attached to its option or comes after `--`: a site's name or keyword
        // that begins with dashes is read as a name, never as an option.
        process_.setArguments(
            {"check", "--db=" + QString::fromStdString(request.dbFile), "--json",
             "--timeout=" +
                 QString::number(
                     std::chrono::duration_cast<std::chrono::seconds>(requestTime).count()),
             "--", TextToQString(profile.siteName), TextToQString(keyword)});
        // Its own process group lets EndProcessGroup end the child and anything it started in one
        // step.
        StartInOwnProcessGroup(process_);
        QObject::connect(&process_, &QProcess::started, [this] { leader_ = process_.processId(); });
        // finished and errorOccurred can both lead here; the finished_ guard in Finish makes any
        // second call do nothing.
        QObject::connect(&process_, &QProcess::finished, [this] { Finish(); });
        // Only FailedToStart is handled, because after it Qt emits no finished signal; other
        // errors are left to the finished signal.
        QObject::connect(&process_, &QProcess::errorOccurred, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                Finish();
        });
        deadline_.setSingleShot(true);
        deadline_.setInterval(time);
        // Records the budget before ending the group. The finished signal that follows then calls
        // Finish, which reports the timeout instead of reading the output.
        QObject::connect(&deadline_, &QTimer::timeout, [this, time] {
            timedOut_ = time;
            EndProcessGroup(leader_);
        });
        // Started before the process, so the elapsed time includes starting the child.
        clock_.start();
        deadline_.start();
        process_.start();
    }

    [[nodiscard]] const SiteHealth& Result() const { return result_; }

private:
    void Finish() {
        if (finished_)
            return;
        finished_ = true;
        // Stopped first, so the timer cannot fire after the result has been set.
        deadline_.stop();
        // Whatever the check started and left behind ends with it.
        EndProcessGroup(leader_);
        // A timed-out run's output is not read. It is a Network failure at step "check", for
        // example "timed out: no result within 21000 ms".
        if (timedOut_)
            result_ =
                Failed(site_, SiteFailureClass::Network, "check",
                       "timed out: no result within " + std::to_string(timedOut_->count()) + " ms");
        else
            result_ = FromCheckDocument(site_, process_.readAllStandardOutput(),
                                        process_.readAllStandardError());
        result_.elapsed = std::chrono::milliseconds(clock_.elapsed());
        // Must come last: the callback leads to this SiteRun being destroyed, and RunQueued defers
        // that destruction until Finish has returned.
        done_();
    }

    Text site_;
    std::function<void()> done_;
    QProcess process_;
    qint64 leader_ = 0; // the check's process id: its process group
    QTimer deadline_;
    QElapsedTimer clock_;
    // Set only by the deadline, holding the budget that ran out; empty while the run is within its
    // time.
    std::optional<std::chrono::milliseconds> timedOut_;
    // Guards Finish against a second call from another signal.
    bool finished_ = false;
    SiteHealth result_;
};

// Runs the queued checks, at most kSitesAtOnce at a time, until all have a result.
void RunQueued(const CheckAllRequest& request,
               std::deque<std::pair<std::size_t, std::pair<SiteProfile, Text>>> queue,
               std::vector<SiteHealth>& results) {
    // A local event loop, run until startMore finds nothing running and nothing queued.
    QEventLoop loop;
    // Keyed by the site's index in results, so each result lands in profile order whatever order
    // the runs finish in.
    std::map<std::size_t, std::unique_ptr<SiteRun>> running;
    std::function<void()> startMore = [&] {
        while (static_cast<int>(running.size()) < kSitesAtOnce && !queue.empty()) {
            // Not a structured binding: clang before 16 cannot capture one in the lambdas below.
            const auto [site, work] = std::move(queue.front());
            const std::size_t index = site;
            queue.pop_front();
            // The callback runs inside the SiteRun's Finish, so it only posts the real work;
            // erasing the run right away would destroy the object whose method is still running.
            running[index] =
                std::make_unique<SiteRun>(request, work.first, work.second, [&, index] {
                    QTimer::singleShot(0, &loop, [&, index] {
                        results[index] = running[index]->Result();
                        running.erase(index);
                        // Refills the free slot, and quits the loop after the last result.
                        startMore();
                    });
                });
        }
        if (running.empty() && queue.empty())
            loop.quit();
    };
    // Posted rather than called directly: a quit issued before exec starts would be lost. With an
    // empty queue, the first call quits the loop at once.
    QTimer::singleShot(0, &loop, startMore);
    loop.exec();
}

// For example "site: verdict at search: evidence (1234 ms)"; a site that was not checked has no
// time.
std::string Line(const SiteHealth& health) {
    std::string line = Utf8(health.siteName) + ": " + Utf8(SiteHealthVerdict(health));
    if (health.state == SiteHealthState::Failed)
        line += " at " + health.failure.step + ": " + health.failure.evidence;
    if (health.state != SiteHealthState::NotChecked)
        line += " (" + std::to_string(health.elapsed.count()) + " ms)";
    return line;
}

// Passed first, then each class in its order, then the sites not checked.
std::string Total(const std::vector<SiteHealth>& results) {
    // like is a probe record: its state and then each failure class are set in turn to produce
    // each verdict's text, and the results are counted by equal verdict text. The order of the
    // counts therefore follows this probing, and verdicts with no sites are left out. For 2 passed
    // sites and 1 not checked, it gives "total: 3 sites", the passed count 2, then the not-checked
    // count 1.
    std::vector<std::pair<Text, int>> counts;
    const auto count = [&](const SiteHealth& like) {
        const Text verdict = SiteHealthVerdict(like);
        int n = 0;
        for (const SiteHealth& health : results)
            n += SiteHealthVerdict(health) == verdict;
        if (n > 0)
            counts.emplace_back(verdict, n);
    };
    SiteHealth like;
    like.state = SiteHealthState::Passed;
    count(like);
    like.state = SiteHealthState::Failed;
    for (SiteFailureClass failureClass : kSiteFailureClasses) {
        like.failure.failureClass = failureClass;
        count(like);
    }
    like.state = SiteHealthState::NotChecked;
    count(like);
    std::string total =
        "total: " + std::to_string(results.size()) + " site" + (results.size() == 1 ? "" : "s");
    for (const auto& [verdict, n] : counts)
        total += ", " + Utf8(verdict) + " " + std::to_string(n);
    return total;
}

// Class, step and evidence appear only for failed sites, and elapsedMs only for sites that ran.
QJsonObject Document(const std::vector<SiteHealth>& results) {
    QJsonArray sites;
    int passed = 0;
    for (const SiteHealth& health : results) {
        QJsonObject site{{"site", TextToQString(health.siteName)},
                         {"verdict", TextToQString(SiteHealthVerdict(health))}};
        if (health.state == SiteHealthState::Failed) {
            site["class"] = TextToQString(SiteFailureClassName(health.failure.failureClass));
            site["step"] = QString::fromStdString(health.failure.step);
            site["evidence"] = QString::fromStdString(health.failure.evidence);
        }
        if (health.state != SiteHealthState::NotChecked)
            site["elapsedMs"] = static_cast<qint64>(health.elapsed.count());
        passed += health.state == SiteHealthState::Passed;
        sites.append(site);
    }
    return QJsonObject{
        {"sites", sites}, {"total", static_cast<qint64>(results.size())}, {"passed", passed}};
}

// A failure to open or keep the log is reported on err but does not change the exit code.
void KeepResults(const std::string& dbFile, const std::vector<SiteHealth>& results,
                 std::ostream& err) {
    SiteHealthLog log;
    const std::string file = SiteHealthFileBeside(dbFile);
    if (!log.Open(file) || !log.Keep(results))
        err << "veltrane-sites: " << file << ": results not kept: " << log.LastError() << "\n";
}

} // namespace

std::chrono::milliseconds SiteCheckTime(std::chrono::seconds siteTime,
                                        std::chrono::milliseconds interval) {
    return siteTime + kPagesPerCheck * interval;
}

int RunCheckAll(const CheckAllRequest& request, std::ostream& out, std::ostream& err) {
    std::vector<SiteProfile> profiles;
    std::string error;
    // nullopt selects every profile; an unreadable database ends here with 2, before any check
    // runs.
    if (!ReadProfiles(request.dbFile, std::nullopt, profiles, error)) {
        err << "veltrane-sites: " << request.dbFile << ": " << error << "\n";
        return 2;
    }
    // Sized to the profiles up front, so every index a run writes to already exists.
    std::vector<SiteHealth> results(profiles.size());
    std::deque<std::pair<std::size_t, std::pair<SiteProfile, Text>>> queue;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const SiteProfile& profile = profiles[i];
        // A keyword from the command line replaces every profile's test book name.
        const Text keyword = request.keyword.value_or(profile.testBookName);
        results[i].siteName = profile.siteName;
        // A profile that cannot work is reported without asking its site anything.
        if (keyword.empty())
            results[i].state = SiteHealthState::NotChecked;
        else if (const std::optional<SiteFailure> config = ConfigurationFailure(profile))
            results[i] =
                Failed(profile.siteName, config->failureClass, config->step, config->evidence);
        else
            queue.push_back({i, {profile, keyword}});
    }
    // Blocks until every queued run has a result.
    RunQueued(request, std::move(queue), results);

    // One timestamp for the whole batch, so all results of one run share their checkedAt.
    const std::int64_t now = std::time(nullptr);
    for (SiteHealth& health : results)
        health.checkedAt = now;
    KeepResults(request.dbFile, results, err);
    if (request.json) {
        out << QJsonDocument(Document(results)).toJson(QJsonDocument::Indented).toStdString();
    } else {
        for (const SiteHealth& health : results)
            out << Line(health) << "\n";
        out << Total(results) << "\n";
    }
    // A not-checked or failed site gives 1. An empty profile list makes all_of true, so it gives
    // 0.
    const bool allPassed = std::all_of(results.begin(), results.end(), [](const SiteHealth& h) {
        return h.state == SiteHealthState::Passed;
    });
    return allPassed ? 0 : 1;
}

} // namespace veltrane::sites
