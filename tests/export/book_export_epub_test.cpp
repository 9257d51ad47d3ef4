/*
 * Tests the EPUB export from end to end. Each test builds an OfflineBook with the fixture helpers,
 * exports it into a temporary directory with ExportBookAsEpub, and reads the archive's entries
 * back into memory with libzip. XML parts are checked through libxml2 XPath queries, with the EPUB
 * namespaces bound to short prefixes. Chapter bodies are compared as raw markup after the heading.
 * The last test runs the epubcheck validator through Java on a book of hostile chapters and
 * demands a report with no error or warning.
 */
#include "export/book_export.h"
#include "export/book_export_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <zip.h>

#include <cstdio>
#include <map>
#include <sys/wait.h>

namespace veltrane {
namespace {

using test::BookWith;
using test::FailedChapter;
using test::StoredChapter;

struct ZipContent {
    // The order is kept so that a test can check the entry sequence, which starts with "mimetype".
    std::vector<std::string> names; // in archive order
    std::map<std::string, std::string> files;
};

ZipContent ReadZip(const std::string& file) {
    ZipContent content;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, nullptr);
    if (!archive) {
        // The content is left empty, so the test's later lookups of entries fail as well.
        ADD_FAILURE() << "not a ZIP archive: " << file;
        return content;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // The string is sized from the entry's uncompressed size, and the read must fill all of
        // it.
        std::string bytes(st.size, '\0');
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(entry, bytes.data(), bytes.size()), static_cast<zip_int64_t>(st.size));
        zip_fclose(entry);
        content.names.push_back(st.name);
        // If a name occurred twice, `files` would keep only the last bytes while `names` listed
        // both.
        content.files[st.name] = bytes;
    }
    zip_close(archive);
    return content;
}

ZipContent ExportedEpub(const OfflineBook& book) {
    test::TempDir dir;
    const std::string file = dir.File("book.epub");
    // The archive is read while the temporary directory is still in scope, and callers get only
    // the in-memory copy.
    const ExportOutcome outcome = ExportBookAsEpub(book, file);
    // This is EXPECT rather than ASSERT, so a failed export still goes on to read the file and
    // reports what it finds.
    EXPECT_TRUE(outcome.ok) << outcome.message;
    return ReadZip(file);
}

// The texts an XPath finds in an XML document (namespaces: x for XHTML, opf, dc, ncx).
std::vector<std::string> Select(const std::string& xml, const char* path) {
    std::vector<std::string> texts;
    // NONET stops libxml2 from fetching anything over the network. HUGE lifts its default limits
    // on size and depth.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) {
        ADD_FAILURE() << "not well-formed XML:\n" << xml.substr(0, 2000);
        return texts;
    }
    xmlXPathContext* context = xmlXPathNewContext(doc);
    // XPath 1.0 has no default namespace, so a query such as "//h1" would match nothing in XHTML.
    // Every element must be named through one of these prefixes.
    const auto ns = [&](const char* prefix, const char* uri) {
        xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>(prefix),
                           reinterpret_cast<const xmlChar*>(uri));
    };
    ns("x", "http://www.w3.org/1999/xhtml");
    ns("opf", "http://www.idpf.org/2007/opf");
    ns("dc", "http://purl.org/dc/elements/1.1/");
    ns("ncx", "http://www.daisy.org/z3986/2005/ncx/");
    xmlXPathObject* found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context);
    if (found && found->nodesetval) {
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
            // This gives the joined text of an element and all its descendants, or an attribute's
            // value, so any markup inside a title does not appear in the result.
            xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
            texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
    }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
    return texts;
}

// What lies between <body> and </body> of a chapter document, after its heading.
std::string BodyAfterHeading(const std::string& xhtml) {
    // The + 5 skips the "</h1>" itself. When either marker is missing, the whole document is
    // returned with a prefix, so the failed comparison shows it.
    const size_t start = xhtml.find("</h1>");
    const size_t end = xhtml.rfind("</body>");
    if (start == std::string::npos || end == std::string::npos)
        return "(no body) " + xhtml;
    return xhtml.substr(start + 5, end - start - 5);
}

using Texts = std::vector<std::string>;

