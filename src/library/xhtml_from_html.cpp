#include "library/xhtml_from_html.h"

#include "library/html_walk.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

const xmlChar* Name(const char* name) {
    return reinterpret_cast<const xmlChar*>(name);
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f") == std::string_view::npos;
}

// Opens a paragraph at the first content after a boundary, and inside it the emphasis elements
// the walk is in, so each paragraph holds phrasing content only.
class ParagraphBuilder : public HtmlSink {
public:
    explicit ParagraphBuilder(xmlNode* parent) : parent_(parent) {}

    void Text(std::string_view text) override {
        if (text.empty() || (!paragraph_ && IsBlank(text)))
            return;
        const std::string content(text);
        xmlAddChild(InsertionPoint(), xmlNewText(Name(content.c_str())));
    }
    void LineBreak() override { xmlNewChild(InsertionPoint(), parent_->ns, Name("br"), nullptr); }
    void BlockBoundary() override {
        paragraph_ = nullptr;
        open_.clear();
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
    std::vector<const char*> wanted_;                    // the emphasis the walk is in
    std::vector<std::pair<const char*, xmlNode*>> open_; // the emphasis made in the paragraph
};

} // namespace

void AppendXhtmlParagraphs(std::string_view siteHtml, xmlNode* parent) {
    ParagraphBuilder paragraphs(parent);
    WalkSiteHtml(siteHtml, paragraphs);
}

} // namespace veltrane
