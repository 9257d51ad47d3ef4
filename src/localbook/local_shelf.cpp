#include "localbook/local_shelf.h"

#include "reading/shelf_entry.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

namespace veltrane::localbook {

std::string ShelveLocalBook(const std::string& db1, const LocalBook& book,
                            const std::string& source) {
    if (!EnsureReaderDatabase(db1))
        return "无法创建 " + db1;
    Text failure;
    RecordSetStore store([&failure](const Text& error) { failure = error; });
    store.Connect(db1);
    const Text name = Utf8ToGb18030(book.name);
    const Text site = Gb(kLocalSite);
    const Text exists = Gb("select * from 书签列表 where 书籍名称 = ? and 书库 = ?");
    store.Open(exists, 1, {name, site});
    if (store.RecordCount() < 0)
        return "无法读取 " + db1 + "：" + Gb18030ToUtf8(failure);
    if (store.RecordCount() > 0)
        return {};
    store.Open(Gb("书签列表"), 2);
    store.AddRecord();
    const Text firstTitle = book.chapters.empty() ? Text() : Utf8ToGb18030(book.chapters[0].title);
    WriteShelfEntry(store, {name, Utf8ToGb18030(book.author), Utf8ToGb18030(source), firstTitle,
                            Text(), "0", site});
    store.Update();
    store.Open(exists, 1, {name, site});
    if (store.RecordCount() != 1)
        return "无法把《" + book.name + "》加入书架（" + db1 + "）";
    return {};
}

} // namespace veltrane::localbook
