#pragma once
// An EPUB's XML read safely with libxml2: no network, no external DTD, no entity substitution,
// and a document declaring entities of its own is refused outright (that is how "billion
// laughs" and external-entity files attack), so no text a file declares can grow or reach out.

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace veltrane::localbook {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// Null with a message in `error` when the bytes are not XML (after recovery from small faults)
// or declare entities.
[[nodiscard]] XmlDoc ReadXml(std::string_view bytes, const std::string& name, std::string& error);

// The node's local name, "" for anything but an element.
[[nodiscard]] std::string_view LocalName(const xmlNode* node);
// An attribute by local name, in any namespace; "" when absent.
[[nodiscard]] std::string Attribute(const xmlNode* node, const char* localName);
// The first element of that local name at or below `node` in document order, or null.
[[nodiscard]] const xmlNode* FindElement(const xmlNode* node, std::string_view localName);
// The text below `node`, white space collapsed and trimmed.
[[nodiscard]] std::string PlainText(const xmlNode* node);

} // namespace veltrane::localbook
