/*
 * Serves the second demo site under /wenku/, whose pages go out as UTF-8 with a bare "text/html"
 * Content-Type and no meta charset. HandleUtf8SiteRequest routes the start page and the GET search
 * itself, and BookPage checks "/wenku/book/<subId>/<id>/" and the chapter file before building a
 * catalogue or one page of a chapter. A chapter is split into Utf8SitePageCount(n) pages:
 * ChapterText picks each page's share of the paragraphs and adds the ad line, the watermark and a
 * "continued" line. ChapterPartPage links pages and chapters with a mix of relative and
 * root-relative addresses. ParsePageFile and the page-count check in BookPage accept the same
 * addresses that PageFile produces for links.
 */
#include "utf8_site.h"

#include "demo_library.h"
#include "demo_pages.h"
#include "demo_site.h"

#include <string>

namespace veltrane::demo {
namespace {

// How many of the newest chapters are repeated in the "latest" block above the full list.
constexpr int kLatestShown = 6;
// The ad and the watermark the profile's cleaning patterns take out again.
constexpr std::string_view kAdLine = "请记住本站域名：wenku.demo，手机版阅读更方便！";
constexpr std::string_view kWatermark = "（演示文库 wenku.demo）";
// Added at the end of every page of a chapter except its last.
constexpr std::string_view kUnfinished = "本章未完，请点击下一页继续阅读。";

// UTF-8 as it comes, and no charset declared anywhere: the reader has to know.
HttpResponse Utf8Page(std::string html, int status = 200) {
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Not Found";
    response.headers = {{"Content-Type", "text/html"}};
    // The html is moved in unchanged; there is no encoding step, unlike GbkPage.
    response.body = std::move(html);
    return response;
}

std::string Head(std::string_view title) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<title>" + EscapeHtml(title) + " - " +
           std::string(kUtf8SiteName) +
           "</title>\n<style>body{max-width:760px;margin:0 auto;font-family:sans-serif}"
           ".latest,.list{border:1px solid #ddd;margin:8px 0;padding:4px 12px}"
           "#chaptercontent{font-size:18px;line-height:1.8}</style>\n</head>\n<body>\n"
           "<div class=\"nav\"><a href=\"/wenku/\">" +
           std::string(kUtf8SiteName) +
           "</a><form action=\"/wenku/search\" method=\"get\"><input name=\"q\" />"
           "<button>搜索</button></form></div>\n";
}

std::string Tail() {
    return "<div class=\"footer\">演示文库 · 书籍均为程序生成的演示文本</div>\n</body>\n</html>\n";
}

HttpResponse NotFound() {
    return Utf8Page(Head("页面不存在") + "<p>页面不存在。</p>\n" + Tail(), 404);
}

std::string BookFolder(const DemoBook& book) {
    return "/wenku/book/" + std::to_string(book.SubId()) + "/" + std::to_string(book.id) + "/";
}

std::string PageFile(int chapter, int page) {
    // PageFile(3, 1) is "3.html" and PageFile(3, 2) is "3_2.html"; page 1 never carries a suffix.
    return std::to_string(chapter) + (page > 1 ? "_" + std::to_string(page) : "") + ".html";
}

std::string ChapterItem(const DemoBook& book, int n) {
    return "<li><a href=\"" + BookFolder(book) + PageFile(n, 1) + "\">" +
           EscapeHtml(ChapterHeading(book, n)) + "</a></li>\n";
}

HttpResponse HomePage() {
    std::string page = Head("首页") + "<h1>" + std::string(kUtf8SiteName) + "</h1>\n<ul>\n";
    for (const DemoBook& book : DemoBooks())
        page += "<li><a href=\"" + BookFolder(book) + "\">" + EscapeHtml(book.title) + "</a> " +
                EscapeHtml(book.author) + "</li>\n";
    return Utf8Page(page + "</ul>\n" + Tail());
}

HttpResponse SearchPage(std::string_view query) {
    // The q value is percent-decoded but passed to SearchDemoBooks with no code-page conversion,
    // unlike the searches of the two GBK sites.
    const std::string key = FormField(query, "q");
    std::string page = Head("搜索") + "<div class=\"results\">\n";
    for (const DemoBook* book : SearchDemoBooks(key))
        page += "<div class=\"result\"><h3><a href=\"" + BookFolder(*book) + "\">" +
                EscapeHtml(book->title) + "</a></h3><p class=\"author\">作者：" +
                EscapeHtml(book->author) + "</p><p class=\"intro\">" + EscapeHtml(book->intro) +
                "</p></div>\n";
    return Utf8Page(page + "</div>\n" + Tail());
}

HttpResponse CataloguePage(const DemoBook& book) {
    std::string page = Head(book.title) + "<h1>" + EscapeHtml(book.title) + "</h1>\n<p>作者：" +
                       EscapeHtml(book.author) + "</p>\n";
    page += "<div class=\"latest\"><h2>最新章节</h2><ul>\n";
    // Newest first: with four chapters the block lists 4 down to 1 and stops at n > 0, and the
    // full list below repeats them in order.
    for (int n = book.chapterCount; n > 0 && n > book.chapterCount - kLatestShown; --n)
        page += ChapterItem(book, n);
    page += "</ul></div>\n<div class=\"list\"><h2>全部章节</h2><ul>\n";
    for (int n = 1; n <= book.chapterCount; ++n)
        page += ChapterItem(book, n);
    return Utf8Page(page + "</ul></div>\n" + Tail());
}

// The first position at or after `at` where a UTF-8 character starts.
std::size_t CharacterStart(const std::string& text, std::size_t at) {
    // Continuation bytes have the form 10xxxxxx; skipping them lands on the next character's lead
    // byte or on the end.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// Page p of chapter n: its share of the paragraphs, the ad after the first paragraph of the
// first page, the watermark inside the last paragraph of every page.
std::string ChapterText(const DemoBook& book, int n, int p, int pages) {
    const std::vector<std::string> paragraphs = ChapterParagraphs(book, n);
    const std::size_t count = paragraphs.size();
    // With 13 paragraphs over 3 pages, page 1 takes 0..3, page 2 4..7 and page 3 8..12; the
    // integer division gives the extra paragraph to the last page.
    const std::size_t from = count * static_cast<std::size_t>(p - 1) / pages;
    const std::size_t to = count * static_cast<std::size_t>(p) / pages;
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        std::string paragraph = EscapeHtml(paragraphs[i]);
        // The watermark goes into the middle of the page's last paragraph, moved forward to a
        // character boundary so no UTF-8 character is cut.
        if (i + 1 == to)
            paragraph.insert(CharacterStart(paragraph, paragraph.size() / 2),
                             std::string(kWatermark));
        text += "&nbsp;&nbsp;&nbsp;&nbsp;" + paragraph + "<br /><br />\n";
        // The ad follows only the first paragraph of page 1.
        if (p == 1 && i == from)
            text += std::string(kAdLine) + "<br /><br />\n";
    }
    if (p < pages)
        text += std::string(kUnfinished) + "<br /><br />\n";
    return text;
}

HttpResponse ChapterPartPage(const DemoBook& book, int n, int p) {
    // Odd chapters have three pages and even ones two.
    const int pages = Utf8SitePageCount(n);
    const std::string heading = ChapterHeading(book, n);
    std::string page = Head(heading) + "<h1 class=\"title\">" + EscapeHtml(heading) + "（" +
                       std::to_string(p) + "/" + std::to_string(pages) + "）</h1>\n";
    page += "<div id=\"chaptercontent\"><br /><br /><span style=\"font-weight:normal\">" +
            ChapterText(book, n, p, pages) + "</span></div>\n<div class=\"pager\">";
    // The previous-chapter link goes to that chapter's first page.
    if (n > 1)
        page += "<a href=\"" + BookFolder(book) + PageFile(n - 1, 1) + "\">上一章</a> ";
    // A chapter's earlier pages link to their next page; only its last page links to the next
    // chapter, and the book's last chapter links to neither.
    page += "<a href=\"" + BookFolder(book) + "\">目录</a> ";
    // The second page is linked relatively, the third from the root, as sites mix them.
    if (p < pages)
        page += "<a href=\"" + (p == 1 ? PageFile(n, 2) : BookFolder(book) + PageFile(n, p + 1)) +
                "\" rel=\"next\">下一页</a>";
    else if (n < book.chapterCount)
        page += "<a href=\"" + BookFolder(book) + PageFile(n + 1, 1) + "\">下一章</a>";
    return Utf8Page(page + "</div>\n" + Tail());
}

// "<n>.html" or "<n>_<p>.html" of chapter n, page p; nothing otherwise.
bool ParsePageFile(std::string_view file, int& n, int& p) {
    constexpr std::string_view kSuffix = ".html";
    if (!file.ends_with(kSuffix))
        return false;
    // Split always returns at least one piece, so parts[0] exists even for ".html", whose empty
    // stem PathNumber refuses.
    const auto parts = Split(file.substr(0, file.size() - kSuffix.size()), '_');
    const auto chapter = PathNumber(parts[0]);
    const auto page = parts.size() == 2 ? PathNumber(parts[1]) : std::optional<int>(1);
    // A "_1" suffix is refused so page 1 keeps a single address; three or more parts, as in
    // "3_2_1.html", are refused too.
    if (!chapter || !page || parts.size() > 2 || (parts.size() == 2 && *page < 2))
        return false;
    n = *chapter;
    p = *page;
    return true;
}

HttpResponse BookPage(std::string_view path) {
    const auto segments = Split(path, '/'); // "", "wenku", "book", subId, id, file
    // "/wenku/book/2/17/" gives six pieces, the last one empty.
    if (segments.size() != 6 || segments[2] != "book")
        return NotFound();
    const auto subId = PathNumber(segments[3]);
    const auto id = PathNumber(segments[4]);
    const DemoBook* book = id ? FindDemoBook(*id) : nullptr;
    if (!book || !subId || *subId != book->SubId())
        return NotFound();
    if (segments[5].empty())
        return CataloguePage(*book);
    int n = 0, p = 0;
    // The page must exist in that chapter: "2_3.html" is a 404, since chapter 2 has two pages.
    if (!ParsePageFile(segments[5], n, p) || n < 1 || n > book->chapterCount ||
        p > Utf8SitePageCount(n))
        return NotFound();
    return ChapterPartPage(*book, n, p);
}

} // namespace

int Utf8SitePageCount(int chapter) {
    return chapter % 2 == 1 ? 3 : 2;
}

HttpResponse HandleUtf8SiteRequest(std::string_view path, std::string_view query) {
    if (path == kUtf8SitePrefix)
        return HomePage();
    // Only this exact path searches; its query carries the q field.
    if (path == "/wenku/search")
        return SearchPage(query);
    // Everything else under the prefix, "/wenku/search/" included, goes to BookPage, which gives
    // 404 for anything not shaped like a book address.
    return BookPage(path);
}

} // namespace veltrane::demo
