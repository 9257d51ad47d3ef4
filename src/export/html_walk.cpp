#include "export/html_walk.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace veltrane {
namespace {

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
    const size_t need = lead >= 0xF8   ? 0
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
    if (need == 0 || i + need > s.size())
        return kInvalid;
    char32_t c = lead & (0x7F >> need);
    for (size_t k = 1; k < need; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return kInvalid;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    // An overlong form ("\xC0\xAF" for '/') is no UTF-8 at all, and XML readers refuse it.
    const char32_t shortest = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
    if (c < shortest)
        return kInvalid;
    length = need;
    return c;
}

bool AllowedInText(char32_t c) {
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r';
    if (c >= 0x7F && c <= 0x9F)
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

enum class HtmlRole { Dropped, Block, LineBreak, Emphasis, Transparent };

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

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

XmlDocument ParseHtml(std::string_view utf8) {
    // The parser takes an int length; a body beyond that is cut rather than misread.
    const int length =
        static_cast<int>(std::min<size_t>(utf8.size(), std::numeric_limits<int>::max()));
    // The encoding is given and fixed: a <meta charset> inside a body must not switch it.
    // XML_PARSE_HUGE lifts the parser's limits on text length and nesting (10 MB, 256 levels)
    // that would otherwise cut a long chapter short; nothing here recurses over the tree.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC |
                        XML_PARSE_HUGE;
    return XmlDocument(htmlReadMemory(utf8.data(), length, nullptr, "UTF-8", options));
}

xmlNode* BodyOf(xmlDoc* doc) {
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root || NameOf(root) != "html")
        return root;
    for (xmlNode* child = root->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && NameOf(child) == "body")
            return child;
    return nullptr;
}

// The walk's state: the emphasis elements the sink accepted, so that each is left once.
class Walker {
public:
    explicit Walker(HtmlSink& sink) : sink_(sink) {}

    // Returns whether the node's children are to be walked.
    bool Enter(const xmlNode* node) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                Text(WithoutControlCharacters(reinterpret_cast<const char*>(node->content)));
            return false;
        }
        if (node->type != XML_ELEMENT_NODE)
            return false;
        if (NameOf(node) == "pre")
            ++preformatted_;
        switch (RoleOf(node)) {
        case HtmlRole::Dropped:
            return false;
        case HtmlRole::LineBreak:
            sink_.LineBreak();
            return false;
        case HtmlRole::Block:
            sink_.BlockBoundary();
            return true;
        case HtmlRole::Emphasis:
            if (sink_.EnterEmphasis(FindEmphasis(NameOf(node))->xhtml))
                accepted_.push_back(node);
            return true;
        case HtmlRole::Transparent:
            return true;
        }
        return true;
    }

    void Leave(const xmlNode* node) {
        if (node->type != XML_ELEMENT_NODE)
            return;
        if (NameOf(node) == "pre")
            --preformatted_;
        if (!accepted_.empty() && accepted_.back() == node) {
            accepted_.pop_back();
            sink_.LeaveEmphasis();
        } else if (RoleOf(node) == HtmlRole::Block) {
            sink_.BlockBoundary();
        }
    }

    // Document order without recursion: down to the first child, on to the next sibling, up
    // through the parents when a level is done.
    void Walk(const xmlNode* top) {
        const xmlNode* node = top->children;
        while (node) {
            if (Enter(node) && node->children) {
                node = node->children;
                continue;
            }
            while (node) {
                Leave(node);
                if (node->next) {
                    node = node->next;
                    break;
                }
                node = node->parent == top ? nullptr : node->parent;
            }
        }
    }

private:
    // Inside <pre> a line of the source is a line of the text, as a browser shows it.
    void Text(std::string_view text) {
        if (preformatted_ == 0) {
            sink_.Text(text);
            return;
        }
        for (size_t end; (end = text.find('\n')) != std::string_view::npos;) {
            sink_.Text(text.substr(0, end));
            sink_.LineBreak();
            text.remove_prefix(end + 1);
        }
        sink_.Text(text);
    }

    HtmlSink& sink_;
    std::vector<const xmlNode*> accepted_;
    int preformatted_ = 0; // <pre> elements the walk is in
};

} // namespace

void WalkSiteHtml(std::string_view utf8, HtmlSink& sink) {
    const XmlDocument doc = ParseHtml(utf8);
    if (const xmlNode* body = BodyOf(doc.get()))
        Walker(sink).Walk(body);
}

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
