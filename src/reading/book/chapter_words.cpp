/*
 * Turns a chapter into the plain, script-folded UTF-8 text a book search matches against, and
 * folds typed queries with the same converter so both sides compare alike. RulesFingerprint's text
 * is stored with the words, so they can be rebuilt when the covering rules change.
 */
#include "reading/book/chapter_words.h"

#include "export/html_text.h"
#include "reading/preferences/chapter_shaping.h"
#include "text/codepage.h"

namespace veltrane {

std::string RulesFingerprint(const ChapterRules* rules, const BookKey& book) {
    if (!rules)
        return {};
    std::vector<ReplacementRule> covering;
    // Only rules covering this book count, so editing another book's rules leaves this fingerprint
    // unchanged.
    for (const ReplacementRule& rule : rules->Rules())
        if (RuleCovers(rule, book))
            covering.push_back(rule);
    return covering.empty() ? std::string() : RulesToJson(covering);
}

IndexedChapter ChapterWords(int index, const ChapterText& chapter, const BookKey& book,
                            const ChapterRules* rules, const ScriptConverter& fold,
                            const std::string& fingerprint) {
    const ChapterText shaped = ShapeChapter(chapter, book, rules, nullptr);
    IndexedChapter words;
    words.index = index;
    words.title = fold.ConvertUtf8(OneLineFromHtml(Gb18030ToUtf8(shaped.title)));
    words.body = fold.ConvertUtf8(PlainTextFromHtml(Gb18030ToUtf8(shaped.body)));
    words.fingerprint = fingerprint;
    return words;
}

std::string FoldedQuery(const std::string& typed, const ScriptConverter& fold) {
    return fold.ConvertUtf8(typed);
}

IndexedBookKey IndexKeyOf(const BookKey& book) {
    return {Gb18030ToUtf8(book.siteName), Gb18030ToUtf8(book.bookName)};
}

} // namespace veltrane
