/*
 * Turns a caller's method, extra headers and body into the verb and header lines a fetch sends:
 * HttpVerb and HttpHeaderText decide what goes in, and HttpHeaderLines splits the result for the
 * transport, one line per entry.
 */
#include "http_request_text.h"

#include "wire_url.h"

namespace veltrane {
namespace {

const Text kAcceptLine = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                         "application/x-shockwave-flash, application/vnd.ms-excel, "
                         "application/vnd.ms-powerpoint, application/msword, */*\r\n";
const Text kLanguageLine = "Accept-Language: zh-cn\r\n";
const Text kFormTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";

bool Mentions(const Text& headers, const Text& nameWithColonAndBlank) {
    // A match anywhere counts, so a name quoted inside another line's value also keeps the default
    // out.
    return TextFind(headers, nameWithColonAndBlank, 1, true) > 0;
}

} // namespace

Text HttpVerb(const Text& method) {
    return TextUpper(method) == "POST" ? method : Text("GET");
}

Text HttpHeaderText(const Text& url, const Text& extraHeaders, const Text& verb, const Text& body) {
    Text headers = extraHeaders;
    if (!Mentions(headers, "Accept: "))
        headers += kAcceptLine;
    if (!Mentions(headers, "Referer: "))
        headers += "Referer: " + EscapeForRequestLine(url) + "\r\n";
    if (!Mentions(headers, "Accept-Language: "))
        headers += kLanguageLine;
    if (verb != "GET" && !body.empty()) {
        headers += kFormTypeLine;
        headers += "Content-Length: " + NumberToText(TextLength(body)) + "\r\n";
    }
    return headers;
}

std::vector<std::string> HttpHeaderLines(const Text& headerText) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "A\r\nB" gives "A", then an empty piece between CR and LF that is skipped, then "B", which
    // is taken at the end of the text because the loop runs while start equals the size.
    while (start <= headerText.size()) {
        const std::size_t end = headerText.find_first_of("\r\n", start);
        const std::size_t stop = end == std::string::npos ? headerText.size() : end;
        if (stop > start)
            lines.push_back(headerText.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

} // namespace veltrane
