/*
 * Builds each XML document of an EPUB 3 book as a libxml2 tree and returns it serialized as UTF-8.
 * Each public function makes its own tree through NewDocument or NewXhtmlDocument and adds
 * elements with Add, which puts each child in its parent's namespace. The XmlDocument owner frees
 * the tree on return. The package, nav and NCX documents take the same chapter list, so manifest
 * ids, spine order, table of contents links and play order all follow that list's order.
 */
#include "export/epub_documents.h"

#include "export/xhtml_from_html.h"

#include <libxml/tree.h>

#include <memory>

namespace veltrane {
namespace {

constexpr char kXhtmlNamespace[] = "http://www.w3.org/1999/xhtml";
constexpr char kOpsNamespace[] = "http://www.idpf.org/2007/ops";
constexpr char kOpfNamespace[] = "http://www.idpf.org/2007/opf";
constexpr char kDublinCoreNamespace[] = "http://purl.org/dc/elements/1.1/";
constexpr char kNcxNamespace[] = "http://www.daisy.org/z3986/2005/ncx/";
constexpr char kContainerNamespace[] = "urn:oasis:names:tc:opendocument:xmlns:container";
constexpr char kLanguage[] = "zh";
constexpr char kNavFile[] = "nav.xhtml";
constexpr char kNcxFile[] = "toc.ncx";

// libxml2 takes names and text as xmlChar, an unsigned char, and this cast lets literals and
// std::string data pass as they are.
const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// xmlFreeDoc frees the document with its whole tree, so no node is freed on its own.
struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// A document whose root element is in `ns` as the default namespace.
XmlDocument NewDocument(const char* root, const char* ns, xmlNode*& rootNode) {
    XmlDocument doc(xmlNewDoc(X("1.0")));
    // The root gets a namespace declared on itself with no prefix, and Add copies parent->ns to
    // each child, so the whole tree falls in `ns` with no prefix written.
    rootNode = xmlNewDocNode(doc.get(), nullptr, X(root), nullptr);
    xmlSetNs(rootNode, xmlNewNs(rootNode, X(ns), nullptr));
    xmlDocSetRootElement(doc.get(), rootNode);
    return doc;
}

std::string Serialized(xmlDoc* doc) {
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &bytes, &size, "UTF-8");
    // A null buffer from the dump gives the empty string rather than a string built from a null
    // pointer; the bytes are copied, then freed at once.
    std::string text(reinterpret_cast<const char*>(bytes), bytes ? static_cast<size_t>(size) : 0);
    xmlFree(bytes);
    return text;
}

// An element in the parent's namespace, holding `text` (escaped when serialized).
xmlNode* Add(xmlNode* parent, const char* name, const std::string& text = {}) {
    // An empty text passes null, so the element gets no text child at all.
    return xmlNewTextChild(parent, parent->ns, X(name), text.empty() ? nullptr : X(text.c_str()));
}

void Set(xmlNode* element, const char* name, const std::string& value) {
    xmlSetProp(element, X(name), X(value.c_str()));
}

void SetLanguage(xmlNode* element) {
    // The lookup finds the reserved xml namespace, so the attribute is written as xml:lang.
    xmlSetNsProp(element, xmlSearchNsByHref(element->doc, element, XML_XML_NAMESPACE), X("lang"),
                 X(kLanguage));
}

// An XHTML document with its title in the head; returns the body.
XmlDocument NewXhtmlDocument(const std::string& title, xmlNode*& body, xmlNode*& html) {
    XmlDocument doc = NewDocument("html", kXhtmlNamespace, html);
    // An internal subset with no public or system id is written as a bare html doctype.
    xmlCreateIntSubset(doc.get(), X("html"), nullptr, nullptr);
    SetLanguage(html);
    Set(html, "lang", kLanguage);
    xmlNode* head = Add(html, "head");
    Add(head, "title", title);
    body = Add(html, "body");
    return doc;
}

} // namespace

std::string EpubContainerDocument() {
    xmlNode* container = nullptr;
    XmlDocument doc = NewDocument("container", kContainerNamespace, container);
    Set(container, "version", "1.0");
    xmlNode* rootfile = Add(Add(container, "rootfiles"), "rootfile");
    // The path comes from kEpubPackagePath, the same constant that names where the package
    // document lies.
    Set(rootfile, "full-path", std::string(kEpubPackagePath));
    Set(rootfile, "media-type", "application/oebps-package+xml");
    return Serialized(doc.get());
}

