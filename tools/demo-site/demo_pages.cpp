/*
 * Builds every page of the demo site as an HTML string, each made of Head, Banner, its own body
 * and Tail. Book data comes from the demo library and passes through EscapeHtml wherever it lands
 * in markup. The head declares charset gbk while these strings are UTF-8, so whatever serves them
 * must encode to match. Book pages link their chapters relatively as n.html, so those links only
 * resolve when the page is served at BookPath with its trailing slash.
 */
#include "demo_pages.h"

namespace veltrane::demo {

namespace {

// The title is escaped here, so callers pass raw text; the site name after the underscore goes in
// as it is.
std::string Head(std::string_view title) {
    return "<!DOCTYPE html>\n<html>\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n"
           "<title>" +
           EscapeHtml(title) + "_" + std::string(kSiteName) +
           "</title>\n"
           "<style>body{font-family:sans-serif;max-width:860px;margin:0 auto;padding:0 12px}"
           "table.grid{border-collapse:collapse;width:100%}"
           "table.grid td,table.grid th{border:1px solid #ccc;padding:4px}"
           "#list dd{display:inline-block;width:30%;margin:2px 0}"
           "#content{font-size:18px;line-height:1.8}</style>\n"
           "</head>\n<body>\n";
}

std::string Banner() {
    return "<div class=\"header\"><a href=\"/\">" + std::string(kSiteName) +
           "</a> | <a href=\"/search.php\">搜索</a></div>\n";
}

// The form posts the key as `searchkey` to /search.php and asks the browser to send it in GBK.
std::string SearchForm() {
    return "<form name=\"articlesearch\" method=\"post\" action=\"/search.php\" "
           "accept-charset=\"gbk\">\n"
           "<input type=\"hidden\" name=\"searchclass\" value=\"1\" />\n"
           "<input type=\"text\" name=\"searchkey\" value=\"\" placeholder=\"书名或作者\" />\n"
           "<input type=\"submit\" value=\"搜 索\" />\n</form>\n";
}

std::string Tail() {
    return "<div class=\"footer\">本站书籍均为程序生成的演示文本。</div>\n</body>\n</html>\n";
}

// The link is absolute, unlike the relative n.html links of the chapter list, because search
// results are served from /search.php rather than from the book's folder.
std::string ChapterLink(const DemoBook& book, int n) {
    return BookPath(book) + std::to_string(n) + ".html";
}

// One row of the results table. The patterns of the demo profile rely on this markup: the book
// link is the first "odd" cell, the author the only "odd" cell holding plain text.
std::string ResultRow(const DemoBook& book) {
    // The word count is a rough figure from the chapter count: 360 chapters give 360*3/10+1 = 109.
    // Books of 100 or more chapters are marked 连载 and shorter ones 完本. The date is the same for
    // every book.
    return "<tr id=\"nr\">\n<td class=\"odd\"><a href=\"" + BookPath(book) + "\">" +
           EscapeHtml(book.title) + "</a></td>\n<td class=\"even\"><a href=\"" +
           ChapterLink(book, book.chapterCount) + "\" target=\"_blank\">" +
           EscapeHtml(ChapterHeading(book, book.chapterCount)) + "</a></td>\n<td class=\"odd\">" +
           EscapeHtml(book.author) + "</td>\n<td class=\"even\">" +
           std::to_string(book.chapterCount * 3 / 10 + 1) +
           "万字</td>\n<td class=\"odd\" align=\"center\">26-12-01</td>\n"
           "<td class=\"even\" align=\"center\">" +
           (book.chapterCount >= 100 ? "连载" : "完本") + "</td>\n</tr>\n";
}

} // namespace

// Escaping byte by byte is exact on UTF-8, because these ASCII bytes never occur inside a
// multibyte character. Single quotes are left as they are, and the markup here puts every
// attribute in double quotes.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The sub-id is the thousand-folder: id 15873 gives /book/15/15873/, and id 3 gives /book/0/3/.
std::string BookPath(const DemoBook& book) {
    return "/book/" + std::to_string(book.SubId()) + "/" + std::to_string(book.id) + "/";
}

std::string StartPage() {
    std::string page = Head("首页") + Banner() + "<h1>" + std::string(kSiteName) + "</h1>\n" +
                       SearchForm() + "<table class=\"grid\">\n";
    page += "<tr><th>书名</th><th>作者</th><th>类别</th><th>简介</th></tr>\n";
    // Every book is listed in library order, with its intro in full.
    for (const DemoBook& book : DemoBooks())
        page += "<tr><td><a href=\"" + BookPath(book) + "\">" + EscapeHtml(book.title) +
                "</a></td><td>" + EscapeHtml(book.author) + "</td><td>" + EscapeHtml(book.genre) +
                "</td><td>" + EscapeHtml(book.intro) + "</td></tr>\n";
    return page + "</table>\n" + Tail();
}

std::string SearchFormPage() {
    return Head("搜索") + Banner() + "<h2>搜索</h2>\n" + SearchForm() + Tail();
}

std::string SearchResultsPage(std::string_view key, const std::vector<const DemoBook*>& books) {
    std::string page = Head("搜索结果") + Banner() + SearchForm();
    page += "<div class=\"search-info\">搜索“" + EscapeHtml(key) + "”，共找到 " +
            std::to_string(books.size()) + " 本书</div>\n";
    page += "<table class=\"grid\" id=\"searchresult\">\n<tr><th>文章名称</th><th>最新章节</th>"
            "<th>作者</th><th>字数</th><th>更新</th><th>状态</th></tr>\n";
    for (const DemoBook* book : books)
        page += ResultRow(*book);
    page += "</table>\n";
    // The table header is written even when nothing is found, and the empty notice then follows
    // the table.
    if (books.empty())
        page += "<p class=\"empty\">没有找到相关的书籍，请换一个关键字试试。</p>\n";
    return page + Tail();
}

std::string ChapterListPage(const DemoBook& book) {
    std::string page = Head(book.title + "最新章节列表") + Banner();
    page += "<div id=\"maininfo\">\n<div id=\"info\"><h1>" + EscapeHtml(book.title) +
            "</h1>\n<p>作&nbsp;&nbsp;&nbsp;&nbsp;者：" + EscapeHtml(book.author) +
            "</p>\n<p>类&nbsp;&nbsp;&nbsp;&nbsp;别：" + EscapeHtml(book.genre) + "</p>\n</div>\n";
    page += "<div id=\"intro\"><p>" + EscapeHtml(book.intro) + "</p></div>\n</div>\n";
    page += "<div id=\"list\">\n<dl>\n<dt>《" + EscapeHtml(book.title) + "》正文</dt>\n";
    // Writes one link per chapter, from 1 to chapterCount, each relative to the book's folder and
    // showing the numbered heading.
    for (int n = 1; n <= book.chapterCount; ++n)
        page += "<dd><a href=\"" + std::to_string(n) + ".html\">" +
                EscapeHtml(ChapterHeading(book, n)) + "</a></dd>\n";
    return page + "</dl>\n</div>\n" + Tail();
}

std::string ChapterPage(const DemoBook& book, int n) {
    const std::string heading = ChapterHeading(book, n);
    // At either end the missing neighbour points to ./, the chapter list, so chapter 1's previous
    // link and the last chapter's next link both lead there.
    const std::string previous = n > 1 ? std::to_string(n - 1) + ".html" : "./";
    const std::string next = n < book.chapterCount ? std::to_string(n + 1) + ".html" : "./";
    const std::string nav = "<a href=\"" + previous +
                            "\">上一章</a> &larr; <a href=\"./\">章节目录</a> &rarr; <a href=\"" +
                            next + "\">下一章</a>";
    std::string page = Head(heading + "_" + book.title) + Banner();
    page += "<div class=\"con_top\"><a href=\"/\">" + std::string(kSiteName) +
            "</a> &gt; <a href=\"./\">" + EscapeHtml(book.title) + "</a> &gt; " +
            EscapeHtml(heading) + "</div>\n";
    page += "<div class=\"bookname\"><h1>" + EscapeHtml(heading) +
            "</h1>\n<div class=\"bottem1\">" + nav + "</div>\n</div>\n";
    // The body opens with breaks so that a reader which joins title and body still starts the
    // text on its own lines. Its weight is set back to normal because such a reader may put the
    // whole chapter inside a heading to size it: the size then still follows the heading, but the
    // prose does not read as one long bold headline.
    page += "<div id=\"content\"><br /><br /><span style=\"font-weight:normal\">";
    // Each paragraph is indented by four non-breaking spaces and followed by two breaks.
    for (const std::string& paragraph : ChapterParagraphs(book, n))
        page += "&nbsp;&nbsp;&nbsp;&nbsp;" + EscapeHtml(paragraph) + "<br /><br />\n";
    page += "</span>";
    page += "</div>\n<div class=\"bottem2\">" + nav + "</div>\n";
    return page + Tail();
}

// Carries no book data, so nothing in it needs escaping.
std::string NotFoundPage() {
    return Head("页面不存在") + Banner() +
           "<h2>404 页面不存在</h2>\n<p>您要找的页面不存在或已被删除。</p>\n" + Tail();
}

} // namespace veltrane::demo
