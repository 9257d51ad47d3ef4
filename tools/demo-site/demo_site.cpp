/*
 * Routes each request of the GBK site by its path, and hands paths under the other two sites'
 * prefixes to their handlers. Pages are built as UTF-8 by the page functions and converted with
 * Utf8ToGb18030 inside GbkPage, so every response of this site carries a GBK Content-Type. Search
 * input goes the other way: FormField percent-decodes the raw GBK bytes, Gb18030ToUtf8 turns them
 * into UTF-8, and only then are they trimmed and matched. Split and PathNumber turn path pieces
 * into numbers, and each book route checks them against a real book before building a page.
 */
#include "demo_site.h"

#include "demo_library.h"
#include "demo_pages.h"
#include "paged_site.h"
#include "text/codepage.h"
#include "utf8_site.h"

#include <charconv>
#include <optional>
#include <vector>

namespace veltrane::demo {

namespace {

HttpResponse Page(const std::string& utf8Html) {
    return GbkPage(utf8Html);
}

HttpResponse NotFound() {
    return GbkPage(NotFoundPage(), 404);
}

// Gives -1 for a non-hex character, which DecodeFormValue takes as "leave this '%' as it is".
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A text of nothing but spaces, tabs and line breaks gives an empty view; " 剑 \r\n" gives "剑".
std::string_view TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

HttpResponse Search(std::string_view form) {
    // Trimming comes after the GB18030 to UTF-8 conversion, so it works on whole characters.
    const std::string key = std::string(TrimSpaces(Gb18030ToUtf8(FormField(form, "searchkey"))));
    return Page(SearchResultsPage(key, SearchDemoBooks(key)));
}

// /book/<subId>/<id>/ and /book/<subId>/<id>/<n>.html; the sub-id must be the book's own.
HttpResponse BookPage(std::string_view path) {
    // A trailing slash on the list address leaves an empty fifth piece, which is why an empty file
    // selects the chapter list below.
    const auto segments = Split(path, '/'); // "", "book", subId, id, file
    if (segments.size() != 5)
        return NotFound();
    const auto subId = PathNumber(segments[2]);
    const auto id = PathNumber(segments[3]);
    const DemoBook* book = id ? FindDemoBook(*id) : nullptr;
    // The book is found by id alone, and the sub-id must then match the book's own: "/book/9/12/"
    // for a book whose sub-id is 3 is a 404.
    if (!book || !subId || *subId != book->SubId())
        return NotFound();
    const std::string_view file = segments[4];
    if (file.empty() || file == "index.html")
        return Page(ChapterListPage(*book));
    constexpr std::string_view kSuffix = ".html";
    if (!file.ends_with(kSuffix))
        return NotFound();
    // "5.html" leaves the stem "5"; "x.html" fails here, and any number outside 1..chapterCount
    // fails the next check.
    const auto n = PathNumber(file.substr(0, file.size() - kSuffix.size()));
    if (!n || *n < 1 || *n > book->chapterCount)
        return NotFound();
    return Page(ChapterPage(*book, *n));
}

} // namespace

// The last piece runs to the end of the text, so an empty text gives one empty piece and "a//b"
// gives "a", "", "b".
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::optional<int> PathNumber(std::string_view digits) {
    int value = 0;
    // Nine digits at most keeps the value below 1,000,000,000, so from_chars cannot overflow an
    // int; leading zeros pass, "007" gives 7.
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole view must be read: "12a" stops at 'a' and is refused.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

HttpResponse GbkPage(const std::string& utf8Html, int status) {
    HttpResponse response;
    response.status = status;
    // Every status other than 200 is labelled "Not Found".
    response.reason = status == 200 ? "OK" : "Not Found";
    response.headers = {{"Content-Type", "text/html; charset=gbk"}};
    response.body = Utf8ToGb18030(utf8Html);
    return response;
}

std::string DecodeFormValue(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < encoded.size() && HexDigit(encoded[i + 1]) >= 0 &&
                   HexDigit(encoded[i + 2]) >= 0) {
            // "%E5" gives the byte 0xE5, the high digit times 16 plus the low one; i then steps
            // over both digits.
            out += static_cast<char>(HexDigit(encoded[i + 1]) * 16 + HexDigit(encoded[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormField(std::string_view form, std::string_view name) {
    for (std::string_view field : Split(form, '&')) {
        const std::size_t equals = field.find('=');
        // Names are compared undecoded and only the first match counts; a matching field with no
        // '=' gives "".
        if (field.substr(0, equals) == name)
            return equals == std::string_view::npos ? std::string()
                                                    : DecodeFormValue(field.substr(equals + 1));
    }
    return {};
}

HttpResponse HandleDemoRequest(const HttpRequest& request) {
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    // With no '?', substr up to npos keeps the whole target as the path.
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    if (path == "/" || path == "/index.html")
        return Page(StartPage());
    if (path == "/search.php") {
        // A POST reads its form from the body and ignores any query.
        if (request.method == "POST")
            return Search(request.body);
        // A GET shows the form unless the query carries a searchkey field, and then searches just
        // as the POST does.
        return query.find("searchkey=") == std::string_view::npos ? Page(SearchFormPage())
                                                                  : Search(query);
    }
    // The tests run in this order, so "/book/" is taken by this site before the other prefixes are
    // looked at.
    if (path.starts_with("/book/"))
        return BookPage(path);
    if (path.starts_with(kUtf8SitePrefix))
        return HandleUtf8SiteRequest(path, query);
    if (path.starts_with(kPagedSitePrefix))
        return HandlePagedSiteRequest(path);
    return NotFound();
}

} // namespace veltrane::demo