TEST(BookExportEpubTest, MetadataAndTableOfContentsNameTheBookAndEveryChapter) {
    // A failed chapter with `failed` cleared stands for one not yet downloaded. Together with the
    // others, this gives one chapter in each of the three states.
    OfflineChapter pending = FailedChapter(2, "第三章 未下");
    pending.failed = false;
    const OfflineBook book = BookWith({StoredChapter(0, "第一章 \"引号\" & <b>粗</b>", "正文"),
                                       FailedChapter(1, "第二章"), pending},
                                      "书名 \"<&>\"\x01", "作者 & 某");
    const ZipContent epub = ExportedEpub(book);

    const Texts expectedNames{"mimetype",          "META-INF/container.xml", "OEBPS/content.opf",
                              "OEBPS/nav.xhtml",   "OEBPS/toc.ncx",          "OEBPS/c0001.xhtml",
                              "OEBPS/c0002.xhtml", "OEBPS/c0003.xhtml"};
    EXPECT_EQ(epub.names, expectedNames);
    const std::string opf = epub.files.at("OEBPS/content.opf");
    // The expected title has lost the \x01 control byte that the book's title carries.
    EXPECT_EQ(Select(opf, "//dc:title"), Texts{"书名 \"<&>\""});
    EXPECT_EQ(Select(opf, "//dc:creator"), Texts{"作者 & 某"});
    // The failed and pending chapters keep their places in the spine.
    EXPECT_EQ(Select(opf, "//opf:spine/opf:itemref/@idref"), (Texts{"c0001", "c0002", "c0003"}));

    // Titles are compared as node text, so the <b> here checks only that its text survives, not
    // whether its markup does.
    const Texts titles{"第一章 \"引号\" & 粗", "第二章", "第三章 未下"};
    EXPECT_EQ(Select(epub.files.at("OEBPS/nav.xhtml"), "//x:nav//x:a"), titles);
    EXPECT_EQ(Select(epub.files.at("OEBPS/toc.ncx"), "//ncx:navLabel/ncx:text"), titles);
    EXPECT_EQ(Select(epub.files.at("OEBPS/c0001.xhtml"), "//x:h1"), Texts{titles[0]});
    // A chapter that was not stored still gets a document with a single placeholder paragraph.
    EXPECT_EQ(Select(epub.files.at("OEBPS/c0002.xhtml"), "//x:p"),
              Texts{"（本章下载失败，未收入本书。）"});
    EXPECT_EQ(Select(epub.files.at("OEBPS/c0003.xhtml"), "//x:p"),
              Texts{"（本章尚未下载，未收入本书。）"});
}

TEST(BookExportEpubTest, OneBookKeepsOneIdentifierAcrossExports) {
    const OfflineBook book = BookWith({StoredChapter(0, "章", "文")});
    OfflineBook other = book;
    other.bookId = Gb("2048");
    // Each call exports anew, so equal results show the identifier is derived from the book and
    // not made fresh on each export.
    const auto identifier = [](const OfflineBook& b) {
        return Select(ExportedEpub(b).files["OEBPS/content.opf"], "//dc:identifier");
    };
    EXPECT_EQ(identifier(book), identifier(book));
    EXPECT_NE(identifier(book), identifier(other));
    // rfind with a position of 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(identifier(book).at(0).rfind("urn:uuid:", 0), 0u);
}

TEST(BookExportEpubTest, BodiesBecomeParagraphsOfSimpleMarkup) {
    struct Case {
        const char* what;
        std::string body;
        std::string xhtml; // what follows the chapter's heading
    };
    const Case cases[] = {
        {"br stays, p and div make paragraphs", "一<br>二<p>三</p><div>四<div>五</div></div>",
         "<p>一<br/>二</p><p>三</p><p>四</p><p>五</p>"},
        {"a run of line breaks parts paragraphs, breaks at the edges go",
         "<br /><br />&nbsp;&nbsp;甲<br />\n<br />\n&nbsp;&nbsp;乙<br>丙<br /><br />",
         "<p>\xC2\xA0\xC2\xA0甲</p><p>\xC2\xA0\xC2\xA0乙<br/>丙</p>"},
        {"emphasis is kept, unknown elements give their text",
         "<font color=red>红<b>粗<i>斜</i></b><strike>删</strike></font><a href=\"x\">链</a>",
         "<p>红<b>粗<i>斜</i></b><s>删</s>链</p>"},
        {"a block inside emphasis splits it across paragraphs", "<b>甲<div>乙</div>丙</b>",
         "<p><b>甲</b></p><p><b>乙</b></p><p><b>丙</b></p>"},
        {"scripts, frames, forms, images and event handlers go",
         "<p onclick=\"steal()\" style=\"x\">文<script>evil()</script><iframe src=\"http://x\">"
         "</iframe><form action=x><input name=a><button>b</button></form>"
         "<img src=\"http://x/a.png\" onerror=\"evil()\"><object data=x></object></p>",
         "<p>文</p>"},
        {"lines of preformatted text stay lines", "<pre>甲\n乙</pre>", "<p>甲<br/>乙</p>"},
        {"text is escaped", "a &lt; b &amp;&amp; c > d \"q\" 1<2",
         "<p>a &lt; b &amp;&amp; c &gt; d \"q\" 1&lt;2</p>"},
        {"control characters go", "甲\x01\x08\x0b\x1f乙", "<p>甲乙</p>"},
        {"white space between blocks makes no paragraph", "<p>一</p>\n  \n<p>二</p>",
         "<p>一</p><p>二</p>"},
        {"an empty body is an empty chapter", "", ""},
    };
    for (const Case& c : cases) {
        // Any failure message then names the case that produced it.
        SCOPED_TRACE(c.what);
        ZipContent epub = ExportedEpub(BookWith({StoredChapter(0, "章", c.body)}));
        EXPECT_EQ(BodyAfterHeading(epub.files["OEBPS/c0001.xhtml"]), c.xhtml);
    }
}

