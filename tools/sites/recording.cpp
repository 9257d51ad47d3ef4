/*
 * Writes and reads a recording directory: one body file per exchange, the profile JSON, the
 * check's result JSON and a manifest describing the exchanges. RecordExchange turns a captured
 * request and answer into a RecordedExchange. WriteRecording writes the bodies first and the
 * manifest last. ReadRecording parses and checks the manifest, loads each named body once, and
 * validates the profile and result files. It fills the caller's Recording only when everything
 * reads.
 */
#include "recording.h"

#include "profile_json.h"
#include "store/safe_file.h"
#include "web/http_fetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstdio>
#include <fstream>
#include <map>

namespace veltrane::sites {
namespace {

// Profiles and results are a few hundred kilobytes at most; a manifest lists a handful of
// exchanges.
constexpr qint64 kMaxJsonBytes = 64 * 1024 * 1024;

// Wire bytes (addresses, request bodies, header lines) are kept as ISO-8859-1 text: one character
// per byte, so every byte survives, and the usual ASCII reads as itself.
QString WireText(const std::string& bytes) {
    // fromLatin1 maps byte b to U+00b, so WireBytes can turn the text back into the same bytes.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Characters above U+00FF are refused, because toLatin1 could not turn them back into a single
// byte each.
bool WireBytes(const QJsonValue& value, std::string& bytes) {
    if (!value.isString())
        return false;
    const QString text = value.toString();
    for (const QChar c : text)
        if (c.unicode() > 0xff)
            return false;
    bytes = text.toLatin1().toStdString();
    return true;
}

bool HasLineBreak(const std::string& line) {
    return line.find_first_of("\r\n") != std::string::npos;
}

// Splits on LF, drops one trailing CR from each line and skips empty lines. "HTTP/1.1 200 OK\r\nA:
// b\r\n\r\n" gives two lines, "HTTP/1.1 200 OK" and "A: b".
std::vector<std::string> Lines(const std::string& block) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string::npos)
            end = block.size();
        std::string line = block.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The manifest is written by hand because QJsonObject sorts its keys: a person reads an exchange
// as request first, then answer.
using Fields = std::vector<std::pair<const char*, QByteArray>>;

// Four spaces per level, matching the indented layout of the rest of the manifest.
QByteArray Indent(int depth) {
    return QByteArray(4 * depth, ' ');
}

// A value v becomes [v] in compact form; chopped(1) drops the closing bracket and mid(1) drops the
// opening one. A string comes back quoted and escaped.
QByteArray Scalar(const QJsonValue& value) {
    // A one-element array is the shortest way to have Qt escape a lone value.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
}

// Items are already rendered; each goes one level deeper than the brackets, with commas after all
// but the last.
QByteArray List(const std::vector<QByteArray>& items, int depth) {
    if (items.empty())
        return "[]";
    QByteArray out = "[\n";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += Indent(depth + 1) + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    return out + Indent(depth) + "]";
}

// Keys keep the order given in `fields`, unlike QJsonObject.
QByteArray Object(const Fields& fields, int depth) {
    QByteArray out = "{\n";
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += Indent(depth + 1) + Scalar(QString::fromUtf8(fields[i].first)) + ": " +
               fields[i].second + (i + 1 < fields.size() ? ",\n" : "\n");
    return out + Indent(depth) + "}";
}

// Fields come in the order method, url, requestBody (left out when empty), status, statusLine,
// headers, body. The body field names the body file, not the bytes.
QByteArray ExchangeToJson(const RecordedExchange& exchange, int depth) {
    std::vector<QByteArray> headers;
    for (const std::string& line : exchange.headers)
        headers.push_back(Scalar(WireText(line)));
    Fields fields{{"method", Scalar(WireText(exchange.method))},
                  {"url", Scalar(WireText(exchange.url))}};
    if (!exchange.requestBody.empty())
        fields.emplace_back("requestBody", Scalar(WireText(exchange.requestBody)));
    fields.emplace_back("status", QByteArray::number(static_cast<qint64>(exchange.status)));
    fields.emplace_back("statusLine", Scalar(WireText(exchange.statusLine)));
    fields.emplace_back("headers", List(headers, depth + 1));
    fields.emplace_back("body", Scalar(QString::fromStdString(exchange.bodyFile)));
    return Object(fields, depth);
}

// The exchange objects sit at depth 2 because they are items of a list at depth 1. The file ends
// with a newline.
QByteArray ManifestJson(const Recording& recording) {
    std::vector<QByteArray> exchanges;
    for (const RecordedExchange& exchange : recording.exchanges)
        exchanges.push_back(ExchangeToJson(exchange, 2));
    return Object({{"format", QByteArray::number(kRecordingFormat)},
                   {"site", Scalar(QString::fromStdString(recording.site))},
                   {"keyword", Scalar(QString::fromStdString(recording.keyword))},
                   {"book", QByteArray::number(recording.book)},
                   {"chapter", QByteArray::number(recording.chapter)},
                   {"exchanges", List(exchanges, 1)}},
                  0) +
           "\n";
}

// The whole file is replaced through ReplaceFileWhole; on failure `error` gets the path and the
// reason.
bool WriteFile(const QString& path, const QByteArray& bytes, std::string& error) {
    const FileWriteResult written =
        ReplaceFileWhole(QFile::encodeName(path).toStdString(),
                         std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (written.Written())
        return true;
    error = path.toStdString() + ": " + FileWriteProblem(written);
    return false;
}

// The size is checked after opening, so a missing file, a file that cannot be opened and a file
// too large each give their own message.
bool ReadFile(const QString& path, qint64 limit, QByteArray& bytes, std::string& error) {
    QFile file(path);
    if (!file.exists()) {
        error = path.toStdString() + " is missing";
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    if (file.size() > limit) {
        error = path.toStdString() + " is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    bytes = file.readAll();
    return true;
}

// Each body file is read once, whatever number of exchanges name it.
using BodyFiles = std::map<QString, std::shared_ptr<const std::string>>;

// Read straight into the bytes kept, at their final size: a body may be as large as the cap.
bool ReadBody(const QString& path, std::shared_ptr<const std::string>& body, std::string& error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        error = path.toStdString() + " is missing";
        return false;
    }
    // The size is checked before allocating, so a file over kMaxBodyBytes is refused without being
    // read.
    if (info.size() > static_cast<qint64>(kMaxBodyBytes)) {
        error = path.toStdString() + " is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        return false;
    }
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::string bytes(static_cast<std::size_t>(info.size()), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short read fails rather than keeping a body padded with zero bytes.
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        error = path.toStdString() + " cannot be read";
        return false;
    }
    body = std::make_shared<const std::string>(std::move(bytes));
    return true;
}

// A name inside the recording's directory itself: a manifest cannot make replay read elsewhere.
bool PlainFileName(const QString& name) {
    // Rejects the empty name, "." and "..", either path separator and a NUL character.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\') && !name.contains(QChar(0));
}

// On success `exchange` holds the fields and shares the body bytes with every other exchange
// naming the same file in `bodies`.
bool ReadExchange(const QJsonValue& value, const QDir& dir, BodyFiles& bodies,
                  RecordedExchange& exchange, std::string& error) {
    // toObject yields an empty object for a non-object, so these lookups are harmless before the
    // isObject check below.
    const QJsonObject object = value.toObject();
    const QJsonValue status = object.value("status");
    const QJsonValue body = object.value("body");
    const QJsonValue headers = object.value("headers");
    if (!value.isObject() || !WireBytes(object.value("method"), exchange.method) ||
        exchange.method.empty()) {
        error = "\"method\" is missing or not a text";
        return false;
    }
    // Only absolute http and https addresses are accepted.
    if (!WireBytes(object.value("url"), exchange.url) ||
        !(exchange.url.starts_with("http://") || exchange.url.starts_with("https://"))) {
        error = "\"url\" is not an http or https address";
        return false;
    }
    if (object.contains("requestBody") &&
        !WireBytes(object.value("requestBody"), exchange.requestBody)) {
        error = "\"requestBody\" is not a text of bytes (characters up to U+00FF)";
        return false;
    }
    if (!status.isDouble() || status.toDouble() != status.toInt() || status.toInt() < 0 ||
        status.toInt() > 999) {
        error = "\"status\" is not a number from 0 to 999";
        return false;
    }
    exchange.status = status.toInt();
    if (!WireBytes(object.value("statusLine"), exchange.statusLine) || !headers.isArray()) {
        error = "\"statusLine\" or \"headers\" is missing or not text";
        return false;
    }
    // Replay sends these lines as they stand: a CR or LF in one would end it early and let the
    // rest pass for further header lines, or for a body.
    if (HasLineBreak(exchange.statusLine)) {
        error = "\"statusLine\" holds a CR or LF";
        return false;
    }
    for (const QJsonValue line : headers.toArray()) {
        std::string bytes;
        if (!WireBytes(line, bytes)) {
            error = "a header line is not a text of bytes (characters up to U+00FF)";
            return false;
        }
        if (HasLineBreak(bytes)) {
            error =
                "header line " + std::to_string(exchange.headers.size() + 1) + " holds a CR or LF";
            return false;
        }
        exchange.headers.push_back(std::move(bytes));
    }
    // The name is checked before any path is built from it.
    if (!body.isString() || !PlainFileName(body.toString())) {
        error = "\"body\" does not name a file in the recording's directory";
        return false;
    }
    // Bodies are files of their own: the manifest is rewritten whenever the recording is, so a
    // body kept in it would not come back as it was read, and the profile and result are no
    // answers.
    for (const char* own : {kManifestFile, kProfileFile, kResultFile}) {
        if (body.toString() == QLatin1String(own)) {
            error = std::string("\"body\" names ") + own + ", one of the recording's own files";
            return false;
        }
    }
    exchange.bodyFile = body.toString().toStdString();
    // operator[] makes an empty entry the first time a name is seen, so ReadBody runs only for
    // that first exchange.
    std::shared_ptr<const std::string>& bytes = bodies[body.toString()];
    if (!bytes && !ReadBody(dir.filePath(body.toString()), bytes, error)) {
        error = "its body file " + error;
        return false;
    }
    exchange.body = bytes;
    return true;
}

// Checks the manifest as a whole: its size, its JSON, its format version and the top-level fields,
// and then each exchange. Its error names the file and, for an exchange, its 1-based position.
bool ReadManifest(const QDir& dir, Recording& recording, std::string& error) {
    const QString path = dir.filePath(kManifestFile);
    QByteArray bytes;
    if (!ReadFile(path, kMaxJsonBytes, bytes, error))
        return false;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    const std::string where = path.toStdString();
    // The parse offset in the message points at where a truncated file stops.
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error =
            where + " is not a whole manifest (" +
            (parse.error != QJsonParseError::NoError
                 ? parse.errorString().toStdString() + " at byte " + std::to_string(parse.offset)
                 : std::string("not a JSON object")) +
            "): is it truncated?";
        return false;
    }
    const QJsonObject manifest = document.object();
    const QJsonValue format = manifest.value("format");
    // A format above kRecordingFormat is refused separately below, with a message asking for a
    // newer veltrane-sites.
    if (!format.isDouble() || format.toInt() < 1) {
        error = where + " has no format version";
        return false;
    }
    if (format.toInt() > kRecordingFormat) {
        error = where + " was written in recording format " + std::to_string(format.toInt()) +
                ", newer than this veltrane-sites reads (" + std::to_string(kRecordingFormat) +
                "); use a newer veltrane-sites";
        return false;
    }
    const QJsonValue site = manifest.value("site"), keyword = manifest.value("keyword");
    const QJsonValue book = manifest.value("book"), chapter = manifest.value("chapter");
    // `book` must be at least 1 and `chapter` at least 0. `site` must be non-empty text, while
    // `keyword` may be empty.
    if (!site.isString() || site.toString().isEmpty() || !keyword.isString() || !book.isDouble() ||
        book.toInt() < 1 || !chapter.isDouble() || chapter.toInt() < 0 ||
        !manifest.value("exchanges").isArray()) {
        error = where + ": \"site\", \"keyword\", \"book\", \"chapter\" or \"exchanges\" is "
                        "missing or invalid";
        return false;
    }
    recording.site = site.toString().toStdString();
    recording.keyword = keyword.toString().toStdString();
    recording.book = book.toInt();
    recording.chapter = chapter.toInt();
    const QJsonArray exchanges = manifest.value("exchanges").toArray();
    BodyFiles bodies;
    for (qsizetype i = 0; i < exchanges.size(); ++i) {
        RecordedExchange exchange;
        if (!ReadExchange(exchanges[i], dir, bodies, exchange, error)) {
            error = where + ": exchange " + std::to_string(i + 1) + ": " + error;
            return false;
        }
        recording.exchanges.push_back(std::move(exchange));
    }
    return true;
}

// The profile file must pass ProfilesFromJson in full; the parsed profiles are dropped and only
// the raw bytes are kept in `recording`. The result only has to parse as one JSON object.
bool ReadProfileAndResult(const QDir& dir, Recording& recording, std::string& error) {
    const QString profilePath = dir.filePath(kProfileFile);
    if (!ReadFile(profilePath, kMaxJsonBytes, recording.profileJson, error))
        return false;
    std::vector<SiteProfile> profiles;
    if (!ProfilesFromJson(recording.profileJson, profiles, error)) {
        error = profilePath.toStdString() + ": " + error;
        return false;
    }
    const QString resultPath = dir.filePath(kResultFile);
    if (!ReadFile(resultPath, kMaxJsonBytes, recording.resultJson, error))
        return false;
    if (!QJsonDocument::fromJson(recording.resultJson).isObject()) {
        error = resultPath.toStdString() + " is not a whole JSON object: is it truncated?";
        return false;
    }
    return true;
}

} // namespace

// `index` is the exchange's 1-based position and gives its body file name.
RecordedExchange RecordExchange(const HttpExchangeRequest& request,
                                const HttpExchangeAnswer& answer, int index) {
    RecordedExchange exchange;
    exchange.method = request.verb;
    exchange.url = request.url;
    // A request body is kept only for verbs other than GET.
    if (request.verb != "GET")
        exchange.requestBody = request.body;
    exchange.status = answer.status;
    std::vector<std::string> lines = Lines(answer.headerBlock);
    // The first header line becomes the status line only when it starts with "HTTP/"; otherwise
    // every line is kept as a header.
    if (!lines.empty() && lines.front().starts_with("HTTP/")) {
        exchange.statusLine = lines.front();
        lines.erase(lines.begin());
    }
    exchange.headers = std::move(lines);
    exchange.body = std::make_shared<const std::string>(answer.body);
    char name[32];
    // At least two digits: index 3 gives "03.body" and 123 gives "123.body".
    std::snprintf(name, sizeof name, "%02d.body", index);
    exchange.bodyFile = name;
    return exchange;
}

// Writes into `dir` as it stands. The manifest goes last, so a manifest on disk is only written
// once every file it names has been written.
bool WriteRecording(const QString& dir, const Recording& recording, std::string& error) {
    const QDir target(dir);
    for (const RecordedExchange& exchange : recording.exchanges) {
        if (!WriteFile(target.filePath(QString::fromStdString(exchange.bodyFile)),
                       QByteArray::fromRawData(exchange.body->data(),
                                               static_cast<qsizetype>(exchange.body->size())),
                       error))
            return false;
    }
    return WriteFile(target.filePath(kProfileFile), recording.profileJson, error) &&
           WriteFile(target.filePath(kResultFile), recording.resultJson, error) &&
           WriteFile(target.filePath(kManifestFile), ManifestJson(recording), error);
}

// Reads into a local Recording and moves it out only when the manifest, profile and result all
// read, so `recording` is untouched on failure.
bool ReadRecording(const QString& dir, Recording& recording, std::string& error) {
    const QDir source(dir);
    Recording read;
    if (!ReadManifest(source, read, error) || !ReadProfileAndResult(source, read, error))
        return false;
    recording = std::move(read);
    return true;
}

// The manifest comes first; Commit rotates it to the end so that it is moved into place last.
// Bodies follow in exchange order.
std::vector<QString> RecordingFiles(const Recording& recording) {
    std::vector<QString> files{kManifestFile, kProfileFile, kResultFile};
    for (const RecordedExchange& exchange : recording.exchanges)
        files.push_back(QString::fromStdString(exchange.bodyFile));
    return files;
}

} // namespace veltrane::sites
