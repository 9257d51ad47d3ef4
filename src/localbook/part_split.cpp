/*
 * Splits UTF-8 paragraphs into parts of at most partChars characters. SplitIntoParts runs each
 * paragraph through Pieces, which cuts one that is over the limit at the byte offsets OffsetAfter
 * and PieceEnd choose. It then packs the pieces greedily into parts, closing a part when the next
 * piece would push it past the limit. A character is any byte that is not a UTF-8 continuation
 * byte.
 */
#include "localbook/part_split.h"

namespace veltrane::localbook {
namespace {

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset after `chars` characters of `s` (its size when it holds fewer).
std::size_t OffsetAfter(std::string_view s, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < chars; ++n) {
        ++i;
        while (i < s.size() && IsContinuation(s[i]))
            ++i;
    }
    return i;
}

// Where to end a piece of at most `limit` bytes of a long paragraph: after the last sentence
// end in its second half, else at the last character start.
std::size_t PieceEnd(std::string_view s, std::size_t limit) {
    static constexpr std::string_view kEnds[] = {"。", "！", "？", "…", ". ", "! ", "? "};
    // Only offsets in the upper half of the byte limit are tried, so a piece is never much under
    // half a part; for a limit of 300 bytes, offsets 300 down to 151 are checked.
    for (std::size_t at = limit; at > limit / 2; --at)
        for (std::string_view end : kEnds)
            if (at >= end.size() && s.substr(at - end.size(), end.size()) == end)
                return at;
    return limit;
}

// An empty paragraph gives no piece, so it is not carried into any part.
Paragraphs Pieces(std::string_view paragraph, std::size_t partChars) {
    Paragraphs pieces;
    std::size_t left = CharCount(paragraph);
    while (left > partChars) {
        const std::size_t end = PieceEnd(paragraph, OffsetAfter(paragraph, partChars));
        pieces.push_back(paragraph.substr(0, end));
        left -= CharCount(pieces.back());
        paragraph.remove_prefix(end);
    }
    if (!paragraph.empty())
        pieces.push_back(paragraph);
    return pieces;
}

} // namespace

std::size_t CharCount(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8)
        n += !IsContinuation(c);
    return n;
}

std::size_t CharCount(const Paragraphs& paragraphs) {
    std::size_t n = 0;
    for (std::string_view p : paragraphs)
        n += CharCount(p);
    return n;
}

std::vector<Paragraphs> SplitIntoParts(const Paragraphs& paragraphs, std::size_t partChars) {
    std::vector<Paragraphs> parts;
    Paragraphs part;
    std::size_t size = 0;
    for (std::string_view paragraph : paragraphs) {
        for (std::string_view piece : Pieces(paragraph, partChars)) {
            const std::size_t chars = CharCount(piece);
            // With partChars 10000 and paragraphs of 6000, 5000 and 3000 characters, the first
            // part holds 6000 alone and the second 5000 plus 3000; an empty part always takes the
            // next piece.
            if (!part.empty() && size + chars > partChars) {
                parts.push_back(std::move(part));
                part.clear();
                size = 0;
            }
            part.push_back(piece);
            size += chars;
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

} // namespace veltrane::localbook
