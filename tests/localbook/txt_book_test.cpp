// Text files at their edges: empty, binary, one line, the reader's encoding and pattern.

#include "localbook/txt_book.h"

#include <gtest/gtest.h>

namespace veltrane::localbook {
namespace {

TEST(ReadTxtBook, RefusesWhatIsNoText) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The byte headers are built with explicit lengths so their zero bytes are kept.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    std::string elf("\x7f"
                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                    16);
    // i * 37 wrapped into char fills the tail with varied bytes, control bytes among them.
    for (int i = 0; i < 200; ++i)
        elf += static_cast<char>(i * 37);
    const Case cases[] = {
        {"empty", "", "空"},
        {"blank", "\n\n \t\n", "空白"},
        {"image", png, "二进制"},
        {"program", elf, "二进制"},
    };
    for (const Case& c : cases) {
        // Each case must give no book and an error containing the word listed for it.
        const TxtOutcome outcome = ReadTxtBook(c.bytes, "x", {});
        EXPECT_FALSE(outcome.book) << c.what;
        EXPECT_NE(outcome.error.find(c.message), std::string::npos)
            << c.what << ": " << outcome.error;
    }
}

TEST(ReadTxtBook, OneLineIsABookOfOneChapter) {
    // A line with no title becomes the only chapter with titlesFound false, and <, > and & are
    // escaped in its paragraph.
    const TxtOutcome outcome = ReadTxtBook("只有一行 <b>字</b> & 符号", "一行", {});
    ASSERT_TRUE(outcome.book) << outcome.error;
    ASSERT_EQ(outcome.book->chapters.size(), 1u);
    EXPECT_FALSE(outcome.book->titlesFound);
    EXPECT_EQ(outcome.book->chapters[0].html, "<p>只有一行 &lt;b&gt;字&lt;/b&gt; &amp; 符号</p>\n");
    EXPECT_EQ(outcome.book->name, "一行");
}

// Big5 bytes read as GB18030 at the reader's word: the override is obeyed and sure.
TEST(ReadTxtBook, ReadersEncodingIsObeyed) {
    const std::string big5 = "\xB2\xC4\xA4\x40\xB3\xB9\n\xA4\xE5\xA6\x72\n"; // 第一章 \n 文字
    // Naming the encoding fixes confidence at exactly 1.0.
    const TxtOutcome asBig5 = ReadTxtBook(big5, "x", {"big5", ""});
    ASSERT_TRUE(asBig5.book) << asBig5.error;
    EXPECT_EQ(asBig5.book->encoding, "BIG5");
    EXPECT_EQ(asBig5.book->confidence, 1.0);
    EXPECT_EQ(asBig5.book->chapters[0].title, "第一章");
    // "gbk" is accepted and reported as GB18030; decoded that way the same bytes do not give the
    // title 第一章.
    const TxtOutcome asGb = ReadTxtBook(big5, "x", {"gbk", ""});
    ASSERT_TRUE(asGb.book) << asGb.error;
    EXPECT_EQ(asGb.book->encoding, "GB18030");
    EXPECT_NE(asGb.book->chapters[0].title, "第一章");
    // An encoding name the reader does not know is refused rather than replaced by detection.
    EXPECT_FALSE(ReadTxtBook(big5, "x", {"latin9", ""}).book);
}

TEST(ReadTxtBook, BadPatternIsRefusedWithTheEnginesWord) {
    // A pattern that does not compile gives no book and an error containing 正则.
    const TxtOutcome outcome = ReadTxtBook("第一章\n正文\n", "x", {"", "([unclosed"});
    EXPECT_FALSE(outcome.book);
    EXPECT_NE(outcome.error.find("正则"), std::string::npos) << outcome.error;
}

} // namespace
} // namespace veltrane::localbook
