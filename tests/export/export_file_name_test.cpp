/*
 * Checks ExportFileName, which turns a book's stored name into a single file name ending in the
 * given extension. The cases fix how path separators, entities, markup, control characters, a
 * leading dot, blanks and an empty name are handled, and how an over-long name is shortened.
 */
#include "export/book_export_fixture.h"
#include "export/export_file_name.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(ExportFileNameTest, ABookNameBecomesOnePlainFileName) {
    struct Case {
        std::string bookName;
        std::string name;
    };
    const Case cases[] = {
        {"星河长夜", "星河长夜.epub"},
        {"../../../tmp/x/逃逸", "_.._.._tmp_x_逃逸.epub"},
        {"..", "未命名.epub"},
        {"", "未命名.epub"},
        {".隐藏", "隐藏.epub"},
        {"a\\b:c*d?e\"f|g", "a_b_c_d_e_f_g.epub"},
        // Entities are read before the name is made: they cannot bring a separator in.
        {"&lt;x&gt;&#47;..&#x2F;y", "_x__.._y.epub"},
        // Control characters (C0, DEL, C1) never reach the name.
        {"响\x1b]0;title\x07铃", "响]0;title铃.epub"},
        {"del\x7f", "del.epub"},
        {"c1\xc2\x9b", "c1.epub"},
        {"<b>加粗</b>&amp;书", "加粗&书.epub"},
        {"  前后空格  ", "前后空格.epub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bookName);
        OfflineBook book = test::BookWith({});
        // The name is set through Utf8ToGb18030, so each case's exact bytes, control bytes
        // included, reach the stored name.
        book.bookName = Utf8ToGb18030(c.bookName);
        EXPECT_EQ(ExportFileName(book, ".epub"), c.name);
    }
}

TEST(ExportFileNameTest, ALongNameIsCutAtACharacterSoTheExtensionFits) {
    OfflineBook book = test::BookWith({});
    std::string longName = "x";
    for (int i = 0; i < 200; ++i)
        longName += "长";
    book.bookName = Gb(longName);
    for (const std::string extension : {".epub", ".txt"}) {
        SCOPED_TRACE(extension);
        const std::string name = ExportFileName(book, extension);
        EXPECT_LE(name.size(), kMaxFileNameBytes);
        // The cut falls at a whole character. The result stays within the limit and exceeds it
        // minus one three-byte character and the extension; for ".txt", that means more than
        // kMaxFileNameBytes minus 7.
        EXPECT_GT(name.size(), kMaxFileNameBytes - 3 - extension.size());
        EXPECT_TRUE(name.ends_with("长" + extension)) << name;
    }
}

} // namespace
} // namespace veltrane
