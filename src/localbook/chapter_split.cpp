/*
 * Splits UTF-8 text into chapters one line at a time: SplitChapters feeds each line to a Splitter.
 * The Splitter decides whether a line is a title, from the reader's pattern or from a score
 * adjusted by dialogue and numbering state carried over from earlier lines. Title lines open a
 * pending chapter and other lines become its paragraphs, all as views into the text. Finish turns
 * pending chapters into results and cuts oversized ones into numbered parts. When no title was
 * found, the whole text is cut into parts.
 */
#include "localbook/chapter_split.h"

#include "localbook/title_line.h"
#include "localbook/title_pattern.h"

#include <optional>

namespace veltrane::localbook {
namespace {

constexpr char kFrontMatterTitle[] = "卷首";
constexpr int kDialoguePenalty = 5;

// Opening quotes not closed on the same line: the next line is still someone speaking.
int QuoteBalance(std::string_view line) {
    int balance = 0;
    // Steps over three-byte sequences that begin with the searched pair; the third byte adds one
    // for an opener and subtracts one for a closer, so a quote closed on its own line nets zero,
    // and a match cut off at the end is ignored.
    for (std::size_t at = 0; (at = line.find("\xE2\x80", at)) != std::string_view::npos; at += 3)
        if (at + 2 < line.size())
            balance += line[at + 2] == '\x9C' ? 1 : line[at + 2] == '\x9D' ? -1 : 0;
    return balance;
}

// How far a number is from the one the run expects.
int SequencePenalty(std::optional<long long> previous, long long number) {
    // With previous 12: 13, 1 and 0 cost nothing, 12 costs 1, 5 costs 4, 14 to 62 cost 1, and 63
    // and above cost 3.
    if (!previous || number == *previous + 1 || number == 1 || number == 0)
        return 0;
    if (number == *previous)
        return 1;
    if (number < *previous)
        return 4;
    return number > *previous + 50 ? 3 : 1;
}

class Splitter {
public:
    explicit Splitter(const TitlePattern* pattern) : pattern_(pattern) {}

    void Line(std::string_view raw) {
        const std::string_view line = TrimmedLine(raw);
        if (line.empty())
            return;
        // Taken before the update, so dialogue is judged only from the previous non-empty line's
        // balance, not from a running total.
        const bool inDialogue = openQuote_;
        openQuote_ = QuoteBalance(line) > 0;
        if (IsTitle(line, inDialogue))
            StartChapter(line);
        else
            Body(line);
    }

    // Rvalue-qualified because it moves the pending titles out; the heading used as a lone
    // paragraph keeps every SplitChapter's paragraphs non-empty.
    SplitResult Finish() && {
        SplitResult result;
        result.titlesFound = titles_ > 0;
        for (Pending& chapter : chapters_) {
            // A heading with nothing under it at the very end still holds its own line.
            if (chapter.paragraphs.empty())
                chapter.paragraphs.push_back(chapter.heading);
            AddCutToSize({std::move(chapter.title), std::move(chapter.paragraphs), 0},
                         result.chapters);
        }
        return result;
    }

private:
    bool IsTitle(std::string_view line, bool inDialogue) {
        // With a pattern, only the byte length and the match decide; scores, dialogue and
        // numbering play no part, and lastNumber_ stays unset.
        if (pattern_)
            return line.size() <= 4 * kLongestTitle && pattern_->Matches(line);
        const TitleLine found = ScoreTitleLine(line);
        if (found.kind == TitleKind::None)
            return false;
        int score = found.score - (inDialogue ? kDialoguePenalty : 0);
        const bool numbered = found.kind == TitleKind::Chapter || found.kind == TitleKind::Numbered;
        if (numbered && found.number) {
            const int penalty = SequencePenalty(lastNumber_, *found.number);
            // A bare number is a title only when it carries the run on; any penalty rejects it
            // outright rather than lowering its score.
            if (found.kind == TitleKind::Numbered && penalty > 0)
                return false;
            score -= penalty;
        }
        if (score < kTitleThreshold)
            return false;
        // The run advances only on accepted titles, so a rejected number does not shift what the
        // next title is compared with.
        if (numbered && found.number)
            lastNumber_ = found.number;
        return true;
    }

    void StartChapter(std::string_view line) {
        // Counted before the join test, so titles_ above one means an earlier title exists, and a
        // chapter with no paragraphs is that title's heading, which this line then extends.
        ++titles_;
        // A volume heading with no text under it joins the title that follows.
        if (!chapters_.empty() && chapters_.back().paragraphs.empty() && titles_ > 1) {
            chapters_.back().title += ' ';
            chapters_.back().title += line;
            // The heading becomes this line, which Finish uses if the joined chapter ends without
            // text.
            chapters_.back().heading = line;
            return;
        }
        chapters_.push_back({std::string(line), line, {}});
    }

    void Body(std::string_view line) {
        // Text before any title goes into a chapter named kFrontMatterTitle with an empty heading.
        if (chapters_.empty())
            chapters_.push_back({kFrontMatterTitle, {}, {}});
        chapters_.back().paragraphs.push_back(line);
    }

    static void AddCutToSize(SplitChapter chapter, std::vector<SplitChapter>& out) {
        chapter.chars = CharCount(chapter.paragraphs);
        if (chapter.chars <= kLongestChapter) {
            out.push_back(std::move(chapter));
            return;
        }
        // Each part gets its own character count, and the title suffix counts from one.
        std::vector<Paragraphs> parts = SplitIntoParts(chapter.paragraphs);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const std::size_t chars = CharCount(parts[k]);
            out.push_back(
                {chapter.title + "（" + std::to_string(k + 1) + "）", std::move(parts[k]), chars});
        }
    }

    struct Pending {
        std::string title;
        std::string_view heading; // the title's last line as the text has it
        Paragraphs paragraphs;
    };

    const TitlePattern* pattern_;
    std::vector<Pending> chapters_;
    std::optional<long long> lastNumber_;
    int titles_ = 0;
    bool openQuote_ = false;
};

SplitResult PartsOnly(const Paragraphs& paragraphs) {
    SplitResult result;
    std::vector<Paragraphs> parts = SplitIntoParts(paragraphs);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::size_t chars = CharCount(parts[k]);
        result.chapters.push_back(
            {"第" + std::to_string(k + 1) + "部分", std::move(parts[k]), chars});
    }
    return result;
}

} // namespace

SplitResult SplitChapters(std::string_view text, const TitlePattern* pattern) {
    Splitter splitter(pattern);
    // A trailing newline ends the loop without an extra empty line; empty lines are skipped in
    // Line anyway.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        splitter.Line(text.substr(start, end - start));
        start = end + 1;
    }
    SplitResult result = std::move(splitter).Finish();
    if (result.titlesFound)
        return result;
    // Without titles only the front-matter chapter exists, perhaps already cut by size; its
    // paragraphs are gathered so PartsOnly can cut the whole text afresh under part titles.
    Paragraphs all;
    for (const SplitChapter& chapter : result.chapters)
        all.insert(all.end(), chapter.paragraphs.begin(), chapter.paragraphs.end());
    // A text with no non-empty line gives no chapters at all.
    if (all.empty())
        return {};
    return PartsOnly(all);
}

} // namespace veltrane::localbook
