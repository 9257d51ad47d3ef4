#pragma once
// A chapter as it is read aloud: the text the page shows, cut into the sentences the engine
// speaks one at a time. Each sentence is a range of that text, so the window can highlight
// exactly what is being said. A piece the engine cannot speak (only punctuation or symbols, such
// as a "＊＊＊" line or "……") is no sentence at all, so the highlight never stops on it.

#include <QString>
#include <QStringView>

#include <vector>

namespace veltrane {

// Where a sentence stands in the displayed text, in UTF-16 units as QString and the page's
// scripts count them.
struct SentenceSpan {
    int start = 0;
    int length = 0;

    bool operator==(const SentenceSpan&) const = default;
};

// A sentence this long without an end mark is cut at its last comma within the limit (or at the
// limit): one synthesis never holds a whole paragraph, and the highlight keeps moving.
inline constexpr int kMaxSentenceLength = 160;

// Sentences end at 。！？!?… (with the quotes and brackets that close them), at a full stop
// followed by a space, and at every line break. White space around a sentence is left out of it.
[[nodiscard]] std::vector<SentenceSpan> SplitSentences(const QString& text);

// Whether the engine has anything to say in `piece`: a letter or a digit.
[[nodiscard]] bool Speakable(QStringView piece);

// One chapter ready to be read: its number in the book's catalogue (0-based), its displayed text
// (the title on the first line) and its sentences.
struct SpokenChapter {
    int chapter = 0;
    QString text;
    std::vector<SentenceSpan> sentences;

    [[nodiscard]] QString Sentence(std::size_t i) const {
        return text.mid(sentences[i].start, sentences[i].length);
    }
};

[[nodiscard]] SpokenChapter MakeSpokenChapter(int chapter, QString displayed);

} // namespace veltrane
