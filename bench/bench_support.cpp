#include "bench_support.h"

#include "web/codepage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace veltrane::bench {

std::string CataloguePage(int chapters) {
    const char* const words[] = {"风起", "云涌", "少年", "归来", "山河", "故人", "夜雨",
                                 "孤城", "剑心", "长歌", "星落", "江湖", "旧梦", "天涯"};
    const int wordCount = static_cast<int>(std::size(words));
    std::string utf8 = "<html><head><title>目录</title></head><body>\r\n<div id=\"list\"><dl>\r\n";
    for (int i = 1; i <= chapters; ++i) {
        utf8 += "<dd><a href=\"/book/31415/" + std::to_string(1'000'000 + i) + ".html\">第" +
                std::to_string(i) + "章 " + words[i % wordCount] + words[(i * 7) % wordCount] +
                words[(i * 5) % wordCount] + "</a></dd>\r\n";
    }
    utf8 += "</dl></div></body></html>\r\n";
    return Utf8ToGb18030(utf8);
}

double MedianCommandSeconds(const std::string& command, int repetitions) {
    std::vector<double> times;
    const std::string quiet = command + " >/dev/null 2>&1";
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(quiet.c_str()) != 0)
            std::fprintf(stderr, "reference command failed: %s\n", command.c_str());
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PrintRatio(const std::string& what, double oursSeconds, double referenceSeconds) {
    std::printf("%s: ours %.3f ms, reference %.3f ms\n", what.c_str(), oursSeconds * 1e3,
                referenceSeconds * 1e3);
    std::printf("ratio=%.3f\n", oursSeconds / referenceSeconds);
    std::fflush(stdout);
}

} // namespace veltrane::bench
