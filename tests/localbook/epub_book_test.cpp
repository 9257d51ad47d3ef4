// EPUB files generated here, good and hostile: what is read from each, and that each hostile one
// is refused with a message that says why.

#include "localbook/epub_book.h"
#include "localbook/epub_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace veltrane::localbook {
namespace {

using test::EpubEntries;
using test::WriteEpub;
using test::Xhtml;

// Smallest package used below: one manifest item, a.xhtml, and one spine entry naming it; most
// hostile cases put their fault next to this.
const std::string kSimpleOpf =
    R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>书</dc:title></metadata><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>)";

class EpubBookTest : public testing::Test {
protected:
    // Writes the entries into a fresh book.epub in this test's own directory and reads it back,
    // passing "文件名" as the name argument.
    EpubOutcome Read(const std::vector<ZipEntry>& entries) {
        const std::string path = dir_.File("book.epub");
        WriteEpub(path, entries);
        return ReadEpubBook(path, "文件名");
    }

    veltrane::test::TempDir dir_;
};

TEST_F(EpubBookTest, GoodBookWithNavAndImages) {
    const EpubOutcome outcome = Read(test::GoodEpub3());
    ASSERT_TRUE(outcome.book) << outcome.error;
    const LocalBook& book = *outcome.book;
    // The & in the title comes back as a plain character.
    EXPECT_EQ(book.name, "山中 & 水边");
    EXPECT_EQ(book.author, "某作者");
    ASSERT_EQ(book.chapters.size(), 2u);
    EXPECT_EQ(book.chapters[0].title, "第一章 入山");
    EXPECT_EQ(book.chapters[1].title, "第二章 临水");
    const std::string& first = book.chapters[0].html;
    // Escaped angle brackets stay escaped in the chapter HTML, while script text ("alert") and
    // style text ("margin") are gone.
    EXPECT_NE(first.find("<p>第一段 &lt;有尖括号&gt;。</p>"), std::string::npos) << first;
    EXPECT_NE(first.find("<p>第二段</p>\n<p>第三段</p>"), std::string::npos) << first;
    EXPECT_EQ(first.find("alert"), std::string::npos);
    EXPECT_EQ(first.find("margin"), std::string::npos);
    // The image, its bytes in base64, in the chapter's own text.
    EXPECT_NE(first.find("<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgD/EID+SUVORA==\""),
              std::string::npos)
        << first;
    // A non-breaking space in the source stays U+00A0 in the output.
    EXPECT_NE(book.chapters[1].html.find("<p>临水\u00A0而居。</p>"), std::string::npos)
        << book.chapters[1].html;
}

TEST_F(EpubBookTest, NcxTitlesAndHeadingsWhereTheTableMisses) {
    const EpubOutcome outcome = Read(test::NcxOnlyEpub());
    ASSERT_TRUE(outcome.book) << outcome.error;
    // The first two titles come from the NCX; the third chapter, which the NCX does not list,
    // takes its title from its own heading.
    ASSERT_EQ(outcome.book->chapters.size(), 3u);
    EXPECT_EQ(outcome.book->name, "旧书");
    EXPECT_EQ(outcome.book->chapters[0].title, "序章");
    EXPECT_EQ(outcome.book->chapters[1].title, "第一回 故人");
    EXPECT_EQ(outcome.book->chapters[2].title, "无目录的一章");
}

struct HostileCase {
    const char* what;
    std::vector<ZipEntry> entries;
    // A piece of text that the refusal message is expected to contain.
    const char* message; // part of the refusal
};

