#include "record_command.h"

#include "profile_json.h"
#include "profile_store.h"
#include "recording.h"
#include "text/codepage.h"
#include "web/exchange_observer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

namespace veltrane::sites {
namespace {

namespace fs = std::filesystem;

// Keeps every exchange of the fetcher while it lives.
class ExchangeLog {
public:
    ExchangeLog() {
        SetHttpExchangeObserver(
            [this](const HttpExchangeRequest& request, const HttpExchangeAnswer& answer) {
                exchanges.push_back(
                    RecordExchange(request, answer, static_cast<int>(exchanges.size()) + 1));
            });
    }
    ~ExchangeLog() { SetHttpExchangeObserver({}); }
    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;

    std::vector<RecordedExchange> exchanges;
};

// A recording goes into a new directory, an empty one, or (forced) one that holds a recording;
// never among files of something else.
bool MayRecordInto(const QString& dir, bool force, std::string& error) {
    const QFileInfo info(dir);
    if (!info.exists())
        return true;
    if (!info.isDir()) {
        error = dir.toStdString() + " is not a directory";
        return false;
    }
    if (QFileInfo::exists(QDir(dir).filePath(kManifestFile))) {
        if (force)
            return true;
        error = dir.toStdString() + " already holds a recording; give --force to replace it";
        return false;
    }
    if (!QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        error = dir.toStdString() + " is not empty and holds no recording; choose a new directory";
        return false;
    }
    return true;
}

// Moves the files written in `staging` into `dir`, the manifest last, so that an interrupted
// move leaves the old manifest naming the old files. Body files of a replaced recording that the
// new one does not use are removed.
bool Commit(const QString& staging, const QString& dir, const Recording& recording,
            std::string& error) {
    std::error_code ec;
    const fs::path target = dir.toStdString();
    Recording old;
    std::string ignored;
    const bool replacing = ReadRecording(dir, old, ignored);
    fs::create_directories(target, ec);
    std::vector<QString> files = RecordingFiles(recording);
    std::rotate(files.begin(), files.begin() + 1, files.end()); // the manifest last
    for (const QString& file : files) {
        fs::rename(fs::path(staging.toStdString()) / file.toStdString(),
                   target / file.toStdString(), ec);
        if (ec) {
            error = dir.toStdString() + ": " + ec.message();
            return false;
        }
    }
    if (replacing) {
        const std::vector<QString> kept = RecordingFiles(recording);
        const std::set<QString> keep(kept.begin(), kept.end());
        for (const QString& file : RecordingFiles(old))
            if (!keep.contains(file))
                fs::remove(target / file.toStdString(), ec);
    }
    return true;
}

// Where the files really go: a DIR that is a symlink, or lies under one, is followed, so that they
// are staged on the filesystem they end up on and can be moved in by renaming.
QString RealDirectory(const QString& dir) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(dir.toStdString(), ec);
    if (ec)
        return dir;
    const fs::path real = fs::weakly_canonical(absolute, ec);
    return ec || real.empty() ? dir : QString::fromStdString(real.string());
}

} // namespace

int RunRecord(const RecordRequest& request, std::ostream& out, std::ostream& err) {
    const QString dir = QDir::cleanPath(QString::fromStdString(request.dir));
    std::string error;
    if (!MayRecordInto(dir, request.force, error)) {
        err << "veltrane-sites: " << error << "; nothing recorded\n";
        return 2;
    }
    std::vector<SiteProfile> profiles;
    if (!ReadProfiles(request.check.dbFile, request.check.siteName, profiles, error)) {
        err << "veltrane-sites: " << request.check.dbFile << ": " << error << "\n";
        return 2;
    }
    if (profiles.empty()) {
        err << "veltrane-sites: no profile named " << Gb18030ToUtf8(request.check.siteName)
            << " in " << request.check.dbFile << "; nothing recorded\n";
        return 2;
    }

    Recording recording;
    recording.site = Gb18030ToUtf8(request.check.siteName);
    recording.keyword = Gb18030ToUtf8(request.check.keyword);
    recording.book = request.check.book;
    recording.chapter = request.check.chapter;
    recording.profileJson = ProfilesToJson(profiles);
    CheckRequest check = request.check;
    check.json = true;
    std::ostringstream result;
    int code;
    {
        ExchangeLog log;
        code = RunCheck(check, result, err);
        recording.exchanges = std::move(log.exchanges);
    }
    if (code == 2)
        return 2;
    recording.resultJson = QByteArray::fromStdString(result.str());

    const QString target = RealDirectory(dir);
    const QString parent = QFileInfo(target).absolutePath();
    QDir().mkpath(parent);
    QTemporaryDir staging(QDir(parent).filePath(".veltrane-recording-XXXXXX"));
    if (!staging.isValid() || !WriteRecording(staging.path(), recording, error) ||
        !Commit(staging.path(), target, recording, error)) {
        err << "veltrane-sites: cannot write the recording: "
            << (staging.isValid() ? error : staging.errorString().toStdString()) << "\n";
        return 2;
    }
    out << "recorded " << recording.exchanges.size() << " exchange"
        << (recording.exchanges.size() == 1 ? "" : "s") << " of " << recording.site << " into "
        << dir.toStdString() << "\n";
    if (code != 0)
        out << "the check found nothing at one step (see above); the recording keeps it so\n";
    return code;
}

} // namespace veltrane::sites
