/*
 * Serves the third demo site under /shuwu/. Each page is built as UTF-8 from Head, a body and
 * Tail, then sent through GbkPage, so every page, the 404 page included, goes out as GBK.
 * HandlePagedSiteRequest splits the path and sends the start page and the path-segment search
 * straight to their builders. Any other path must name a "<subId>_<id>" folder that BookOfFolder
 * resolves to a book, and BookPage then picks a catalogue page or a chapter by its file name.
 * Catalogue pages count down from the newest chapter, kPagedSiteChaptersPerPage at a time, and
 * CataloguePageCount, CataloguePageFile and BookPage's bounds checks must agree on that numbering.
 */
#include "paged_site.h"

#include "demo_library.h"
#include "demo_pages.h"
#include "demo_site.h"
#include "text/codepage.h"

#include <string>

namespace veltrane::demo {
namespace {

// The meta tag declares GBK inside the page as well as in the header GbkPage sets; the title is
// escaped, while the site name is a constant inserted as it is.
std::string Head(std::string_view title) {
    return "<!DOCTYPE html>\n<html>\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n<title>" +
           EscapeHtml(title) + "-" + std::string(kPagedSiteName) +
           "</title>\n<style>body{max-width:860px;margin:0 auto}"
           ".listmain dd{display:inline-block;width:32%}"
           "#content{font-size:18px;line-height:1.8}</style>\n</head>\n<body>\n"
           "<div class=\"top\"><a href=\"/shuwu/\">" +
           std::string(kPagedSiteName) + "</a></div>\n";
}

std::string Tail() {
    return "<div class=\"footer\">演示书屋 · 书籍均为程序生成的演示文本</div>\n</body>\n</html>\n";
}

HttpResponse NotFound() {
    return GbkPage(Head("页面不存在") + "<p>页面不存在。</p>\n" + Tail(), 404);
}

std::string BookFolder(const DemoBook& book) {
    return "/shuwu/" + std::to_string(book.SubId()) + "_" + std::to_string(book.id) + "/";
}

int CataloguePageCount(const DemoBook& book) {
    // Ceiling division: 95 chapters give (95 + 39) / 40 = 3 pages.
    return (book.chapterCount + kPagedSiteChaptersPerPage - 1) / kPagedSiteChaptersPerPage;
}

std::string CataloguePageFile(int page) {
    // Page 1 has no file of its own, since it is the folder address itself.
    return page == 1 ? std::string() : "index_" + std::to_string(page) + ".html";
}

HttpResponse HomePage() {
    std::string page = Head("首页") + "<h1>" + std::string(kPagedSiteName) + "</h1>\n<ul>\n";
    for (const DemoBook& book : DemoBooks())
        page += "<li><a href=\"" + BookFolder(book) + "\">" + EscapeHtml(book.title) + "</a>/" +
                EscapeHtml(book.author) + "</li>\n";
    return GbkPage(page + "</ul>\n" + Tail());
}

HttpResponse SearchPage(std::string_view encodedKey) {
    const std::string key = Gb18030ToUtf8(DecodeFormValue(encodedKey));
    std::string page = Head("搜索结果") + "<ul class=\"novelslist\">\n";
    for (const DemoBook* book : SearchDemoBooks(key))
        page += "<li><span class=\"s2\"><a href=\"" + BookFolder(*book) + "\">" +
                EscapeHtml(book->title) + "</a></span><span class=\"s4\">" +
                EscapeHtml(book->author) + "</span><span class=\"s5\">" +
                std::to_string(book->chapterCount) + "章</span></li>\n";
    return GbkPage(page + "</ul>\n" + Tail());
}

// Page p holds the chapters from the newest down: page 1 the newest forty, and so on.
HttpResponse CataloguePage(const DemoBook& book, int p) {
    std::string page = Head(book.title) + "<div id=\"info\"><h1>" + EscapeHtml(book.title) +
                       "</h1><p>作者：" + EscapeHtml(book.author) + "</p></div>\n";
    page += "<div class=\"listmain\"><dl>\n";
    // With 95 chapters, page 2 starts at 95 - 40 = 55 and lists 55 down to 16; page 3 lists 15
    // down to 1, where n > 0 ends the loop early.
    const int newest = book.chapterCount - (p - 1) * kPagedSiteChaptersPerPage;
    for (int n = newest; n > 0 && n > newest - kPagedSiteChaptersPerPage; --n)
        page += "<dd><a href=\"" + std::to_string(n) + ".html\">" +
                EscapeHtml(ChapterHeading(book, n)) + "</a></dd>\n";
    page += "</dl></div>\n<div class=\"listpage\">第" + std::to_string(p) + "/" +
            std::to_string(CataloguePageCount(book)) + "页 ";
    // The previous page is linked from the folder because page 1's file name is empty, and an
    // empty href would point back at the current page; the next page is never page 1, so a bare
    // file name works there.
    if (p > 1)
        page += "<a href=\"" + BookFolder(book) + CataloguePageFile(p - 1) + "\">上一页</a> ";
    if (p < CataloguePageCount(book))
        page += "<a href=\"" + CataloguePageFile(p + 1) + "\">下一页</a>";
    return GbkPage(page + "</div>\n" + Tail());
}

// Links here are relative to the book folder, with "./" leading to catalogue page 1; the first
// chapter has no previous link and the last no next link.
HttpResponse ReadingPage(const DemoBook& book, int n) {
    const std::string heading = ChapterHeading(book, n);
    std::string page = Head(heading) + "<div class=\"content\"><h1>" + EscapeHtml(heading) +
                       "</h1>\n<div id=\"content\"><br /><br /><span style=\"font-weight:normal\">";
    for (const std::string& paragraph : ChapterParagraphs(book, n))
        page += "&nbsp;&nbsp;&nbsp;&nbsp;" + EscapeHtml(paragraph) + "<br /><br />\n";
    page += "</span></div>\n<div class=\"page_chapter\">";
    if (n > 1)
        page += "<a href=\"" + std::to_string(n - 1) + ".html\">上一章</a> ";
    page += "<a href=\"./\">章节列表</a>";
    if (n < book.chapterCount)
        page += " <a href=\"" + std::to_string(n + 1) + ".html\">下一章</a>";
    return GbkPage(page + "</div>\n</div>\n" + Tail());
}

// "<subId>_<id>" naming one of the books, with its own sub-id.
const DemoBook* BookOfFolder(std::string_view folder) {
    // Exactly one '_' is allowed: "3_12" gives two parts, while "312" or "3_12_1" give null.
    const auto parts = Split(folder, '_');
    if (parts.size() != 2)
        return nullptr;
    const auto subId = PathNumber(parts[0]);
    const auto id = PathNumber(parts[1]);
    const DemoBook* book = id ? FindDemoBook(*id) : nullptr;
    // The same rule as the first site: the id finds the book and the sub-id must be that book's
    // own.
    return book && subId && *subId == book->SubId() ? book : nullptr;
}

HttpResponse BookPage(const DemoBook& book, std::string_view file) {
    constexpr std::string_view kSuffix = ".html";
    // An empty file is the folder address itself, catalogue page 1.
    if (file.empty())
        return CataloguePage(book, 1);
    if (!file.ends_with(kSuffix))
        return NotFound();
    const std::string_view stem = file.substr(0, file.size() - kSuffix.size());
    if (stem.starts_with("index_")) {
        const auto p = PathNumber(stem.substr(6));
        // Numbers below 2 are refused, so page 1 is reached only through the folder and
        // "index_1.html" is a 404.
        if (!p || *p < 2 || *p > CataloguePageCount(book))
            return NotFound();
        return CataloguePage(book, *p);
    }
    const auto n = PathNumber(stem);
    if (!n || *n < 1 || *n > book.chapterCount)
        return NotFound();
    return ReadingPage(book, *n);
}

} // namespace

HttpResponse HandlePagedSiteRequest(std::string_view path) {
    // "/shuwu/search/abc/" gives five pieces with an empty last one; "/shuwu/3_12/5.html" and
    // "/shuwu/3_12/" give four.
    const auto segments = Split(path, '/'); // "", "shuwu", ...
    if (path == kPagedSitePrefix)
        return HomePage();
    // The search needs its trailing slash: "/shuwu/search/abc" has four pieces, falls through to
    // the folder lookup, and "search" names no book.
    if (segments.size() == 5 && segments[2] == "search" && segments[4].empty())
        return SearchPage(segments[3]);
    if (segments.size() != 4)
        return NotFound();
    const DemoBook* book = BookOfFolder(segments[2]);
    return book ? BookPage(*book, segments[3]) : NotFound();
}

} // namespace veltrane::demo