std::string EpubPackageDocument(const EpubMetadata& book,
                                const std::vector<EpubChapterFile>& chapters) {
    xmlNode* package = nullptr;
    XmlDocument doc = NewDocument("package", kOpfNamespace, package);
    Set(package, "version", "3.0");
    // This names the id that the dc:identifier element below is given; the two must match.
    Set(package, "unique-identifier", "book-id");
    SetLanguage(package);

    xmlNode* metadata = Add(package, "metadata");
    // Dublin Core elements take the dc prefix declared on metadata, while meta and the rest of the
    // package stay in the OPF default namespace.
    xmlNs* dc = xmlNewNs(metadata, X(kDublinCoreNamespace), X("dc"));
    xmlNode* identifier =
        xmlNewTextChild(metadata, dc, X("identifier"), X(book.identifier.c_str()));
    Set(identifier, "id", "book-id");
    xmlNewTextChild(metadata, dc, X("title"), X(book.title.c_str()));
    if (!book.author.empty())
        xmlNewTextChild(metadata, dc, X("creator"), X(book.author.c_str()));
    xmlNewTextChild(metadata, dc, X("language"), X(kLanguage));
    // The timestamp is the text of a meta element whose property is dcterms:modified.
    Set(Add(metadata, "meta", book.modified), "property", "dcterms:modified");

    xmlNode* manifest = Add(package, "manifest");
    // Each manifest item is an id, an href relative to the package document and a media type; the
    // element is returned so the nav item can get its properties attribute.
    const auto item = [&](const std::string& id, const std::string& href, const char* type) {
        xmlNode* element = Add(manifest, "item");
        Set(element, "id", id);
        Set(element, "href", href);
        Set(element, "media-type", type);
        return element;
    };
    // properties="nav" marks which item is the EPUB 3 table of contents.
    Set(item("nav", kNavFile, "application/xhtml+xml"), "properties", "nav");
    item("ncx", kNcxFile, "application/x-dtbncx+xml");
    for (const EpubChapterFile& chapter : chapters)
        item(chapter.id, chapter.file, "application/xhtml+xml");

    xmlNode* spine = Add(package, "spine");
    // The toc attribute names the NCX item's id. The itemrefs give the reading order, which is the
    // order of `chapters`; nav and ncx are in the manifest but not in the spine.
    Set(spine, "toc", "ncx");
    for (const EpubChapterFile& chapter : chapters)
        Set(Add(spine, "itemref"), "idref", chapter.id);
    return Serialized(doc.get());
}

std::string EpubNavDocument(const EpubMetadata& book,
                            const std::vector<EpubChapterFile>& chapters) {
    xmlNode* body = nullptr;
    xmlNode* html = nullptr;
    XmlDocument doc = NewXhtmlDocument(book.title, body, html);
    // The epub prefix is declared on html so that epub:type can be set on the nav element below.
    xmlNs* ops = xmlNewNs(html, X(kOpsNamespace), X("epub"));
    xmlNode* nav = Add(body, "nav");
    xmlSetNsProp(nav, ops, X("type"), X("toc"));
    Set(nav, "id", "toc");
    Add(nav, "h1", "目录");
    xmlNode* list = Add(nav, "ol");
    for (const EpubChapterFile& chapter : chapters)
        Set(Add(Add(list, "li"), "a", chapter.title), "href", chapter.file);
    return Serialized(doc.get());
}

std::string EpubNcxDocument(const EpubMetadata& book,
                            const std::vector<EpubChapterFile>& chapters) {
    xmlNode* ncx = nullptr;
    XmlDocument doc = NewDocument("ncx", kNcxNamespace, ncx);
    Set(ncx, "version", "2005-1");
    xmlNode* head = Add(ncx, "head");
    const auto meta = [&](const char* name, const std::string& content) {
        xmlNode* element = Add(head, "meta");
        Set(element, "name", name);
        Set(element, "content", content);
    };
    meta("dtb:uid", book.identifier);
    // The contents are one level deep and the book has no print pages, hence depth 1 and page
    // counts of 0.
    meta("dtb:depth", "1");
    meta("dtb:totalPageCount", "0");
    meta("dtb:maxPageNumber", "0");
    Add(Add(ncx, "docTitle"), "text", book.title);
    if (!book.author.empty())
        Add(Add(ncx, "docAuthor"), "text", book.author);
    xmlNode* navMap = Add(ncx, "navMap");
    // playOrder counts from 1 in chapter order: the third chapter gets playOrder 3, and its
    // navPoint id is "nav-" followed by the chapter's id.
    int order = 0;
    for (const EpubChapterFile& chapter : chapters) {
        xmlNode* point = Add(navMap, "navPoint");
        Set(point, "id", "nav-" + chapter.id);
        Set(point, "playOrder", std::to_string(++order));
        Add(Add(point, "navLabel"), "text", chapter.title);
        Set(Add(point, "content"), "src", chapter.file);
    }
    return Serialized(doc.get());
}

std::string EpubChapterDocument(const std::string& title, std::string_view siteHtml) {
    xmlNode* body = nullptr;
    xmlNode* html = nullptr;
    XmlDocument doc = NewXhtmlDocument(title, body, html);
    Add(body, "h1", title);
    // The site HTML becomes p elements under body, and its text goes in as text nodes, so
    // serialization escapes it.
    AppendXhtmlParagraphs(siteHtml, body);
    return Serialized(doc.get());
}

std::string EpubNoteDocument(const std::string& title, const std::string& note) {
    xmlNode* body = nullptr;
    xmlNode* html = nullptr;
    XmlDocument doc = NewXhtmlDocument(title, body, html);
    Add(body, "h1", title);
    Add(body, "p", note);
    return Serialized(doc.get());
}

} // namespace veltrane
