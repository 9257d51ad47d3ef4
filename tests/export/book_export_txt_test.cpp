/*
 * Checks the plain-text export end to end. Each test builds a book with the fixture, exports it
 * into a fresh temporary directory through ExportedText and compares the whole file byte for byte.
 * The expected text fixes the layout: the book name, an author line, a blank line, then each
 * chapter's title and body, with a blank line between chapters. It also fixes how HTML bodies and
 * titles are flattened into plain lines.
 */
#include "export/book_export.h"
#include "export/book_export_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using test::BookWith;
using test::FailedChapter;
using test::ReadFileBytes;
using test::StoredChapter;

// A failed export is reported without stopping the test, and whatever the file holds is still
// returned, so the comparison fails too; the file is read before dir goes out of scope.
std::string ExportedText(const OfflineBook& book) {
    test::TempDir dir;
    const std::string file = dir.File("book.txt");
    const ExportOutcome outcome = ExportBookAsTxt(book, file);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    return ReadFileBytes(file);
}

TEST(BookExportTxtTest, TitleAuthorThenChaptersWithABlankLineBetween) {
    // The failed second chapter gets a note in place of its body, and the break and paragraph tags
    // in the other bodies become line ends.
    const OfflineBook book = BookWith({StoredChapter(0, "第一章 出发", "清晨。<br>他走了。"),
                                       FailedChapter(1, "第二章 雨夜"),
                                       StoredChapter(2, "第三章 归来", "<p>回来了。</p>")});
    EXPECT_EQ(ExportedText(book), "星河长夜\n"
                                  "作者：林远\n"
                                  "\n"
                                  "第一章 出发\n"
                                  "清晨。\n"
                                  "他走了。\n"
                                  "\n"
                                  "第二章 雨夜\n"
                                  "（本章下载失败，未收入本书。）\n"
                                  "\n"
                                  "第三章 归来\n"
                                  "回来了。\n");
}

// Clearing failed leaves a chapter neither stored nor failed, which gets the not-yet-downloaded
// note. The empty author drops the author line, so the header is just the name and a blank line.
TEST(BookExportTxtTest, ChapterNotYetFetchedHasItsOwnNote) {
    OfflineChapter pending = FailedChapter(0, "序");
    pending.failed = false;
    EXPECT_EQ(ExportedText(BookWith({pending}, "书", "")),
              "书\n\n序\n（本章尚未下载，未收入本书。）\n");
}

// Each case is one chapter titled 章 in a book named 书 with no author, so only the flattened body
// varies.
TEST(BookExportTxtTest, BodiesBecomePlainTextAsABrowserShowsThem) {
    struct Case {
        const char* what;
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {"br and p are line breaks", "一<br>二<br/><br>三<p>四</p>五", "一\n二\n\n三\n四\n五"},
        {"source line breaks are spaces", "a\nb\r\n  c<br>\n  d", "a b c\nd"},
        {"entities are decoded", "&lt;b&gt; &amp; &quot;x&quot; &#20320;&#x597D; &copy;",
         "<b> & \"x\" 你好 ©"},
        {"no-break spaces keep the indent", "&nbsp;&nbsp;&nbsp;&nbsp;开头<br>&nbsp;&nbsp;次行",
         "    开头\n  次行"},
        {"blocks are lines of their own", "<div>甲</div><div><div>乙</div></div>丙<h3>丁</h3>",
         "甲\n乙\n丙\n丁"},
        {"scripts, styles, forms and frames are left out",
         "前<script>alert('x')</script><style>p{}</style><iframe src=x>框</iframe>"
         "<noscript>ns</noscript>中<form><input value=v><textarea>t</textarea></form>后",
         "前中\n后"}, // a browser shows a form as a block too
        {"unclosed and stray tags keep their text", "<b>粗<i>斜<p>段</div>尾", "粗斜\n段尾"},
        {"lines of preformatted text stay lines", "<pre>甲\n  乙\n\n丙</pre>丁",
         "甲\n乙\n\n丙\n丁"},
        {"a stray < and & stay text", "1 < 2 & 3 > 2 &unknown;", "1 < 2 & 3 > 2 &unknown;"},
        {"control characters are dropped",
         "a\x01"
         "b\x1b[31mc\x7f"
         "d",
         "ab[31mcd"},
        {"a charset inside the body changes nothing", "<meta charset=\"big5\">中文", "中文"},
        {"leading and trailing breaks are trimmed", "<br><br>中<br><br>", "中"},
        {"a body that is only markup is empty", "<script>x</script>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A body that flattens to nothing leaves no line at all, so the file ends right after the
        // chapter title.
        const std::string expectedBody = c.text.empty() ? "" : c.text + "\n";
        EXPECT_EQ(ExportedText(BookWith({StoredChapter(0, "章", c.body)}, "书", "")),
                  "书\n\n章\n" + expectedBody);
    }
}

TEST(BookExportTxtTest, TitlesAreOneLineOfPlainText) {
    // The second title is only spaces and a control character, so it flattens to empty and is
    // replaced by its position: index 1 gives "第 2 章". The first title loses its tags and newline
    // and has its entities decoded.
    const OfflineBook book = BookWith(
        {StoredChapter(0, "A &amp; B <b>\"粗\"</b>\n续", "x"), StoredChapter(1, "  \x01 ", "y")},
        "《书》&lt;1&gt;", "<i>某</i>人");
    EXPECT_EQ(ExportedText(book), "《书》<1>\n作者：某人\n\nA & B \"粗\" 续\nx\n\n第 2 章\ny\n");
}

TEST(BookExportTxtTest, TextInOtherCodePagesComesOutAsUtf8) {
    // 〇 and ㈠ are outside GB2312, € outside GBK: all exist in GB18030 and must survive.
    EXPECT_EQ(ExportedText(BookWith({StoredChapter(0, "〇", "㈠€")}, "书", "")), "书\n\n〇\n㈠€\n");
}

// The 100000 nested unclosed tag triples must vanish without losing the text at the bottom, and
// the 400000 repeats of the long line must come through unchanged.
TEST(BookExportTxtTest, DeepNestingAndHugeBodiesComeThroughWhole) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<div><b><span>";
    deep += "深处";
    std::string huge;
    for (int i = 0; i < 400000; ++i)
        huge += "长长的一行正文，一共二十四个字节";
    const OfflineBook book = BookWith({StoredChapter(0, "深", deep), StoredChapter(1, "长", huge)});
    EXPECT_EQ(ExportedText(book), "星河长夜\n作者：林远\n\n深\n深处\n\n长\n" + huge + "\n");
}

} // namespace
} // namespace veltrane
