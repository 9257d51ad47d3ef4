/*
 * Applies the reader's replacement rules and then the script conversion to chapter text, either
 * one chapter at a time or across a whole offline book. ShapeChapter runs the rules over the body
 * only, converts the title and body afterwards, and reports which rules were skipped. ShapeBook
 * passes every chapter through ShapeChapter in order. Once a rule stops or grows too large in one
 * chapter, ShapeBook switches to a copy of the rules without it for all later chapters, then
 * builds one notice naming the skipped rules.
 */
#include "reading/preferences/chapter_shaping.h"

#include "text/codepage.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace veltrane {

ChapterText ShapeChapter(const ChapterText& chapter, const BookKey& book, const ChapterRules* rules,
                         const ScriptConverter* converter, RulesApplied* applied) {
    ChapterText shaped = chapter;
    if (rules && !rules->Empty()) {
        RulesApplied done = rules->Apply(chapter.body, book);
        shaped.body = std::move(done.body);
        // The body is cleared from the report once it has been moved out, so `applied` carries
        // only the lines of skipped rules and not a second copy of the text.
        done.body.clear();
        if (applied)
            *applied = std::move(done);
    }
    if (converter) {
        shaped.title = converter->Convert(shaped.title);
        shaped.body = converter->Convert(shaped.body);
    }
    return shaped;
}

BookShaping ShapeBook(OfflineBook& book, const ChapterRules* rules,
                      const ScriptConverter* converter) {
    BookShaping shaping;
    std::optional<ChapterRules> fewer; // the rules still run, once one has been spent
    const BookKey key{book.siteName, book.bookName};
    for (OfflineChapter& chapter : book.chapters) {
        RulesApplied applied;
        const ChapterText shaped = ShapeChapter({chapter.title, chapter.body}, key,
                                                fewer ? &*fewer : rules, converter, &applied);
        chapter.title = shaped.title;
        chapter.body = shaped.body;
        // Timed-out and oversized runs are merged because both kinds are spent for the rest of the
        // export. Example: rule 3 stops in chapter 4 of 10, so chapters 4 to 10 count as left out
        // (7) and stoppedRuns is 1.
        std::vector<int> stopped = applied.stopped;
        stopped.insert(stopped.end(), applied.tooLarge.begin(), applied.tooLarge.end());
        shaping.stoppedRuns += static_cast<int>(stopped.size());
        const bool leftOut =
            !applied.blanking.empty() || !stopped.empty() || !shaping.spent.empty();
        shaping.chaptersLeftOut += leftOut ? 1 : 0;
        if (!stopped.empty()) {
            shaping.spent.insert(shaping.spent.end(), stopped.begin(), stopped.end());
            std::sort(shaping.spent.begin(), shaping.spent.end());
            // Built from the original rules each time, with every spent line switched off, so
            // earlier exclusions are kept.
            fewer = rules->Without(shaping.spent);
        }
    }
    if (shaping.chaptersLeftOut == 0)
        return shaping;
    shaping.notice = Gb("有 ") + NumberToText(shaping.chaptersLeftOut) +
                     Gb(" 章未用部分替换规则：用了会删光正文，或正则表达式运行超时。");
    for (const int line : shaping.spent)
        shaping.notice += Gb("替换规则第 ") + NumberToText(line) + Gb(" 条（“") +
                          rules->Rules()[static_cast<std::size_t>(line - 1)].pattern +
                          Gb("”）运行超时或超出限度，本次导出的其余章节不再使用。");
    return shaping;
}

} // namespace veltrane
