#pragma once
// Reads a piece of a site's HTML (a chapter body or title, converted to UTF-8) the way a browser
// would, through libxml2's HTML parser: unclosed and misnested tags are repaired, entities are
// decoded, a stray '<' or '&' stays text. The exports then walk the tree and keep only what a
// book needs, by the role each element plays.

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace veltrane {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// The parsed fragment; its content lies under HtmlBody(). Never null.
[[nodiscard]] XmlDocument ParseHtmlFragment(std::string_view utf8);
// The body element of a parsed fragment, or null when the fragment held nothing.
[[nodiscard]] xmlNode* HtmlBody(xmlDoc* doc);

enum class HtmlRole {
    Dropped,     // active or embedded content and page furniture: left out with all it holds
    Block,       // starts and ends a paragraph
    LineBreak,   // <br>
    Emphasis,    // simple inline markup kept in the EPUB (bold, italics, ...)
    Transparent, // anything else: its content counts, the element itself does not
};

[[nodiscard]] HtmlRole RoleOf(const xmlNode* element);
// For an Emphasis element, the XHTML element that stands for it ("strike" becomes "s").
[[nodiscard]] const char* EmphasisElementFor(const xmlNode* element);

// Text with every character that XML 1.0 forbids, and the C1 and DEL controls, left out; the
// input is well-formed UTF-8 (as the code-page conversion gives).
[[nodiscard]] std::string WithoutControlCharacters(std::string_view utf8);

} // namespace veltrane
