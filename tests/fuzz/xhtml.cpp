// Site HTML made into a chapter's XHTML: whatever the page holds, the document is well-formed XML
// (libxml2 reads it back without recovering), and its body is the heading and then paragraphs of
// text, line breaks and at most eight levels of simple emphasis, all in the XHTML namespace.
#include "export/epub_documents.h"
#include "export/html_walk.h"
#include "fuzz_input.h"
#include "text/codepage.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace veltrane {
namespace {

constexpr char kXhtml[] = "http://www.w3.org/1999/xhtml";
constexpr const char* kEmphasis[] = {"b",   "strong", "i",     "em",   "u",   "s",
                                     "sub", "sup",    "small", "code", "cite"};
constexpr int kMaxEmphasisDepth = 8;

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string_view NameOf(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

bool InXhtml(const xmlNode* element) {
    return element->ns &&
           std::strcmp(reinterpret_cast<const char*>(element->ns->href), kXhtml) == 0;
}

bool IsEmphasis(std::string_view name) {
    for (const char* e : kEmphasis)
        if (name == e)
            return true;
    return false;
}

// C1 controls and DEL are well-formed XML, but no text of a page should carry them.
bool HasControl(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == 0x7f || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return true;
        if (c == 0xc2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(utf8[i + 1]) <= 0x9f)
            return true;
    }
    return false;
}

// What a paragraph may hold: text, <br/> and emphasis, the emphasis no deeper than the limit.
void CheckPhrasing(const xmlNode* parent, int depth) {
    for (const xmlNode* node = parent->children; node; node = node->next) {
        if (node->type == XML_TEXT_NODE) {
            FUZZ_CHECK(!HasControl(reinterpret_cast<const char*>(node->content)));
            continue;
        }
        FUZZ_CHECK(node->type == XML_ELEMENT_NODE && InXhtml(node) && !node->properties);
        if (NameOf(node) == "br") {
            FUZZ_CHECK(!node->children);
            continue;
        }
        FUZZ_CHECK(IsEmphasis(NameOf(node)) && depth < kMaxEmphasisDepth);
        CheckPhrasing(node, depth + 1);
    }
}

const xmlNode* BodyOf(const xmlNode* html) {
    for (const xmlNode* node = html->children; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE && NameOf(node) == "body")
            return node;
    return nullptr;
}

void Check(const std::string& title, const std::string& siteHtml) {
    const std::string document = EpubChapterDocument(title, siteHtml);
    const std::unique_ptr<xmlDoc, XmlDocFree> doc(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE));
    FUZZ_CHECK(doc);
    const xmlNode* html = xmlDocGetRootElement(doc.get());
    FUZZ_CHECK(html && NameOf(html) == "html" && InXhtml(html));
    const xmlNode* body = BodyOf(html);
    FUZZ_CHECK(body);
    const xmlNode* node = body->children;
    FUZZ_CHECK(node && node->type == XML_ELEMENT_NODE && NameOf(node) == "h1");
    for (node = node->next; node; node = node->next) {
        FUZZ_CHECK(node->type == XML_ELEMENT_NODE && NameOf(node) == "p" && InXhtml(node));
        CheckPhrasing(node, 0);
    }
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    const auto parts = fuzz::Parts(data, size, 3);
    // The export hands over a body it read from the code page; the mode byte also lets the
    // walk see bytes that are not UTF-8 at all.
    const bool raw = !parts[2].empty() && (parts[2][0] & 1) != 0;
    const std::string title = WithoutControlCharacters(Gb18030ToUtf8(parts[0]));
    Check(title, raw ? parts[1] : Gb18030ToUtf8(parts[1]));
    return 0;
}
