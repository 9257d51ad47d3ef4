#include "speech/sentence_split.h"

#include <algorithm>

namespace veltrane {
namespace {

bool EndsSentence(QChar c) {
    static const QString marks = QStringLiteral("。！？!?…；");
    return marks.contains(c);
}

// Quotes and brackets that close a sentence belong to it: 他说：“走吧。”
bool Closes(QChar c) {
    static const QString closers = QStringLiteral("”’」』）)】〗》\"'");
    return closers.contains(c);
}

bool Comma(QChar c) {
    static const QString commas = QStringLiteral("，、,：:；;");
    return commas.contains(c);
}

bool Blank(QChar c) {
    return c.isSpace() || c == QChar(0x3000) || c == QChar(0xA0);
}

// A full stop ends a sentence when a space, a line break or the end follows it, so "3.5" and
// "www.example" stay whole.
bool WesternStop(const QString& text, int i) {
    return text.at(i) == QLatin1Char('.') && (i + 1 == text.size() || Blank(text.at(i + 1)));
}

// Adds [start, end) trimmed of white space, when there is something to say in it.
void Add(const QString& text, int start, int end, std::vector<SentenceSpan>& out) {
    while (start < end && Blank(text.at(start)))
        ++start;
    while (end > start && Blank(text.at(end - 1)))
        --end;
    if (end > start && Speakable(QStringView(text).mid(start, end - start)))
        out.push_back({start, end - start});
}

// A piece longer than the limit is cut at its last comma inside the limit, else at the limit.
void AddBounded(const QString& text, int start, int end, std::vector<SentenceSpan>& out) {
    while (end - start > kMaxSentenceLength) {
        int cut = start + kMaxSentenceLength;
        for (int i = cut - 1; i > start + kMaxSentenceLength / 2; --i) {
            if (Comma(text.at(i))) {
                cut = i + 1;
                break;
            }
        }
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        Add(text, start, cut, out);
        start = cut;
    }
    Add(text, start, end, out);
}

} // namespace

bool Speakable(QStringView piece) {
    return std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

std::vector<SentenceSpan> SplitSentences(const QString& text) {
    std::vector<SentenceSpan> sentences;
    int start = 0;
    const int size = static_cast<int>(text.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            AddBounded(text, start, i, sentences);
            start = i + 1;
            continue;
        }
        if (!EndsSentence(c) && !WesternStop(text, i))
            continue;
        int end = i + 1;
        // A run of end marks ("！？", "……") and the closers after it stay with the sentence.
        while (end < size && (EndsSentence(text.at(end)) || Closes(text.at(end))))
            ++end;
        AddBounded(text, start, end, sentences);
        start = end;
        i = end - 1;
    }
    AddBounded(text, start, size, sentences);
    return sentences;
}

SpokenChapter MakeSpokenChapter(int chapter, QString displayed) {
    SpokenChapter spoken{chapter, std::move(displayed), {}};
    spoken.sentences = SplitSentences(spoken.text);
    return spoken;
}

} // namespace veltrane
