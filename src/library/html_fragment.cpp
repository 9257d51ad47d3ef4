/*
 * Parses a chapter's HTML with libxml2's recovering parser and sorts each element into one of the
 * HtmlRole cases: Dropped, Block, LineBreak, Emphasis (with its XHTML element name) or
 * Transparent. WithoutControlCharacters removes characters that AllowedInText refuses, decoding
 * the UTF-8 by hand.
 */
#include "library/html_fragment.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace veltrane {
namespace {

// Names whose role is Dropped: media, forms, scripts, frames, head elements and similar.
constexpr std::string_view kDropped[] = {
    "applet",  "area",     "audio",    "base",   "button",   "canvas",   "datalist",
    "dialog",  "embed",    "form",     "frame",  "frameset", "head",     "iframe",
    "img",     "input",    "link",     "map",    "math",     "meta",     "meter",
    "noembed", "noframes", "noscript", "object", "option",   "optgroup", "output",
    "param",   "picture",  "progress", "script", "select",   "source",   "style",
    "svg",     "template", "textarea", "title",  "track",    "video"};

constexpr std::string_view kBlocks[] = {
    "address", "article", "aside", "blockquote", "caption",    "center", "dd",      "details",
    "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure", "footer",  "h1",
    "h2",      "h3",      "h4",    "h5",         "h6",         "header", "hr",      "legend",
    "li",      "main",    "nav",   "ol",         "p",          "pre",    "section", "summary",
    "table",   "tbody",   "td",    "tfoot",      "th",         "thead",  "tr",      "ul"};

struct Emphasis {
    std::string_view html;
    const char* xhtml;
};
// Maps each emphasis tag to the XHTML element written for it. Several HTML names share one: strike
// and del become s, and tt becomes code.
constexpr Emphasis kEmphasis[] = {
    {"b", "b"},         {"strong", "strong"}, {"i", "i"},     {"em", "em"},    {"u", "u"},
    {"s", "s"},         {"strike", "s"},      {"del", "s"},   {"sub", "sub"},  {"sup", "sup"},
    {"small", "small"}, {"code", "code"},     {"tt", "code"}, {"cite", "cite"}};

std::string_view NameOf(const xmlNode* element) {
    return element->name ? reinterpret_cast<const char*>(element->name) : "";
}

template <size_t N> bool Contains(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

const Emphasis* FindEmphasis(std::string_view name) {
    for (const Emphasis& e : kEmphasis)
        if (e.html == name)
            return &e;
    return nullptr;
}

constexpr char32_t kInvalid = 0xFFFF; // a value AllowedInText refuses

// Decodes the UTF-8 sequence at `s[i]`; a byte that does not start a whole sequence is one
// invalid character of its own.
char32_t DecodeAt(std::string_view s, size_t i, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = byte(0);
    length = 1;
    if (lead < 0x80)
        return lead;
    // Worked example: lead 0xC3 needs 2 bytes and keeps 0xC3 & 0x1F = 0x03; with 0xA9 that gives
    // 0x03 << 6 | 0x29 = 0xE9. Continuation bytes 0x80 to 0xBF, and 0xF8 upward, get a need of 0
    // when they stand as a lead.
    const size_t need = lead >= 0xF8   ? 0
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
    // A truncated or broken sequence leaves length at 1, so only the lead byte is skipped and the
    // next byte is decoded afresh.
    if (need == 0 || i + need > s.size())
        return kInvalid;
    char32_t c = lead & (0x7F >> need);
    for (size_t k = 1; k < need; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return kInvalid;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    length = need;
    return c;
}

// Keeps tab, LF and CR. Drops the other C0 controls, DEL and the C1 range, surrogates, U+FFFE,
// U+FFFF and anything past U+10FFFF.
bool AllowedInText(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    if (c >= 0x7F && c <= 0x9F)
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

} // namespace

XmlDocument ParseHtmlFragment(std::string_view utf8) {
    // The parser takes an int length; a body beyond that is cut rather than misread.
    const int length =
        static_cast<int>(std::min<size_t>(utf8.size(), std::numeric_limits<int>::max()));
    // IGNORE_ENC lets the UTF-8 given here win over any charset the page declares, NONET keeps the
    // parser from fetching anything, and NODEFDTD adds no doctype.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC;
    xmlDoc* doc = htmlReadMemory(utf8.data(), length, nullptr, "UTF-8", options);
    // A failed parse still yields an empty document, so callers always get one.
    if (!doc)
        doc = htmlNewDocNoDtD(nullptr, nullptr);
    return XmlDocument(doc);
}

// A root other than html is returned as it is; an html root without a body, or no root at all,
// gives null.
xmlNode* HtmlBody(xmlDoc* doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root)
        return nullptr;
    if (NameOf(root) != "html")
        return root;
    for (xmlNode* child = root->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && NameOf(child) == "body")
            return child;
    return nullptr;
}

// Lists are checked in this order. Any element in none of them, such as span or a, is Transparent.
HtmlRole RoleOf(const xmlNode* element) {
    const std::string_view name = NameOf(element);
    if (Contains(kDropped, name))
        return HtmlRole::Dropped;
    if (Contains(kBlocks, name))
        return HtmlRole::Block;
    if (name == "br")
        return HtmlRole::LineBreak;
    if (FindEmphasis(name))
        return HtmlRole::Emphasis;
    return HtmlRole::Transparent;
}

const char* EmphasisElementFor(const xmlNode* element) {
    const Emphasis* e = FindEmphasis(NameOf(element));
    // Falls back to span for an element that is not in kEmphasis.
    return e ? e->xhtml : "span";
}

// Allowed characters are copied as their original bytes; each refused character, and each byte
// that cannot be decoded, is left out.
std::string WithoutControlCharacters(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 1;
        const char32_t c = DecodeAt(utf8, i, length);
        if (AllowedInText(c))
            out.append(utf8.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace veltrane
