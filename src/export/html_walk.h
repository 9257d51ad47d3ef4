#pragma once
// Reads a piece of a site's HTML (a chapter body or title, in UTF-8) the way a browser would,
// through libxml2's HTML parser: unclosed and misnested tags are repaired, entities decoded, a
// stray '<' or '&' stays text. The walk then tells a sink only what a book keeps of it: text,
// line breaks, paragraph boundaries and simple emphasis. Scripts, styles, frames, forms,
// embedded objects, images and the head are left out with all they hold; attributes (event
// handlers, styles, links) are never passed on; other elements count by their content alone.

#include <string>
#include <string_view>

namespace veltrane {

class HtmlSink {
public:
    virtual ~HtmlSink() = default;
    // A run of text, without the characters XML forbids (control bytes); may be white space.
    virtual void Text(std::string_view utf8) = 0;
    virtual void LineBreak() = 0;
    // Before and after a paragraph, heading, division, list item and the like.
    virtual void BlockBoundary() = 0;
    // Entering bold, italics and the like: `xhtml` names the element that stands for it. Return
    // false to take the content as plain text; only an accepted one is left again.
    virtual bool EnterEmphasis(const char* /*xhtml*/) { return false; }
    virtual void LeaveEmphasis() {}
};

// Walks the fragment in document order. The walk keeps no stack of its own, so however deeply
// a hostile page nests its tags, it cannot exhaust the stack.
void WalkSiteHtml(std::string_view utf8, HtmlSink& sink);

// The text without every character that XML 1.0 forbids, nor the C1 and DEL controls; a byte
// that does not start a whole UTF-8 sequence is left out too.
[[nodiscard]] std::string WithoutControlCharacters(std::string_view utf8);

} // namespace veltrane
