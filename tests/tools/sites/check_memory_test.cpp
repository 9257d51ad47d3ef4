// `check` on a site where one page runs to 200 MB: the fetch, the reader's passes over the page
// (each regex run reads a UTF-8 copy of it) and the report's own passes afterwards stay under
// three times the body cap together, whichever page is the huge one and whatever its charset.

#include "profile_check.h"
#include "profile_store.h"
#include "reading/reading_fixture.h"
#include "support/hostile_server.h"
#include "support/peak_memory.h"
#include "web/http_fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>

namespace veltrane {
namespace {

constexpr std::size_t kHugeBody = 200u << 20;
constexpr std::size_t kFillerBlock = 64u << 10;

// What follows the useful part of the huge page, over and over.
struct Filler {
    const char* name;
    const char* charset;
    std::string bytes;
    std::size_t textBytesPerByte; // how much of the code page one byte of it becomes
};
// 0xA9 is U+00A9 in iso-8859-1, four bytes in the code page: the converted page reaches the cap
// from the first quarter of the body. GBK's 中 stays two bytes in the code page but is three in
// the UTF-8 the patterns run over: the largest subject a page within the cap can give.
const Filler kLatin1{"Latin1", "iso-8859-1", "\xa9", 4};
const Filler kChinese{"Chinese", "gbk", "\xd6\xd0", 1};

const std::string kSearchPage = "<tr><td class=\"name\">Book</td><td class=\"author\">Author</td>"
                                "<td class=\"id\">100</td><td class=\"sub\">1</td></tr>\n";
const std::string kCataloguePage = "<ul><li><a href=\"c0.html\">Chapter 1</a></li>\n"
                                   "<li><a href=\"c1.html\">Chapter 2</a></li></ul>\n";
const std::string kChapterPage = "<h1>Chapter 1</h1><div id=\"content\">The body.</div>\n";
const std::string kChapterOpening = "<h1>Chapter 1</h1><div id=\"content\">";
const std::string kChapterClosing = "</div>\n";
// A long chapter's body fills most of the cap: the reader's view, the report's cut and its cut
// without cleaning each hold one.
constexpr std::size_t kLongBodyText = 60u << 20;

struct HugePage {
    const char* name;
    std::string hugePath;  // the page that is followed by the 200 MB of filler
    bool longBody = false; // the filler starts inside the chapter body, which closes near the cap
    bool json = false;     // the report is the JSON document, which holds the whole body
    std::string bodyCleaning = {};
};

// Keeps the start of what the check prints and counts the rest: the report of a long chapter
// in JSON is as large as the chapter, and holding it would swell the figure measured.
class ReportSink : public std::streambuf {
public:
    [[nodiscard]] const std::string& Start() const { return start_; }
    [[nodiscard]] std::size_t Size() const { return size_; }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto bytes = static_cast<std::size_t>(n);
        start_.append(s, std::min(bytes, kKept - std::min(kKept, start_.size())));
        size_ += bytes;
        return n;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            const char byte = traits_type::to_char_type(c);
            xsputn(&byte, 1);
        }
        return c;
    }

private:
    static constexpr std::size_t kKept = 64 * 1024;
    std::string start_;
    std::size_t size_ = 0;
};

std::string FillerBlock(const Filler& filler) {
    std::string block;
    while (block.size() < kFillerBlock)
        block += filler.bytes;
    return block;
}

HostileScript Page(const std::string& path, const HugePage& c, const Filler& filler) {
    const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=") +
                             filler.charset + "\r\nConnection: close\r\n\r\n";
    std::string page;
    if (path == "/search")
        page = kSearchPage;
    else if (path == "/book/1/100/index.html")
        page = kCataloguePage;
    else if (path == "/book/1/100/c0.html")
        page = kChapterPage;
    else
        return {{{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}};
    if (path != c.hugePath)
        return {{{head + page}}};
    const std::string block = FillerBlock(filler);
    const std::size_t blocks = kHugeBody / block.size();
    if (!c.longBody)
        return {{{head + page}, {block, blocks}}};
    const std::size_t bodyBlocks = kLongBodyText / filler.textBytesPerByte / block.size();
    return {{{head + kChapterOpening},
             {block, bodyBlocks},
             {kChapterClosing},
             {block, blocks - bodyBlocks}}};
}

void PrintTo(const HugePage& page, std::ostream* out) {
    *out << page.name;
}
void PrintTo(const Filler& filler, std::ostream* out) {
    *out << filler.name;
}

class CheckMemoryTest : public ::testing::TestWithParam<std::tuple<HugePage, Filler>> {};

TEST_P(CheckMemoryTest, PeaksUnderThreeTimesTheCap) {
    if (test::UnderAddressSanitizer())
        GTEST_SKIP() << "the sanitizer's own bookkeeping swamps the figure";
    const HugePage& c = std::get<0>(GetParam());
    const Filler& filler = std::get<1>(GetParam());
    HostileServer server([&c, &filler](const std::string& request) {
        return Page(HostileServer::TargetOf(request), c, filler);
    });
    test::TempDir dir;
    const std::string base = server.Url("");
    std::string error;
    SiteProfile profile = test::TestProfile("Huge", base);
    profile.bodyCleaningPatterns = c.bodyCleaning;
    ASSERT_TRUE(sites::WriteProfiles(dir.File("sk.mdb"), {profile}, error)) << error;

    ReportSink report;
    std::ostream out(&report);
    std::ostringstream err;
    const std::size_t before = test::MemoryFigure("VmRSS");
    ASSERT_TRUE(test::ResetPeakMemory());
    sites::CheckRequest request{dir.File("sk.mdb"), "Huge", "Book"};
    request.json = c.json;
    const int code = sites::RunCheck(request, out, err);
    const std::size_t peak = test::MemoryFigure("VmHWM");

    RecordProperty("peak_MiB", static_cast<int>((peak - before) >> 20));
    EXPECT_EQ(code, 0) << report.Start() << err.str();
    if (c.json) { // the body is in it: as UTF-8, half as large as the code page at the least
        EXPECT_GT(report.Size(), kLongBodyText / 2) << report.Start().substr(0, 2000);
    }
    EXPECT_LT(peak - before, 3 * kMaxBodyBytes)
        << "peak " << (peak >> 20) << " MiB over " << (before >> 20) << " MiB before";
}

INSTANTIATE_TEST_SUITE_P(
    HugePages, CheckMemoryTest,
    ::testing::Combine(::testing::Values(HugePage{"Search", "/search"},
                                         HugePage{"Catalogue", "/book/1/100/index.html"},
                                         HugePage{"Chapter", "/book/1/100/c0.html"},
                                         HugePage{"LongChapter", "/book/1/100/c0.html", true},
                                         HugePage{"LongChapterJson", "/book/1/100/c0.html", true,
                                                  true},
                                         HugePage{"LongChapterCleaned", "/book/1/100/c0.html", true,
                                                  false, "<ad>.*?</ad>"}),
                       ::testing::Values(kLatin1, kChinese)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

} // namespace
} // namespace veltrane