// Debian's /usr/bin/epubcheck needs the kernel to run jars directly; the jar runs anywhere.
std::string RunEpubcheck(const std::string& file, int& exitCode) {
    // The file name is passed in single quotes, and 2>&1 merges the validator's stderr into the
    // captured report.
    const std::string command = "java -jar /usr/share/java/epubcheck.jar '" + file + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    // The loop reads until end of file. If popen failed, `out` is null and the report stays empty.
    for (size_t n; out && (n = fread(buffer, 1, sizeof buffer, out)) > 0;)
        output.append(buffer, n);
    const int status = out ? pclose(out) : -1;
    // exitCode stays -1 unless the command ended with a normal exit.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// Chapters as hostile as sites get: scripts, frames, forms, unclosed and misnested tags, stray
// bytes and entities, odd titles, a chapter that failed, a huge body and deep nesting.
OfflineBook HostileBook() {
    std::string huge;
    // 60000 sentences with a line break each make a body far larger than an ordinary chapter.
    for (int i = 0; i < 60000; ++i)
        huge += "很长的正文，第" + std::to_string(i) + "句。<br>";
    std::string deep;
    // The 5000 rounds open four tags each and close none, for 20000 levels of nesting.
    for (int i = 0; i < 5000; ++i)
        deep += "<div><b><span><p>";
    deep += "深处";
    OfflineBook book = BookWith(
        {StoredChapter(0, "第一章", "第一段<br>第二段<p>第三段</p>"),
         StoredChapter(1, "\"<script>&amp;\x02</script>\" < & ' >",
                       "<script>alert(1)</script><iframe src=x></iframe>"
                       "<p onclick=x>点<b>粗<div>块</div>尾</b></p><form><input></form>"),
         StoredChapter(2, "", "<b>未闭合 <i>标签 <p>段 \x01\x02 & < > &nbsp; &bogus; \x80"),
         FailedChapter(3, "第四章 失败"),
         StoredChapter(4, "表格与列表",
                       "<table><tr><td>格</td></tr></table><ul><li>一</li></ul>"
                       "<img src=http://x/y.png alt=图><a href=\"http://x\">链接</a>"
                       "<h2>标题</h2><blockquote><p>引</p></blockquote>"
                       "<meta charset=big5><svg><circle/></svg><math><mi>x</mi></math>"),
         StoredChapter(5, "长", huge), StoredChapter(6, "深", deep)},
        "书 \"名\" <&>\x1b", "<i>作者</i> & \"某\"");
    // Bytes that are no GB18030 at all, as a site with a wrong charset gives.
    book.chapters[2].body += "\x81\xFF\x80\x30 \xFE";
    // These bytes are appended after BookWith, straight into the stored body and title.
    book.chapters[4].title += "\xFF\x81";
    return book;
}

// The test needs java and the epubcheck jar at the path RunEpubcheck uses.
TEST(BookExportEpubTest, EpubcheckFindsNoErrorOrWarningInABookOfHostileChapters) {
    test::TempDir dir;
    const std::string file = dir.File("hostile.epub");
    const ExportOutcome outcome = ExportBookAsEpub(HostileBook(), file);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    int exitCode = -1;
    const std::string report = RunEpubcheck(file, exitCode);
    std::printf("%s", report.c_str()); // kept in the test log: the validator's own words
    // A clean result requires all four checks: exit code 0, the success sentence, and neither
    // "WARNING" nor "ERROR" anywhere in the report.
    EXPECT_EQ(exitCode, 0) << report;
    EXPECT_NE(report.find("No errors or warnings detected."), std::string::npos) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
    EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
}

} // namespace
} // namespace veltrane
