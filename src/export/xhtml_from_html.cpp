#include "export/xhtml_from_html.h"

#include "export/html_walk.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

const xmlChar* Name(const char* name) {
    return reinterpret_cast<const xmlChar*>(name);
}

constexpr char kHtmlSpace[] = " \t\r\n\f";

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(kHtmlSpace) == std::string_view::npos;
}

// Opens a paragraph at the first content after a boundary, and inside it the emphasis elements
// the walk is in, so each paragraph holds phrasing content only. Line breaks wait for the next
// text: a single one stays a <br/>, two or more in a row (how most sites part paragraphs) part
// paragraphs here too, and breaks at a paragraph's edge are dropped, leaving the spacing to the
// reader.
class ParagraphBuilder : public HtmlSink {
public:
    explicit ParagraphBuilder(xmlNode* parent) : parent_(parent) {}

    void Text(std::string_view text) override {
        if (IsBlank(text) && (!paragraph_ || pendingBreaks_ > 0))
            return;
        if (pendingBreaks_ >= 2)
            BlockBoundary();
        else if (pendingBreaks_ == 1 && paragraph_)
            xmlNewChild(InsertionPoint(), parent_->ns, Name("br"), nullptr);
        pendingBreaks_ = 0;
        if (!paragraph_) // white space that opens a paragraph shows as nothing
            text.remove_prefix(text.find_first_not_of(kHtmlSpace));
        const std::string content(text);
        xmlAddChild(InsertionPoint(), xmlNewText(Name(content.c_str())));
    }
    void LineBreak() override { ++pendingBreaks_; }
    void BlockBoundary() override {
        paragraph_ = nullptr;
        open_.clear();
        pendingBreaks_ = 0;
    }
    bool EnterEmphasis(const char* xhtml) override {
        if (wanted_.size() >= kMaxEmphasisDepth)
            return false;
        wanted_.push_back(xhtml);
        return true;
    }
    void LeaveEmphasis() override { wanted_.pop_back(); }

private:
    // Deeper emphasis than this is content as plain text: no reader shows the difference.
    static constexpr size_t kMaxEmphasisDepth = 8;

    xmlNode* InsertionPoint() {
        if (!paragraph_) {
            paragraph_ = xmlNewChild(parent_, parent_->ns, Name("p"), nullptr);
            open_.clear();
        }
        size_t kept = 0;
        while (kept < open_.size() && kept < wanted_.size() &&
               std::strcmp(open_[kept].first, wanted_[kept]) == 0)
            ++kept;
        open_.resize(kept);
        xmlNode* at = open_.empty() ? paragraph_ : open_.back().second;
        for (size_t i = kept; i < wanted_.size(); ++i) {
            at = xmlNewChild(at, parent_->ns, Name(wanted_[i]), nullptr);
            open_.emplace_back(wanted_[i], at);
        }
        return at;
    }

    xmlNode* parent_;
    xmlNode* paragraph_ = nullptr;
    int pendingBreaks_ = 0;                              // line breaks since the last text
    std::vector<const char*> wanted_;                    // the emphasis the walk is in
    std::vector<std::pair<const char*, xmlNode*>> open_; // the emphasis made in the paragraph
};

} // namespace

void AppendXhtmlParagraphs(std::string_view siteHtml, xmlNode* parent) {
    ParagraphBuilder paragraphs(parent);
    WalkSiteHtml(siteHtml, paragraphs);
}

} // namespace veltrane
