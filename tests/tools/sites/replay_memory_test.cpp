// A recording whose exchanges all name one large body file: replay reads the file once, keeps it
// once, and serves it to every request without a copy, so its memory stays under twice the body
// whatever the number of exchanges.

#include "profile_json.h"
#include "reading/reading_fixture.h"
#include "recording.h"
#include "replay_server.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <curl/curl.h>

#include <fstream>

namespace veltrane {
namespace {

constexpr std::size_t kBody = 16u << 20;
constexpr int kExchanges = 12;
// The program's own code, libraries and a socket's buffers beside the body.
constexpr std::size_t kSlack = 8u << 20;

void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A recording of `kExchanges` pages that all name big.body.
void WriteRecording(const test::TempDir& dir) {
    {
        std::ofstream body(dir.File("big.body"), std::ios::binary);
        const std::string block(1u << 20, 'x');
        for (std::size_t written = 0; written < kBody; written += block.size())
            body << block;
    }
    QJsonArray exchanges;
    for (int i = 0; i < kExchanges; ++i)
        exchanges.append(QJsonObject{{"method", "GET"},
                                     {"url", QString("http://site.example/p%1").arg(i)},
                                     {"status", 200},
                                     {"statusLine", "HTTP/1.1 200 OK"},
                                     {"headers", QJsonArray{"Content-Type: text/plain"}},
                                     {"body", "big.body"}});
    const QJsonObject manifest{{"format", 1}, {"site", "站"}, {"keyword", "书"},
                               {"book", 1},   {"chapter", 0}, {"exchanges", exchanges}};
    Write(dir.File("recording.json"), QJsonDocument(manifest).toJson().toStdString());
    Write(
        dir.File("profile.json"),
        sites::ProfilesToJson({test::TestProfile(Gb("站"), "http://site.example")}).toStdString());
    Write(dir.File("result.json"), "{}");
}

std::size_t CountBytes(char*, std::size_t size, std::size_t count, void* user) {
    *static_cast<std::size_t*>(user) += size * count;
    return size * count;
}

// The body's length as a client receives it, keeping none of it.
std::size_t ReceivedBytes(const std::string& url) {
    std::size_t received = 0;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CountBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return received;
}

TEST(ReplayMemoryTest, OneBodyNamedByManyExchangesIsHeldOnceAndServedWithoutCopies) {
    if (test::UnderAddressSanitizer())
        GTEST_SKIP() << "the sanitizer's own memory swamps the figure";
    const test::TempDir dir;
    WriteRecording(dir);
    ASSERT_TRUE(test::ResetPeakMemory());
    const std::size_t before = test::MemoryFigure("VmRSS");
    {
        sites::Recording recording;
        std::string error;
        ASSERT_TRUE(
            sites::ReadRecording(QString::fromStdString(dir.Path().string()), recording, error))
            << error;
        ASSERT_EQ(recording.exchanges.size(), static_cast<std::size_t>(kExchanges));
        sites::ReplayServer server(recording.exchanges);
        for (int i = 0; i < kExchanges; ++i)
            EXPECT_EQ(ReceivedBytes("http://127.0.0.1:" + std::to_string(server.Port()) + "/p" +
                                    std::to_string(i)),
                      kBody)
                << i;
        EXPECT_EQ(server.Served(), kExchanges);
    }
    const std::size_t peak = test::MemoryFigure("VmHWM");
    EXPECT_LT(peak - before, 2 * kBody + kSlack)
        << (peak - before) / (1u << 20) << " MiB for a body of " << kBody / (1u << 20) << " MiB";
}

} // namespace
} // namespace veltrane
