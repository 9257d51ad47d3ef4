/*
 * Checks how DiagnoseCharset reads the charset named by the header, the meta tag and the profile,
 * and which one it uses. It also checks the share of bytes that charset cannot decode and the
 * charset it advises, and CharsetDiagnosisLine gives all of this as one summary line. Each test
 * builds a page body, diagnoses it, and checks the fields or looks for text in the line.
 * UndecodableShare is checked on its own with short byte strings.
 */
#include "web/charset_diagnosis.h"

#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane {
namespace {

// A chapter-like page: paragraphs of Chinese text between tags, as sites serve them.
std::string ChapterPageUtf8(const std::string& metaCharset) {
    std::string page =
        "<html><head><meta charset=\"" + metaCharset + "\"><title>第一章</title></head><body>";
    // The repeats make the body mostly multi-byte Chinese text, so a wrong charset meets many
    // bytes it cannot decode and not just a few among ASCII tags.
    for (int i = 0; i < 40; ++i)
        page += "<p>夜色深沉，城中灯火渐次熄灭，只余几盏。</p><p>他说：好。</p>";
    return page + "</body></html>";
}

TEST(CharsetDiagnosis, AHeaderThatContradictsTheMetaAndTheBytesIsFound) {
    const std::string page = ChapterPageUtf8("utf-8");
    // The header comes first, so gbk is used even though the meta and the bytes both say utf-8;
    // the names come back in lower case.
    const CharsetDiagnosis d = DiagnoseCharset("text/html; charset=GBK", page, "");
    EXPECT_EQ(d.header, "gbk");
    EXPECT_EQ(d.meta, "utf-8");
    EXPECT_EQ(d.used, "gbk");
    ASSERT_TRUE(d.undecodable.has_value());
    EXPECT_GT(*d.undecodable, kGarbledShare);
    // Three charsets are tried on the bytes: the first, utf-8, decodes every byte, and that clean
    // trial becomes the advice.
    ASSERT_EQ(d.trials.size(), 3u);
    EXPECT_EQ(d.trials[0].charset, "utf-8");
    EXPECT_EQ(d.trials[0].undecodable, 0);
    EXPECT_EQ(d.advice, "utf-8");
    const std::string line = CharsetDiagnosisLine(d);
    // An empty profile shows as "-" in the line.
    EXPECT_NE(line.find("header=gbk meta=utf-8 profile=- used=gbk"), std::string::npos) << line;
}

// The advice names what would mend the page: 网站编码 only where nothing the page declares
// comes before it, since a declared charset wins over the profile's.
TEST(CharsetDiagnosis, TheAdviceNamesWhatWouldMendThePage) {
    const std::string utf8Page = ChapterPageUtf8("utf-8");
    std::string undeclared = utf8Page;
    // 22 is the length of <meta charset="utf-8">, so the copy declares no charset in the page at
    // all.
    undeclared.replace(undeclared.find("<meta charset=\"utf-8\">"), 22, "");
    struct Case {
        const char* what;
        std::string contentType, body, profile;
        std::string usedFrom, advice;
    };
    // usedFrom names the source of the used charset, and "default" means nothing named one. The
    // advice text differs with the source: when the header or meta named the charset, it says the
    // declaration comes before 网站编码 rather than telling the user to set it.
    const Case cases[] = {
        {"header contradicts meta and bytes", "text/html; charset=GBK", utf8Page, "", "header",
         "-> the page is utf-8, but its header declares gbk, which comes before 网站编码: the site "
         "must mend it"},
        {"meta contradicts the profile and bytes", "text/html", ChapterPageUtf8("big5"), "utf-8",
         "meta", "-> the page is utf-8, but its meta declares big5, which comes before 网站编码"},
        {"the profile alone is wrong", "text/html", undeclared, "gbk", "profile",
         "-> set 网站编码 to utf-8"},
        {"nothing named, not gb18030", "text/html", undeclared, "", "default",
         "-> set 网站编码 to utf-8"},
    };
    for (const Case& c : cases) {
        const CharsetDiagnosis d = DiagnoseCharset(c.contentType, c.body, c.profile);
        EXPECT_EQ(d.usedFrom, c.usedFrom) << c.what;
        EXPECT_EQ(d.advice, "utf-8") << c.what;
        const std::string line = CharsetDiagnosisLine(d);
        EXPECT_NE(line.find(c.advice), std::string::npos) << c.what << "\n" << line;
    }
}

TEST(CharsetDiagnosis, AgreementOrACleanPageGivesNoAdvice) {
    // The page is turned into code-page bytes, so its gbk declarations agree with what is really
    // there.
    const std::string gbPage = Utf8ToGb18030(ChapterPageUtf8("gbk"));
    struct Case {
        const char* what;
        std::string contentType, body, profile;
        std::string used;
    };
    // Each case decodes under the charset used with no undecodable byte, so no advice is given.
    // The second case shows gb18030 is the default when nothing is declared. The last shows that
    // names which disagree give no advice when the bytes are plain ASCII.
    const Case cases[] = {
        {"all say gbk, bytes gbk", "text/html; charset=gbk", gbPage, "gbk", "gbk"},
        {"nothing declared, bytes gbk", "text/html", Utf8ToGb18030("<p>第一章</p>"), "", "gb18030"},
        {"profile only, utf-8 bytes", "text/html", "<p>\xE4\xB8\x80</p>", "UTF-8", "utf-8"},
        {"disagreeing names, ASCII page", "text/html; charset=big5", "<meta charset=utf-8>abc", "",
         "big5"},
    };
    for (const Case& c : cases) {
        const CharsetDiagnosis d = DiagnoseCharset(c.contentType, c.body, c.profile);
        EXPECT_EQ(d.used, c.used) << c.what;
        EXPECT_EQ(d.advice, "") << c.what;
        ASSERT_TRUE(d.undecodable.has_value()) << c.what;
        EXPECT_EQ(*d.undecodable, 0) << c.what;
    }
}

TEST(CharsetDiagnosis, UndecodableBytesAreCountedOneByOne) {
    EXPECT_EQ(UndecodableShare("", "utf-8"), 0.0);
    // Each undecodable byte counts once against the total: two bad bytes out of four give 0.5, and
    // a lead byte with nothing after it is one out of four, 0.25.
    EXPECT_EQ(UndecodableShare("ab\xFF\xFE", "utf-8"), 0.5);
    EXPECT_EQ(UndecodableShare("abc\xE4", "utf-8"), 0.25); // cut off at the end
    // A charset that cannot be opened gives no value, not a share of zero.
    EXPECT_FALSE(UndecodableShare("abc", "no-such-charset").has_value());
    // A header naming a charset iconv does not know: nothing to measure, so the page counts as
    // garbled, and the clean trial is advised.
    const CharsetDiagnosis d = DiagnoseCharset("text/html; charset=x-nonsense",
                                               "<meta charset=utf-8><p>\xE4\xB8\x80</p>", "");
    EXPECT_FALSE(d.undecodable.has_value());
    EXPECT_EQ(d.advice, "utf-8");
    EXPECT_NE(CharsetDiagnosisLine(d).find("undecodable=unknown charset"), std::string::npos);
}

} // namespace
} // namespace veltrane
