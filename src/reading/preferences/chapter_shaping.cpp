#include "reading/preferences/chapter_shaping.h"

#include <utility>

namespace veltrane {

ChapterText ShapeChapter(const ChapterText& chapter, const BookKey& book, const ChapterRules* rules,
                         const ScriptConverter* converter, RulesApplied* applied) {
    ChapterText shaped = chapter;
    if (rules && !rules->Empty()) {
        RulesApplied done = rules->Apply(chapter.body, book);
        shaped.body = std::move(done.body);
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

} // namespace veltrane
