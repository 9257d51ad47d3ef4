/*
 * Builds EPUB files for the local-import tests. EpubEntries always puts the mimetype, the
 * container document and the package document first, then appends the entries a case adds.
 * WriteEpub zips that list with ZipArchive and writes the bytes to a path. GoodEpub3 and
 * NcxOnlyEpub are two fixed books, each built so a test can check one way titles, chapters and
 * images are found.
 */
#pragma once
// EPUB files written by the tests: a package of the entries given, zipped with libzip, so each
// case shows the one thing it is about.

#include "export/zip_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace veltrane::localbook::test {

// The container always names OEBPS/content.opf, so a package only takes effect at that path, which
// is where EpubEntries stores it.
inline const std::string kContainer =
    R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)";

// The body is inserted verbatim, so callers must pass well-formed XHTML; the head always carries a
// title and an empty style element.
inline std::string Xhtml(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title><style>p{}</style></head><body>)" +
           body + "</body></html>";
}

// Image bytes that must come back exactly, zero bytes and high bytes included.
inline constexpr char kPixelPngBytes[] = "\x89PNG\r\n\x1a\n"
                                         "\0\0\0\x0d"
                                         "IHDR"
                                         "\x00\xff\x10\x80\xfe"
                                         "IEND";
// sizeof counts the null that ends the literal, so subtracting 1 keeps exactly the listed bytes;
// building the string from the pointer alone would stop at the first zero byte.
inline const std::string kPixelPng(kPixelPngBytes, sizeof kPixelPngBytes - 1);

// `more` is taken by value so its entries can be moved in rather than copied; the mimetype entry
// is the only one made with the third field true.
inline std::vector<ZipEntry> EpubEntries(const std::string& opf, std::vector<ZipEntry> more = {}) {
    std::vector<ZipEntry> entries{{"mimetype", "application/epub+zip", true},
                                  {"META-INF/container.xml", kContainer, false},
                                  {"OEBPS/content.opf", opf, false}};
    // Appended after the three fixed entries, keeping the order the caller gave.
    for (ZipEntry& e : more)
        entries.push_back(std::move(e));
    return entries;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode writes \r\n and zero bytes unchanged; the temporary stream flushes and closes at
    // the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void WriteEpub(const std::string& path, const std::vector<ZipEntry>& entries) {
    // On failure ASSERT_TRUE returns from this helper only, so no file is written and the calling
    // test goes on to its own checks.
    const std::optional<std::string> zip = ZipArchive(entries);
    ASSERT_TRUE(zip.has_value());
    WriteFile(path, *zip);
}

// EPUB 3 with a nav document, two chapters (one with an image in a sibling folder), a cover image
// and a stylesheet.
inline std::vector<ZipEntry> GoodEpub3() {
    // The title holds an escaped ampersand that the import should decode. The spine lists only c1
    // and c2, so the nav document is not a chapter. The second chapter's href is percent-encoded
    // and must match the stored name with a space.
    const std::string opf =
        R"(<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">x</dc:identifier><dc:title>山中 &amp; 水边</dc:title><dc:creator>某作者</dc:creator><dc:language>zh</dc:language></metadata><manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/><item id="c1" href="text/c1.xhtml" media-type="application/xhtml+xml"/><item id="c2" href="text/c%202.xhtml" media-type="application/xhtml+xml"/><item id="img" href="images/pic.png" media-type="image/png"/><item id="css" href="style.css" media-type="text/css"/></manifest><spine><itemref idref="c1"/><itemref idref="c2"/></spine></package>)";
    // A landmarks nav comes first and points at chapter 2 with a non-title label; only the toc nav
    // should supply titles. One link carries a #start fragment and one label holds <b> markup that
    // the import test expects stripped.
    const std::string nav = Xhtml(
        R"(<nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="landmarks"><ol><li><a href="text/c2.xhtml">不是目录</a></li></ol></nav><nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="toc"><ol><li><a href="text/c1.xhtml#start">第一章 入山</a></li><li><a href="text/c%202.xhtml">第二章 <b>临水</b></a></li></ol></nav>)");
    // Chapter 1 mixes an escaped angle bracket, a <br/>, a script and an image whose
    // ../images/pic.png resolves from text/ to OEBPS/images/pic.png.
    return EpubEntries(
        opf, {{"OEBPS/nav.xhtml", nav, false},
              {"OEBPS/text/c1.xhtml",
               Xhtml("<h1>入山</h1><p>第一段 &lt;有尖括号&gt;。</p><div>第二段<br/>第三段</div>"
                     "<script>alert(1)</script><p><img src=\"../images/pic.png\" alt=\"图\"/></p>"),
               false},
              {"OEBPS/text/c 2.xhtml", Xhtml("<p>临水&nbsp;而居。</p>"), false},
              {"OEBPS/images/pic.png", kPixelPng, false},
              {"OEBPS/style.css", "p{margin:0}", false}});
}

// EPUB 2: the titles only in the NCX.
inline std::vector<ZipEntry> NcxOnlyEpub() {
    // Version 2.0 with spine toc="ncx"; three spine items but no nav document, so titles can only
    // come from the NCX.
    const std::string opf =
        R"(<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>旧书</dc:title></metadata><manifest><item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/><item id="a" href="a.html" media-type="application/xhtml+xml"/><item id="b" href="b.html" media-type="application/xhtml+xml"/><item id="c" href="c.html" media-type="application/xhtml+xml"/></manifest><spine toc="ncx"><itemref idref="a"/><itemref idref="b"/><itemref idref="c"/></spine></package>)";
    // p1a is nested inside p1 and points into a.html at a fragment; c.html has no navPoint at all.
    const std::string ncx =
        R"(<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap><navPoint id="p1"><navLabel><text>序章</text></navLabel><content src="a.html"/><navPoint id="p1a"><navLabel><text>序章 下</text></navLabel><content src="a.html#x"/></navPoint></navPoint><navPoint id="p2"><navLabel><text>第一回 故人</text></navLabel><content src="b.html"/></navPoint></navMap></ncx>)";
    // c.html opens with an h2 but has no NCX entry, so its title must come from somewhere other
    // than the NCX.
    return EpubEntries(opf, {{"OEBPS/toc.ncx", ncx, false},
                             {"OEBPS/a.html", Xhtml("<p>甲。</p>"), false},
                             {"OEBPS/b.html", Xhtml("<p>乙。</p>"), false},
                             {"OEBPS/c.html", Xhtml("<h2>无目录的一章</h2><p>丙。</p>"), false}});
}

} // namespace veltrane::localbook::test
