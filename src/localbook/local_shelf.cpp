/*
 * Puts a stored local book on the shelf of the reader database, converting its UTF-8 texts to
 * GB18030 at this edge. A shelf entry with the same name under kLocalSite is left as it is;
 * otherwise one is added and the count is taken again to confirm it.
 */
#include "localbook/local_shelf.h"

#include "reading/shelf/shelf_store.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

namespace veltrane::localbook {

std::string ShelveLocalBook(const std::string& db1, const LocalBook& book,
                            const std::string& source) {
    if (!EnsureReaderDatabase(db1))
        return "无法创建 " + db1;
    Text failure;
    // Store errors land in `failure` through this callback; only the read failure below reports
    // it.
    RecordSetStore store([&failure](const Text& error) { failure = error; });
    store.Connect(db1);
    ShelfStore shelf(store);
    const Text name = Utf8ToGb18030(book.name);
    const Text site = Gb(kLocalSite);
    const int shelved = shelf.CountOf(name, site);
    if (shelved < 0)
        return "无法读取 " + db1 + "：" + Gb18030ToUtf8(failure);
    // An entry already on the shelf is not touched, so a re-import leaves its fields as they were.
    if (shelved > 0)
        return {};
    const Text firstTitle = book.chapters.empty() ? Text() : Utf8ToGb18030(book.chapters[0].title);
    shelf.Add(
        {name, Utf8ToGb18030(book.author), Utf8ToGb18030(source), firstTitle, Text(), "0", site});
    // Anything but exactly one entry after Add is reported as failure.
    if (shelf.CountOf(name, site) != 1)
        return "无法把《" + book.name + "》加入书架（" + db1 + "）";
    return {};
}

} // namespace veltrane::localbook
