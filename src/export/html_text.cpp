/*
 * Makes plain text from site HTML by feeding WalkSiteHtml's events to PlainTextBuilder. The
 * builder holds white space pending until the next visible character, so a run collapses to one
 * space and none is written at a line's start. A block boundary starts a new line only when one is
 * not already started, while a line break always adds one. OneLineFromHtml then joins those lines
 * with single spaces.
 */
#include "export/html_text.h"

#include "export/html_walk.h"

namespace veltrane {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

class PlainTextBuilder : public HtmlSink {
public:
    void Text(std::string_view s) override {
        for (size_t i = 0; i < s.size(); ++i) {
            if (IsHtmlSpace(s[i])) {
                spacePending_ = true;
            } else if (s.substr(i, kNoBreakSpace.size()) == kNoBreakSpace) {
                Put(" ");
                ++i;
            } else {
                Put(s.substr(i, 1));
            }
        }
    }
    void LineBreak() override {
        out_ += '\n';
        spacePending_ = false;
    }
    void BlockBoundary() override {
        if (!AtLineStart())
            out_ += '\n';
        spacePending_ = false;
    }
    std::string Finish() {
        const size_t first = out_.find_first_not_of('\n');
        if (first == std::string::npos)
            return {};
        return out_.substr(first, out_.find_last_not_of('\n') + 1 - first);
    }

private:
    bool AtLineStart() const { return out_.empty() || out_.back() == '\n'; }
    void Put(std::string_view s) {
        if (spacePending_ && !AtLineStart())
            out_ += ' ';
        spacePending_ = false;
        out_ += s;
    }

    std::string out_;
    bool spacePending_ = false;
};

} // namespace

std::string PlainTextFromHtml(std::string_view utf8) {
    PlainTextBuilder text;
    WalkSiteHtml(utf8, text);
    return text.Finish();
}

std::string OneLineFromHtml(std::string_view utf8) {
    std::string line;
    // Lines "A" and "B" give "A B"; a newline adds no space to an empty line or after a space.
    for (char c : PlainTextFromHtml(utf8)) {
        if (c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return line;
}

} // namespace veltrane