std::vector<HostileCase> HostileCases() {
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE html [<!ENTITY a "哈哈哈哈哈哈哈哈"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]><html xmlns="http://www.w3.org/1999/xhtml"><body><p>&c;</p></body></html>)";
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE html [<!ENTITY x SYSTEM "file:///etc/passwd">]><html xmlns="http://www.w3.org/1999/xhtml"><body><p>&x;</p></body></html>)";
    const std::string noSpine =
        R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest></package>)";
    const std::string deadSpine =
        R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/><manifest/><spine><itemref idref="gone"/></spine></package>)";
    const std::string escapingOpf =
        R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/><manifest><item id="a" href="../../../etc/passwd" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>)";
    const std::string encryption =
        R"(<?xml version="1.0"?><encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><enc:CipherData><enc:CipherReference URI="OEBPS/a.xhtml"/></enc:CipherData></enc:EncryptedData></encryption>)";
    // The one well-formed chapter, reused by the cases whose fault lies elsewhere.
    const ZipEntry chapter{"OEBPS/a.xhtml", Xhtml("<p>正文</p>"), false};
    return {
        {"zip bomb",
         EpubEntries(kSimpleOpf, {{"OEBPS/a.xhtml", std::string(20 << 20, ' '), false}}),
         "压缩炸弹"},
        {"entry named ../", EpubEntries(kSimpleOpf, {chapter, {"../../evil.xhtml", "x", false}}),
         "包外"},
        {"absolute entry", EpubEntries(kSimpleOpf, {chapter, {"/etc/evil", "x", false}}), "包外"},
        {"manifest href ../", EpubEntries(escapingOpf, {chapter}), "包外"},
        {"billion laughs", EpubEntries(kSimpleOpf, {{"OEBPS/a.xhtml", laughs, false}}), "实体"},
        {"external entity", EpubEntries(kSimpleOpf, {{"OEBPS/a.xhtml", external, false}}), "实体"},
        {"entities in the package", EpubEntries(laughs, {chapter}), "实体"},
        {"no spine", EpubEntries(noSpine, {chapter}), "spine"},
        {"spine naming nothing", EpubEntries(deadSpine, {chapter}), "spine"},
        {"DRM", EpubEntries(kSimpleOpf, {chapter, {"META-INF/encryption.xml", encryption, false}}),
         "加密"},
        {"no container", {{"mimetype", "application/epub+zip", true}, chapter}, "container.xml"},
        {"package not XML", EpubEntries("<<<not xml", {chapter}), "XML"},
        {"chapter missing", EpubEntries(kSimpleOpf), "缺少"},
    };
}

TEST_F(EpubBookTest, HostileBooksAreRefusedWithAReason) {
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.what);
        const EpubOutcome outcome = Read(c.entries);
        EXPECT_FALSE(outcome.book.has_value());
        // The refusal must contain the case's text, so each fault is reported as what it is.
        EXPECT_NE(outcome.error.find(c.message), std::string::npos) << outcome.error;
    }
}

TEST_F(EpubBookTest, NotAZipIsRefused) {
    const std::string path = dir_.File("fake.epub");
    test::WriteFile(path, "this is not a zip file at all");
    const EpubOutcome outcome = ReadEpubBook(path, "x");
    EXPECT_FALSE(outcome.book);
    EXPECT_NE(outcome.error.find("不是有效的 EPUB"), std::string::npos) << outcome.error;
}

// An entry encrypted in the zip itself (AES, as some tools write) cannot be read: refused.
TEST_F(EpubBookTest, ZipEncryptedEntryIsRefused) {
    const std::string path = dir_.File("locked.epub");
    int error = 0;
    // Creates a new archive at the path, truncating anything already there.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // libzip reads the buffers only at zip_close: they must live until then.
    const std::vector<ZipEntry> entries =
        EpubEntries(kSimpleOpf, {{"OEBPS/a.xhtml", Xhtml("<p>x</p>"), false}});
    for (const ZipEntry& e : entries) {
        // A freep of 0 means libzip does not free these buffers; they belong to entries.
        zip_source_t* source = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        // Only the chapter entry is AES-256 encrypted; a libzip that cannot write encrypted
        // entries discards the archive and skips the test.
        if (e.name == "OEBPS/a.xhtml" &&
            zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                    "secret") != 0) {
            // Frees the archive without writing it to disk.
            zip_discard(zip);
            GTEST_SKIP() << "this libzip writes no encrypted entries";
        }
    }
    ASSERT_EQ(zip_close(zip), 0);
    const EpubOutcome outcome = ReadEpubBook(path, "x");
    EXPECT_FALSE(outcome.book);
    EXPECT_NE(outcome.error.find("加密"), std::string::npos) << outcome.error;
}

TEST(ResolveHref, StaysInsideTheArchive) {
    // A reference is resolved against the referring file's directory; percent escapes are decoded
    // and a fragment is dropped, while climbing above the root, absolute paths, URLs with a scheme
    // and fragment-only references give nothing.
    EXPECT_EQ(ResolveHref("OEBPS/text/c1.xhtml", "../images/a.png").value_or(""),
              "OEBPS/images/a.png");
    EXPECT_EQ(ResolveHref("OEBPS/content.opf", "text/c%201.xhtml#x").value_or(""),
              "OEBPS/text/c 1.xhtml");
    EXPECT_EQ(ResolveHref("content.opf", "./a.xhtml").value_or(""), "a.xhtml");
    EXPECT_FALSE(ResolveHref("OEBPS/content.opf", "../../etc/passwd"));
    EXPECT_FALSE(ResolveHref("OEBPS/a.xhtml", "/etc/passwd"));
    EXPECT_FALSE(ResolveHref("OEBPS/a.xhtml", "http://example.com/a.png"));
    EXPECT_FALSE(ResolveHref("OEBPS/a.xhtml", "#note"));
}

} // namespace
} // namespace veltrane::localbook
