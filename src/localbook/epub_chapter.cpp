/*
 * Turns the body of a parsed XHTML chapter into paragraph HTML. EpubChapterFromXhtml starts a
 * BodyWriter at the body element's children, or at the root when no body is found. Walk goes
 * through sibling nodes and gathers text into one pending paragraph; each block element closes
 * that paragraph before and after itself, and so does each image that is kept. Finish closes the
 * last paragraph, so it comes once, after every Walk.
 */
#include "localbook/epub_chapter.h"

#include "localbook/chapter_html.h"
#include "localbook/part_split.h"

#include <array>

namespace veltrane::localbook {
namespace {

// Names are compared exactly as LocalName returns them, so only these 24 spellings end a
// paragraph.
bool IsBlock(std::string_view name) {
    static constexpr std::array<std::string_view, 24> kBlocks = {
        "p",  "div", "h1", "h2",     "h3",         "h4",      "h5",         "h6",
        "li", "br",  "tr", "table",  "section",    "article", "blockquote", "pre",
        "hr", "dt",  "dd", "figure", "figcaption", "aside",   "header",     "footer"};
    for (std::string_view b : kBlocks)
        if (name == b)
            return true;
    return false;
}

// Element returns before walking these, so their whole subtree is dropped, text and images alike.
bool IsSkipped(std::string_view name) {
    return name == "script" || name == "style" || name == "head" || name == "rt" || name == "rp" ||
           name == "title";
}

// image_ is a reference, so the ImageSource passed in must outlive the writer.
class BodyWriter {
public:
    explicit BodyWriter(const ImageSource& image) : image_(image) {}

    // Visits `node` and every later sibling; children are reached through Element, so the
    // recursion goes as deep as the document nests.
    void Walk(const xmlNode* node) {
        for (const xmlNode* n = node; n; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                Text(n->content ? reinterpret_cast<const char*>(n->content) : "");
            } else if (n->type == XML_ELEMENT_NODE) {
                Element(n);
            }
        }
    }

    // Rvalue-qualified because it moves body_ out, after which the writer has nothing left to
    // give.
    EpubChapterBody Finish() && {
        EndParagraph();
        return std::move(body_);
    }

private:
    void Element(const xmlNode* n) {
        const std::string_view name = LocalName(n);
        if (IsSkipped(name))
            return;
        if (name == "img" || name == "image") {
            Image(n);
            return;
        }
        const bool block = IsBlock(name);
        // Only h1 to h3 can set the heading; h4 to h6 still end paragraphs but never set it.
        const bool heading = name == "h1" || name == "h2" || name == "h3";
        if (block)
            EndParagraph();
        // The first such heading wins; its text also becomes a paragraph through the Walk below.
        if (heading && body_.heading.empty())
            body_.heading = PlainText(n);
        Walk(n->children);
        if (block)
            EndParagraph();
    }

    // When there is neither src nor href, or the source gives nothing, the image is dropped and
    // the pending paragraph stays open.
    void Image(const xmlNode* n) {
        std::string src = Attribute(n, "src");
        if (src.empty())
            src = Attribute(n, "href"); // svg <image xlink:href>
        const std::optional<std::string> data = src.empty() ? std::nullopt : image_(src);
        if (!data)
            return;
        // A kept image is its own paragraph, so text before it is closed first and text after it
        // starts anew.
        EndParagraph();
        body_.html += "<p><img src=\"";
        AppendEscaped(body_.html, *data);
        body_.html += "\" alt=\"\"/></p>\n";
        ++body_.images;
    }

    // Each run of space, tab, CR or LF becomes one space, written only when a non-blank character
    // follows, so leading and trailing blanks vanish; "  a \n b " gives "a b".
    void Text(std::string_view text) {
        for (char c : text) {
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                space_ = !paragraph_.empty();
                continue;
            }
            if (space_)
                paragraph_ += ' ';
            space_ = false;
            paragraph_ += c;
        }
    }

    // space_ is cleared even when nothing is written, so a blank pending before a block never
    // starts the next paragraph; images add nothing to chars.
    void EndParagraph() {
        space_ = false;
        if (paragraph_.empty())
            return;
        body_.html += "<p>";
        AppendEscaped(body_.html, paragraph_);
        body_.html += "</p>\n";
        body_.chars += CharCount(paragraph_);
        paragraph_.clear();
    }

    const ImageSource& image_;
    EpubChapterBody body_;
    std::string paragraph_;
    bool space_ = false;
};

} // namespace

EpubChapterBody EpubChapterFromXhtml(const xmlDoc* doc, const ImageSource& image) {
    const xmlNode* root = xmlDocGetRootElement(const_cast<xmlDoc*>(doc));
    const xmlNode* body = FindElement(root, "body");
    BodyWriter writer(image);
    // Without a body element the walk starts at the root itself, so the whole document is read.
    writer.Walk(body ? body->children : root);
    return std::move(writer).Finish();
}

} // namespace veltrane::localbook
