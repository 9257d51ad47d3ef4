#pragma once
// The words a search inside a book finds in a chapter: what the page shows of it (after the
// profile's cleaning and the replacement rules that cover the book, as plain text) folded to
// simplified script, so a search typed in simplified script finds a chapter shown in traditional
// script and the other way round. The fingerprint names the rules the words were made with: when
// the reader changes them, the index makes the chapter's words again before the next search.

#include "reading/preferences/replacement_rules.h"
#include "reading/site/chapter_cut.h"
#include "store/book_search_index.h"
#include "text/script_conversion.h"

#include <string>

namespace veltrane {

// The rules that cover `book`, written out; the empty text when none does.
[[nodiscard]] std::string RulesFingerprint(const ChapterRules* rules, const BookKey& book);

// `rules` may be null; `fold` converts to simplified script.
[[nodiscard]] IndexedChapter ChapterWords(int index, const ChapterText& chapter,
                                          const BookKey& book, const ChapterRules* rules,
                                          const ScriptConverter& fold,
                                          const std::string& fingerprint);

// What the reader typed, folded as the words are (UTF-8 in, UTF-8 out).
[[nodiscard]] std::string FoldedQuery(const std::string& typed, const ScriptConverter& fold);

[[nodiscard]] IndexedBookKey IndexKeyOf(const BookKey& book);

} // namespace veltrane
