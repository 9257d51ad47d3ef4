// Reading a recording: whatever the manifest and the files beside it hold, a recording is either
// refused with a message, or read whole; one read is written back and read again unchanged.
#include "recording.h"
#include "fuzz_input.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace veltrane {
namespace {

bool Write(const QDir& dir, const char* name, const std::string& bytes) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// The bytes, however they are held: exchanges share one copy of a body file.
std::string BodyOf(const sites::RecordedExchange& e) {
    return e.body ? *e.body : std::string();
}

bool SameExchange(const sites::RecordedExchange& a, const sites::RecordedExchange& b) {
    return a.method == b.method && a.url == b.url && a.requestBody == b.requestBody &&
           a.status == b.status && a.statusLine == b.statusLine && a.headers == b.headers &&
           BodyOf(a) == BodyOf(b) && a.bodyFile == b.bodyFile;
}

bool SameRecording(const sites::Recording& a, const sites::Recording& b) {
    if (a.site != b.site || a.keyword != b.keyword || a.book != b.book || a.chapter != b.chapter ||
        a.profileJson != b.profileJson || a.resultJson != b.resultJson ||
        a.exchanges.size() != b.exchanges.size())
        return false;
    for (size_t i = 0; i < a.exchanges.size(); ++i)
        if (!SameExchange(a.exchanges[i], b.exchanges[i]))
            return false;
    return true;
}

void Check(const std::string& manifest, const std::string& body, const std::string& profile,
           const std::string& result) {
    static QTemporaryDir source, copy;
    const QDir from(source.path()), to(copy.path());
    FUZZ_CHECK(Write(from, sites::kManifestFile, manifest) && Write(from, "00.body", body) &&
               Write(from, sites::kProfileFile, profile) &&
               Write(from, sites::kResultFile, result));

    sites::Recording recording;
    recording.site = "untouched";
    std::string error;
    if (!sites::ReadRecording(source.path(), recording, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(recording.site == "untouched" && recording.exchanges.empty());
        return;
    }
    // A recording lists its files, so writing them where a file system refuses the name fails;
    // what is written must read back as it was.
    if (!sites::WriteRecording(copy.path(), recording, error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    sites::Recording again;
    FUZZ_CHECK(sites::ReadRecording(copy.path(), again, error));
    FUZZ_CHECK(SameRecording(recording, again));
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    const auto parts = fuzz::Parts(data, size, 4);
    Check(parts[0], parts[1], parts[2], parts[3]);
    return 0;
}
