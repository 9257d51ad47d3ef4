#pragma once
// A recording of one check of a site profile: every exchange with the site as it went over the
// wire, the profile checked, and the check's result. Kept in a directory as plain files that a
// person can read and edit: recording.json (the manifest, with the exchanges), one raw file per
// answer body, profile.json (as export writes it) and result.json (as check --json writes it).

#include "web/http_exchange.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace veltrane::sites {

// Raised whenever a change of the files would mislead an older reader of them.
inline constexpr int kRecordingFormat = 1;
inline constexpr char kManifestFile[] = "recording.json";
inline constexpr char kProfileFile[] = "profile.json";
inline constexpr char kResultFile[] = "result.json";

struct RecordedExchange {
    std::string method;               // as sent: "GET", or the profile's spelling of POST
    std::string url;                  // as sent: absolute, percent-encoded, no fragment
    std::string requestBody;          // as sent; empty for a GET
    long status = 0;                  // 0: no answer came
    std::string statusLine;           // "HTTP/1.1 200 OK"; empty when no answer came
    std::vector<std::string> headers; // "Name: value", in the order received
    // The bytes as received. Exchanges that name one body file share it: a recording may name a
    // page of many megabytes from many exchanges.
    std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
    std::string bodyFile; // the body's file in the recording directory
};

struct Recording {
    std::string site;    // the profile's name (UTF-8)
    std::string keyword; // the search keyword (UTF-8)
    int book = 1;        // 1-based search result opened
    int chapter = 0;     // 0-based chapter cut
    QByteArray profileJson;
    QByteArray resultJson;
    std::vector<RecordedExchange> exchanges;
};

// One exchange of the fetcher as the recording keeps it; its body file is numbered `index`.
[[nodiscard]] RecordedExchange RecordExchange(const HttpExchangeRequest& request,
                                              const HttpExchangeAnswer& answer, int index);

// Writes every file of the recording into `dir`, which exists, the manifest last.
[[nodiscard]] bool WriteRecording(const QString& dir, const Recording& recording,
                                  std::string& error);

// Reads a recording and checks all of it: the manifest whole and of a format this tool knows,
// every file it names present, the profile and the result readable. False, with a message naming
// the file and what is wrong, otherwise.
[[nodiscard]] bool ReadRecording(const QString& dir, Recording& recording, std::string& error);

// The names of the files a recording consists of, manifest included.
[[nodiscard]] std::vector<QString> RecordingFiles(const Recording& recording);

} // namespace veltrane::sites
