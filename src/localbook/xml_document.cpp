/*
 * Reads an EPUB's XML with libxml2 and offers small read-only helpers over the parsed tree.
 * ReadXml refuses any entity declaration, rewrites a fixed set of HTML named entities into numeric
 * references, then parses with recovery but with no network access. The document it returns owns
 * every node the other helpers take, and they share Collect to gather text.
 */
#include "localbook/xml_document.h"

#include <libxml/parser.h>

namespace veltrane::localbook {
namespace {

// Appends the text and CDATA of `node` and of all its following siblings, descending into
// elements; comments, processing instructions and entity-reference nodes add nothing.
void Collect(const xmlNode* node, std::string& out) {
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content)
                out += reinterpret_cast<const char*>(n->content);
        } else if (n->type == XML_ELEMENT_NODE) {
            Collect(n->children, out);
        }
    }
}

// Each run of space, tab, CR or LF becomes one space, written only when a non-space character
// follows text, so leading and trailing runs vanish: "\n a \t b \n" gives "a b".
std::string Collapsed(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The named entities XHTML writers use without a DTD, written as the character references they
// stand for before parsing, since no DTD is ever loaded to define them. Nothing a file declares
// is expanded.
std::string WithKnownEntities(std::string_view bytes) {
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&nbsp;", "&#160;"},   {"&ensp;", "&#8194;"},  {"&emsp;", "&#8195;"},
        {"&mdash;", "&#8212;"}, {"&ndash;", "&#8211;"}, {"&hellip;", "&#8230;"},
        {"&ldquo;", "&#8220;"}, {"&rdquo;", "&#8221;"}, {"&lsquo;", "&#8216;"},
        {"&rsquo;", "&#8217;"}, {"&middot;", "&#183;"}, {"&copy;", "&#169;"}};
    std::string out;
    out.reserve(bytes.size());
    // Text between ampersands is copied unchanged. An ampersand that starts none of the listed
    // names is kept, and scanning resumes just after it, so "&amp;&nbsp;" keeps "&amp;" and turns
    // the rest into "&#160;".
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t amp = bytes.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(bytes.substr(i));
            break;
        }
        out.append(bytes.substr(i, amp - i));
        i = amp + 1;
        std::string_view replaced = "&";
        for (const auto& [name, reference] : kEntities)
            if (bytes.substr(amp, name.size()) == name) {
                replaced = reference;
                i = amp + name.size();
                break;
            }
        out.append(replaced);
    }
    return out;
}

} // namespace

XmlDoc ReadXml(std::string_view bytes, const std::string& name, std::string& error) {
    // The check runs on the raw bytes, so a declaration anywhere, even inside a comment, refuses
    // the file.
    if (bytes.find("<!ENTITY") != std::string_view::npos) {
        error = "EPUB 的 " + name + " 声明了 XML 实体（实体扩展攻击），拒绝导入";
        return nullptr;
    }
    // No XML_PARSE_NOENT (entities stay references), no XML_PARSE_DTDLOAD, no network.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        XML_PARSE_RECOVER | XML_PARSE_NOBLANKS;
    const std::string text = WithKnownEntities(bytes);
    XmlDoc doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), name.c_str(), nullptr, options));
    // A parsed document without a root element is refused, just like a failed parse.
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        error = "EPUB 的 " + name + " 不是有效的 XML";
        return nullptr;
    }
    return doc;
}

std::string_view LocalName(const xmlNode* node) {
    if (!node || node->type != XML_ELEMENT_NODE || !node->name)
        return {};
    return reinterpret_cast<const char*>(node->name);
}

std::string Attribute(const xmlNode* node, const char* localName) {
    if (!node || node->type != XML_ELEMENT_NODE)
        return {};
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (a->name && std::string_view(reinterpret_cast<const char*>(a->name)) == localName) {
            std::string value;
            // An attribute's value lives in child text nodes; it is gathered as is, with no
            // white-space collapsing.
            Collect(a->children, value);
            return value;
        }
    return {};
}

const xmlNode* FindElement(const xmlNode* node, std::string_view localName) {
    // Iterative, so nesting however deep costs no stack.
    const xmlNode* n = node;
    while (n) {
        if (LocalName(n) == localName)
            return n;
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            continue;
        }
        // Climbs until it finds an ancestor with a next sibling; reaching `node` ends the search,
        // so siblings of `node` itself are never visited.
        while (n && n != node && !n->next)
            n = n->parent;
        if (!n || n == node)
            return nullptr;
        n = n->next;
    }
    return nullptr;
}

std::string PlainText(const xmlNode* node) {
    std::string text;
    if (node)
        Collect(node->children, text);
    return Collapsed(text);
}

} // namespace veltrane::localbook
