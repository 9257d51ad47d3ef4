/*
 * Builds the GB18030 chapter list that the benchmark site serves, reduces samples to median,
 * minimum and maximum, and prints each benchmark's result lines. PrintFigures, PrintTimings and
 * PrintRatio all end in the same printer, so every row has the same shape. The reference side's
 * own fetch and decode also live here: a libcurl transfer into a string and an iconv conversion.
 */
#include "bench_support.h"

#include "text/codepage.h"

#include <algorithm>
#include <cstdio>
#include <curl/curl.h>
#include <fstream>
#include <iconv.h>
#include <iterator>

namespace veltrane::bench {

std::string CataloguePage(int chapters) {
    const char* const words[] = {"风起", "云涌", "少年", "归来", "山河", "故人", "夜雨",
                                 "孤城", "剑心", "长歌", "星落", "江湖", "旧梦", "天涯"};
    const int wordCount = static_cast<int>(std::size(words));
    std::string utf8 = "<html><head><title>目录</title></head><body>\r\n<div id=\"list\"><dl>\r\n";
    // Chapter i links to 1,000,000 + i, and its title takes the words at i, 7i and 5i modulo 14.
    // Chapter 1 uses words 1, 7 and 5, and titles repeat every 14 chapters.
    for (int i = 1; i <= chapters; ++i) {
        utf8 += "<dd><a href=\"/book/31415/" + std::to_string(1'000'000 + i) + ".html\">第" +
                std::to_string(i) + "章 " + words[i % wordCount] + words[(i * 7) % wordCount] +
                words[(i * 5) % wordCount] + "</a></dd>\r\n";
    }
    utf8 += "</dl></div></body></html>\r\n";
    return Utf8ToGb18030(utf8);
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper middle value: {1, 2, 3, 4} gives 3.
    return values[values.size() / 2];
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

namespace {

struct Spread {
    double median = 0, min = 0, max = 0;
};

// `scale` turns seconds into milliseconds for PrintTimings (1e3). An empty set gives zeros.
Spread SpreadOf(const std::vector<double>& values, double scale) {
    if (values.empty())
        return {};
    const auto [min, max] = std::minmax_element(values.begin(), values.end());
    return {Median(values) * scale, *min * scale, *max * scale};
}

void Print(const std::string& what, const Spread& ours, const Spread& reference, const char* unit,
           Row row) {
    std::printf("%s: ours %.3f %s, reference %.3f %s\n", what.c_str(), ours.median, unit,
                reference.median, unit);
    std::printf("row\t%s\t%s\t%s\t%.3f %.3f %.3f\t%.3f %.3f %.3f\n", what.c_str(), unit,
                row == Row::Gate ? "gate" : "context", ours.median, ours.min, ours.max,
                reference.median, reference.min, reference.max);
    // This line is printed last, as the header promises. It shows 0 when the reference median is
    // zero or negative.
    std::printf("ratio=%.3f\n", reference.median > 0 ? ours.median / reference.median : 0.0);
    std::fflush(stdout);
}

} // namespace

void PrintFigures(const std::string& what, const std::vector<double>& ours,
                  const std::vector<double>& reference, const char* unit, Row row) {
    Print(what, SpreadOf(ours, 1), SpreadOf(reference, 1), unit, row);
}

void PrintFigures(const std::string& what, double ours, double reference, const char* unit,
                  Row row) {
    // There is one value on each side, so its median, minimum and maximum are all that value.
    PrintFigures(what, std::vector<double>{ours}, std::vector<double>{reference}, unit, row);
}

void PrintTimings(const std::string& what, const std::vector<double>& ours,
                  const std::vector<double>& reference, Row row) {
    // The label gains the count of our samples, for example ", median of 20".
    Print(what + ", median of " + std::to_string(ours.size()), SpreadOf(ours, 1e3),
          SpreadOf(reference, 1e3), "ms", row);
}

void PrintRatio(const std::string& what, double oursSeconds, double referenceSeconds, Row row) {
    PrintTimings(what, std::vector<double>{oursSeconds}, std::vector<double>{referenceSeconds},
                 row);
}

namespace {
struct Transfer {
    CURL* easy = nullptr;
    std::string body;
};

// Room for the whole body is made once its length is known, as the fetcher does.
size_t AppendBytes(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // Only the first chunk reserves, using the Content-Length that libcurl reports. Without one
    // (-1), or with 0, the string simply grows as chunks arrive.
    if (transfer->body.empty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0)
            transfer->body.reserve(static_cast<std::size_t>(length));
    }
    transfer->body.append(data, size * count);
    // Returning the full chunk size tells libcurl every byte was taken; any other count would
    // abort the transfer.
    return size * count;
}
} // namespace

std::string LibcurlGet(const std::string& url) {
    Transfer transfer;
    transfer.easy = curl_easy_init();
    curl_easy_setopt(transfer.easy, CURLOPT_URL, url.c_str());
    // An empty proxy string makes libcurl use no proxy, even one set in the environment, so
    // loopback requests go straight to the server.
    curl_easy_setopt(transfer.easy, CURLOPT_PROXY, "");
    curl_easy_setopt(transfer.easy, CURLOPT_WRITEFUNCTION, AppendBytes);
    curl_easy_setopt(transfer.easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_perform(transfer.easy);
    curl_easy_cleanup(transfer.easy);
    return std::move(transfer.body);
}

std::string IconvGb18030ToUtf8(const std::string& gb) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    // Twice the input plus 16 bytes is enough. A two-byte GB18030 character becomes at most three
    // UTF-8 bytes, a four-byte one becomes four, and ASCII stays at one.
    std::string out(gb.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(gb.data());
    std::size_t inLeft = gb.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    (void)iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    // outLeft counts the unused tail, so this trims the string to the bytes iconv wrote.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace veltrane::bench
