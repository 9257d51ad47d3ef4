/*
 * Turns one book's last ShelfCheck into the short text of the shelf's update column, and orders
 * the shelf by it. The reason a check failed comes first, then each nonzero count is appended, so
 * newChapters 3 and placeholders 1 give "3 章新 1 章待更新". Only new chapters and placeholders count as
 * news: lost or renamed chapters show text but never move a book up.
 */
#include "reading/shelf/shelf_update_news.h"

#include "text/codepage.h"

#include <algorithm>

namespace veltrane {
namespace {

// The space goes only between parts, so a checked book's text, which starts empty, has no leading
// space.
void Append(Text& text, const Text& part) {
    if (!text.empty())
        text += ' ';
    text += part;
}

Text OutcomeText(CheckOutcome outcome) {
    switch (outcome) {
    case CheckOutcome::ProfileGone:
        return Gb("书库已删除");
    case CheckOutcome::CatalogueFailed:
        return Gb("目录读取失败");
    case CheckOutcome::SiteThrottled:
        return Gb("站点限流");
    case CheckOutcome::Checked:
        break;
    }
    return {};
}

} // namespace

Text ShelfNewsText(const ShelfCheck& check) {
    Text text = OutcomeText(check.outcome);
    if (check.newChapters > 0)
        Append(text, NumberToText(check.newChapters) + Gb(" 章新"));
    if (check.placeholders > 0)
        Append(text, NumberToText(check.placeholders) + Gb(" 章待更新"));
    if (check.lostChapters > 0)
        Append(text, Gb("目录少了 ") + NumberToText(check.lostChapters) + Gb(" 章"));
    if (check.renamed > 0)
        Append(text, NumberToText(check.renamed) + Gb(" 章改名"));
    return text;
}

bool HasNews(const ShelfCheck& check) {
    return check.newChapters > 0 || check.placeholders > 0;
}

std::vector<ShelfEntry> BooksWithNewsFirst(std::vector<ShelfEntry> shelf,
                                           const std::function<bool(const ShelfEntry&)>& hasNews) {
    // Being stable, the partition keeps the table's order within the books with news and within
    // those without.
    std::stable_partition(shelf.begin(), shelf.end(), hasNews);
    return shelf;
}

} // namespace veltrane
