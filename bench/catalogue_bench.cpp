// The chapter pass over a large chapter-list page: GB18030 page to UTF-8, Create, Execute and
// both groups of every match read back as Text. The reference is pcre2grep -o with the same
// pattern over the same file, timed in the same run.

#include "bench_support.h"
#include "regex/regex_object.h"
#include "web/codepage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr int kRepetitions = 15;

std::string ReadFile(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        bytes.resize(std::filesystem::file_size(path));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    return bytes;
}

// One chapter pass as the reader runs it; returns the bytes read back, so nothing is skipped.
size_t ChapterPass(const std::string& path, int& count) {
    const Text page = TextFromBytes(ReadFile(path));
    RegexObject re;
    if (!re.Create(kCataloguePattern, true, false, true))
        return 0;
    count = re.Execute(page);
    size_t bytes = 0;
    for (int i = 1; i <= count; ++i)
        bytes += re.SubMatchText(i, 1).size() + re.SubMatchText(i, 2).size();
    return bytes;
}

double MedianPassSeconds(const std::string& path, int& count, size_t& bytes) {
    std::vector<double> times;
    for (int i = 0; i < kRepetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        bytes = ChapterPass(path, count);
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace
} // namespace veltrane::bench

int main() {
    using namespace veltrane::bench;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("veltrane-catalogue-" + std::to_string(getpid()) + ".html"))
                                 .string();
    {
        const std::string page = CataloguePage(kChapters);
        std::ofstream(path, std::ios::binary).write(page.data(), std::streamsize(page.size()));
        std::printf("page: %d chapters, %zu bytes of GB18030\n", kChapters, page.size());
    }
    int count = 0;
    size_t bytes = 0;
    (void)ChapterPass(path, count); // warm-up: converter tables, page cache
    const double ours = MedianPassSeconds(path, count, bytes);
    std::printf("matches: %d, group bytes read: %zu\n", count, bytes);

    const std::string grep = std::string("pcre2grep -o -i '") + kCataloguePattern + "' " + path;
    const double reference = MedianCommandSeconds(grep, kRepetitions);
    std::filesystem::remove(path);
    if (count != kChapters) {
        std::fprintf(stderr, "expected %d matches, found %d\n", kChapters, count);
        return 1;
    }
    PrintRatio("catalogue chapter pass vs pcre2grep -o", ours, reference);
    return 0;
}
