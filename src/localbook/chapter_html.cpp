/*
 * Turns a chapter's paragraphs into display HTML, each one escaped and wrapped in its own <p>, and
 * picks a book's longest chapter by character count.
 */
#include "localbook/chapter_html.h"

#include "localbook/local_book.h"

namespace veltrane::localbook {

// Copies the runs between special characters in bulk, so "a<b" appends "a", then "&lt;", then "b";
// every other character, quotes included, passes unchanged.
void AppendEscaped(std::string& out, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const char* entity = c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : nullptr;
        if (!entity)
            continue;
        out.append(text.substr(from, at - from));
        out += entity;
        from = at + 1;
    }
    out.append(text.substr(from));
}

std::string ParagraphsHtml(const Paragraphs& paragraphs) {
    std::size_t size = 0;
    // Eight is the markup each paragraph adds, "<p>" plus "</p>\n"; the extra sixty-fourth leaves
    // room for entities.
    for (std::string_view p : paragraphs)
        size += p.size() + 8;
    std::string html;
    html.reserve(size + size / 64);
    for (std::string_view p : paragraphs) {
        html += "<p>";
        AppendEscaped(html, p);
        html += "</p>\n";
    }
    return html;
}

int LongestChapter(const LocalBook& book) {
    // -1 for a book with no chapters; the strict comparison keeps the earliest of equally long
    // chapters.
    int longest = -1;
    for (std::size_t k = 0; k < book.chapters.size(); ++k)
        if (longest < 0 || book.chapters[k].chars > book.chapters[longest].chars)
            longest = static_cast<int>(k);
    return longest;
}

} // namespace veltrane::localbook
