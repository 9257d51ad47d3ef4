/*
 * Records in the shelf update store whether the chapter shown is a placeholder, then counts the
 * book's news again. The known catalogue is read and either changed at the shown chapter's address
 * or rebuilt from the shown catalogue, then written back. The last check's counts are redone from
 * it and saved.
 */
#include "reading/shelf/placeholder_shown.h"

#include "reading/shelf/shelf_update_check.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace veltrane {

bool NoteShownChapter(ShelfUpdateStore& updates, const ShownChapter& shown) {
    if (!updates.IsOpen() || !shown.catalogue || shown.index < 0 ||
        static_cast<std::size_t>(shown.index) >= shown.catalogue->entries.size())
        return false;
    const CatalogueEntry& entry = shown.catalogue->entries[static_cast<std::size_t>(shown.index)];
    std::vector<KnownChapter> known = updates.KnownCatalogue(shown.siteName, shown.bookName);
    const auto it = std::find_if(known.begin(), known.end(),
                                 [&](const KnownChapter& c) { return c.address == entry.url; });
    if (it != known.end()) {
        const ChapterKind kind = shown.placeholder ? ChapterKind::Placeholder : ChapterKind::Real;
        // Only a change between placeholder and not is news; a real chapter's kind is left alone.
        if ((it->kind == ChapterKind::Placeholder) == shown.placeholder)
            return false;
        if (!updates.MarkChapter(shown.siteName, shown.bookName, entry.url, kind))
            return false;
        // Every known row at that address takes the new kind, so the counts below see the change
        // even when the catalogue lists the address more than once.
        for (KnownChapter& c : known)
            if (c.address == entry.url)
                c.kind = kind;
    } else {
        if (!shown.placeholder)
            return false;
        known = KnownChapters(*shown.catalogue, known);
        known[static_cast<std::size_t>(shown.index)].kind = ChapterKind::Placeholder;
        if (!updates.SaveKnownCatalogue(shown.siteName, shown.bookName, known))
            return false;
    }
    ShelfCheck check;
    check.siteName = shown.siteName;
    check.bookName = shown.bookName;
    // With no earlier check, a fresh one holding only the site and book names is counted and
    // saved.
    if (std::optional<ShelfCheck> last = updates.LastCheck(shown.siteName, shown.bookName))
        check = std::move(*last);
    CountKnownChapters(known, shown.index, check);
    return updates.SaveCheck(check);
}

} // namespace veltrane
