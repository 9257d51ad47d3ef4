#include "demo_profile.h"

#include "library/database_files.h"
#include "library/record_set_store.h"
#include "web/codepage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>

namespace veltrane::test {

namespace {

// Where the kept profile expects the demo site: its default port.
const std::string kShippedBase = "http://127.0.0.1:18086";

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

std::string DemoProfileJson(const std::string& baseUrl) {
    std::ifstream in(VELTRANE_SOURCE_DIR "/profiles/demo-site.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    if (!baseUrl.empty())
        ReplaceAll(json, kShippedBase, baseUrl);
    return json;
}

bool WriteDemoSiteDatabase(const std::string& skPath, const std::string& baseUrl) {
    const std::string json = DemoProfileJson(baseUrl);
    const QJsonObject profile = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    if (profile.isEmpty() || !EnsureSiteDatabase(skPath))
        return false;
    RecordSetStore store;
    store.Connect(skPath);
    store.Open(Gb("书库信息"), 2);
    store.AddRecord();
    for (size_t i = 0; i < kSiteProfileColumns.size(); ++i) {
        const QString field = TextToQString(kSiteProfileColumns[i]);
        const std::string value = profile.value(field).toString().toStdString();
        store.WriteText(static_cast<int>(i), Utf8ToGb18030(value));
    }
    store.Update();
    store.Open(Gb("书库信息"), 2);
    return store.RecordCount() == 1;
}

} // namespace veltrane::test
