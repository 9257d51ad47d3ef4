/*
 * Tests RecordSetStore against a real reader database made by EnsureReaderDatabase in a fresh
 * temporary directory, and checks what reached the file through db_probe's own SQLite connection
 * rather than through the store. Texts pass in and out of the store as Gb-converted GB18030 while
 * the file holds UTF-8, so probe queries compare against plain UTF-8 literals. Errors reach the
 * tests only through the callback that collects them, which lets each case count exactly how many
 * it raised. The last test kills a forked writer at several moments and checks that the file stays
 * whole and the last stored pair agrees.
 */
#include "store/database_files.h"
#include "store/db_probe.h"
#include "store/record_set_store.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veltrane {
namespace {

using test::Execute;
using test::Query;
using Rows = std::vector<std::vector<std::string>>;

const Text kShelf = Gb("书签列表");
const Text kSettings = Gb("设置");
// The two values are bound as parameters, never spliced into the text, so quotes and wildcards in
// a name cannot change the statement.
const Text kExistenceTest = Gb("select * from 书签列表 where 书籍名称 = ? and 书库 = ?");

// Members are built in declaration order: file needs dir, and the store's callback captures
// errors, so moving store above errors would hand it an unbuilt vector.
class RecordSetStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnsureReaderDatabase(file));
        store.Connect(file);
    }

    // The bookshelf add: open by name, append, write the seven positions, store.
    void AddEntry(const std::vector<Text>& values) {
        // Opening the table before each add puts the new record at the end of a set that holds
        // every row; positions run 0 to 6.
        store.OpenTable(kShelf);
        store.AddRecord();
        for (size_t i = 0; i < values.size(); ++i)
            store.WriteText(static_cast<int>(i), values[i]);
        store.Update();
    }

    Rows Shelf() const {
        // Picks positions 0, 3, 5 and 6 by name: AddEntry({书, "", "", 第一章, "", "0", 甲站}) reads
        // back as {书, 第一章, 0, 甲站}, in insertion order.
        return Query(file, "select 书籍名称, 书签, 章节序号, 书库 from 书签列表 order by rowid");
    }

    test::TempDir dir;
    std::string file = dir.File("db1.mdb");
    std::vector<Text> errors;
    RecordSetStore store{[this](const Text& e) { errors.push_back(e); }};
};

TEST_F(RecordSetStoreTest, ClosedRecordSetReadsEmptyAndIgnoresChanges) {
    // -1 means no record set is open, unlike 0, which an open but empty set reports.
    EXPECT_EQ(store.RecordCount(), -1);
    EXPECT_EQ(store.ReadText(0), "");
    EXPECT_EQ(store.ReadText(Gb("书籍名称")), "");
    EXPECT_EQ(store.ReadInteger(0), 0);
    store.AddRecord();
    store.WriteText(0, "x");
    store.WriteInteger(0, 5);
    store.Update();
    store.DeleteCurrent();
    store.DeleteEveryRow();
    store.MoveNext();
    EXPECT_EQ(store.RecordCount(), -1);
    EXPECT_TRUE(errors.empty());
    // None of the writes on the closed set reached either table.
    EXPECT_EQ(Query(file, "select count(*) from 书签列表"), Rows{{"0"}});
    EXPECT_EQ(Query(file, "select count(*) from 设置"), Rows{{"0"}});
}

TEST_F(RecordSetStoreTest, FailedOpenShowsTheEngineErrorOnceAndClosesTheSet) {
    struct Case {
        const char* what;
        Text text;
        bool table; // opened by name, else as a statement
        const char* engineSays;
    };
    const Case cases[] = {
        {"missing table by name", Gb("不存在的表"), true, "no such table"},
        {"missing table in a statement", Gb("select * from 不存在的表"), false, "no such table"},
        // What a quote spliced into a value would do to a statement.
        {"broken statement", Gb("select * from 书签列表 where 书籍名称 = 'O'Brien'"), false,
         "syntax error"},
        {"empty statement", "", false, "no statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an open set of one row, so the failed open must also discard a set
        // that was really open.
        AddEntry({Gb("书"), "", "", "", "", "0", Gb("站")});
        store.OpenTable(kShelf);
        ASSERT_EQ(store.RecordCount(), 1);
        errors.clear();

        if (c.table)
            store.OpenTable(c.text);
        else
            store.OpenStatement(c.text);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.engineSays), std::string::npos) << errors[0];
        EXPECT_EQ(store.RecordCount(), -1);
        EXPECT_EQ(store.ReadText(0), "");
        EXPECT_EQ(store.ReadText(Gb("书籍名称")), "");
        store.MoveNext();
        store.Update();
        // Operations on the closed set after a failed open raise no further error.
        EXPECT_EQ(errors.size(), 1u);
        // Goes round the store so the next case again starts with exactly one row.
        Execute(file, "delete from 书签列表");
    }
}

TEST_F(RecordSetStoreTest, MissingFileIsReportedAtOpenAndNotCreated) {
    const std::string missing = dir.File("sk.mdb");
    RecordSetStore sites([this](const Text& e) { errors.push_back(e); });
    // Connect reports nothing and the error only shows at the first open; the file is still not
    // created.
    sites.Connect(missing); // silent
    EXPECT_TRUE(errors.empty());
    sites.OpenTable(Gb("书库信息"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("unable to open"), std::string::npos) << errors[0];
    EXPECT_EQ(sites.RecordCount(), -1);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(RecordSetStoreTest, AddedRecordIsStoredAndReadByNameOrPosition) {
    const std::vector<Text> entry = {
        Gb("斗破苍穹"), Gb("天蚕土豆"), "1234", Gb("第一章 陨落的天才"), "1", "0", Gb("演示书库")};
    AddEntry(entry);
    EXPECT_EQ(store.RecordCount(), 1);

    // A second store on its own connection proves the record reached the file and not only the
    // first store's set.
    RecordSetStore again;
    again.Connect(file);
    again.OpenTable(kShelf);
    ASSERT_EQ(again.RecordCount(), 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(again.ReadText(i), entry[static_cast<size_t>(i)]) << "position " << i;
    EXPECT_EQ(again.ReadText(Gb("书籍名称")), entry[0]);
    EXPECT_EQ(again.ReadText(Gb("书库")), entry[6]);
    // Unknown names and positions out of range, past the seventh or below zero, read as empty text
    // rather than raising an error.
    EXPECT_EQ(again.ReadText(Gb("没有这一列")), "");
    EXPECT_EQ(again.ReadText(7), "");
    EXPECT_EQ(again.ReadText(-1), "");
    // Stored as UTF-8, so any SQLite tool reads the file.
    EXPECT_EQ(Query(file, "select 书籍名称, 书库 from 书签列表"), (Rows{{"斗破苍穹", "演示书库"}}));
}

TEST_F(RecordSetStoreTest, NamesWithQuotesWildcardsAndChineseAreStoredAndFoundExactly) {
    const Text site = Gb("书库'甲");
    const std::vector<Text> names = {"O'Brien",
                                     "100%",
                                     "a_b",
                                     "'",
                                     "%",
                                     "_",
                                     "' or '1'='1",
                                     Gb("斗破'苍穹%_"),
                                     Gb("“引号”《书名》"),
                                     "a\"b"};
    for (const Text& name : names)
        AddEntry({name, "", "", "", "", "0", site});
    // Under a pattern match, "a_b" would also find this row and count 2; the exact match must find
    // 1.
    AddEntry({"ab", "", "", "", "", "0", site}); // what a_b would match as a pattern

    for (const Text& name : names) {
        SCOPED_TRACE(Gb18030ToUtf8(name));
        store.OpenStatement(kExistenceTest, {name, site});
        ASSERT_EQ(store.RecordCount(), 1);
        EXPECT_EQ(store.ReadText(0), name);
        EXPECT_EQ(store.ReadText(6), site);
    }
    EXPECT_TRUE(errors.empty());
    // The same name under another site finds nothing, so both parameters take part in the match.
    store.OpenStatement(kExistenceTest, {"O'Brien", Gb("书库")});
    EXPECT_EQ(store.RecordCount(), 0);
}

TEST_F(RecordSetStoreTest, UpdateAfterAnOpenByStatementChangesOnlyThatRow) {
    AddEntry({Gb("书"), "", "", Gb("第一章"), "", "0", Gb("甲站")});
    AddEntry({Gb("书"), "", "", Gb("第一章"), "", "0", Gb("乙站")});

    // Both rows share the name; only the one the set came from is changed, and the 甲站 row keeps
    // 第一章 and 0.
    store.OpenStatement(kExistenceTest, {Gb("书"), Gb("乙站")});
    ASSERT_EQ(store.RecordCount(), 1);
    store.WriteText(3, Gb("第八章"));
    store.WriteText(5, "7");
    store.Update();
    EXPECT_EQ(store.ReadText(3), Gb("第八章"));
    EXPECT_EQ(Shelf(), (Rows{{"书", "第一章", "0", "甲站"}, {"书", "第八章", "7", "乙站"}}));
}

TEST_F(RecordSetStoreTest, DeleteCurrentRecordAfterAnOpenByStatement) {
    AddEntry({Gb("书"), "", "", "", "", "0", Gb("甲站")});
    AddEntry({Gb("书"), "", "", "", "", "1", Gb("乙站")});
    AddEntry({Gb("书"), "", "", "", "", "2", Gb("乙站")});

    store.OpenStatement(Gb("Select * from 书签列表 WHERE 书籍名称 = ? and 书库 = ?"),
                        {Gb("书"), Gb("乙站")});
    ASSERT_EQ(store.RecordCount(), 2);
    // After the delete the current position reads empty, and MoveNext reaches the second match,
    // whose position 5 holds "2".
    store.DeleteCurrent(); // the first match only
    store.Update();
    EXPECT_EQ(store.ReadText(0), ""); // the deleted record is gone from the set
    store.MoveNext();
    EXPECT_EQ(store.ReadText(5), "2");
    EXPECT_EQ(Shelf(), (Rows{{"书", "", "0", "甲站"}, {"书", "", "2", "乙站"}}));
}

TEST_F(RecordSetStoreTest, DeleteEverythingOnlyAfterAnOpenByTableName) {
    Execute(file, "insert into 设置 values (1, 2); insert into 设置 values (2, 3)");

    store.OpenStatement(Gb("select * from 设置"));
    ASSERT_EQ(store.RecordCount(), 2);
    // A set opened by statement has no single table to empty, so the file still holds both rows.
    store.DeleteEveryRow();
    EXPECT_EQ(Query(file, "select count(*) from 设置"), Rows{{"2"}});

    store.OpenTable(kSettings);
    store.DeleteEveryRow();
    EXPECT_EQ(store.RecordCount(), 0);
    EXPECT_EQ(Query(file, "select count(*) from 设置"), Rows{{"0"}});
}

TEST_F(RecordSetStoreTest, SettingsSaveLeavesOneRecordOfIntegers) {
    Execute(file, "insert into 设置 values (1, 2); insert into 设置 values (2, 3)");
    store.OpenTable(kSettings);
    // With two rows stored, the set starts at the first, (1, 2).
    EXPECT_EQ(store.ReadInteger(0), 1); // the first record is the one loaded
    EXPECT_EQ(store.ReadInteger(1), 2);

    store.DeleteEveryRow();
    store.AddRecord();
    store.WriteInteger(0, 2);
    store.WriteInteger(1, 3);
    store.Update();
    // typeof shows WriteInteger stored an integer, not the text "2".
    EXPECT_EQ(Query(file, "select 字体大小, 背景颜色, typeof(字体大小) from 设置"),
              (Rows{{"2", "3", "integer"}}));

    store.OpenTable(kSettings);
    EXPECT_EQ(store.ReadInteger(0), 2);
    EXPECT_EQ(store.ReadInteger(1), 3);
    // Position 2 lies past the table's two columns and reads as 0.
    EXPECT_EQ(store.ReadInteger(2), 0);
    EXPECT_EQ(store.ReadText(0), "2");
}

TEST_F(RecordSetStoreTest, WriteIntegerLeavesTextColumnsAlone) {
    AddEntry({Gb("书"), "", "", Gb("第一章"), "", "3", Gb("站")});
    store.OpenTable(kShelf);
    // Position 5 holds text "3", so the integer write is ignored there as it is at position 3.
    store.WriteInteger(5, 9);
    store.WriteInteger(3, 9);
    store.Update();
    EXPECT_EQ(store.ReadText(5), "3");
    EXPECT_EQ(Shelf(), (Rows{{"书", "第一章", "3", "站"}}));
    EXPECT_EQ(store.ReadInteger(5), 0); // a text column has no integer value
}

TEST_F(RecordSetStoreTest, FailedUpdateDropsTheChange) {
    // A row deleted by another program between Open and Update cannot be changed.
    AddEntry({Gb("书"), "", "", Gb("第一章"), "", "0", Gb("站")});
    store.OpenTable(kShelf);
    // The probe deletes the row behind the store's back, so the following Update finds nothing to
    // change and the set keeps 第一章.
    ASSERT_TRUE(Execute(file, "delete from 书签列表"));
    store.WriteText(3, Gb("第二章"));
    store.Update();
    EXPECT_EQ(store.ReadText(3), Gb("第一章"));
    EXPECT_EQ(Query(file, "select count(*) from 书签列表"), Rows{{"0"}});

    // A new record the engine refuses is dropped from the set as well.
    const std::string other = dir.File("checked.db");
    // The check lets "ok" (2 characters) in and refuses "too long" (8), so the refused record
    // leaves the set empty.
    ASSERT_TRUE(Execute(other, "create table t (v text check (length(v) < 4))"));
    RecordSetStore checked;
    checked.Connect(other);
    checked.OpenTable("t");
    checked.AddRecord();
    checked.WriteText(0, "too long");
    checked.Update();
    EXPECT_EQ(checked.RecordCount(), 0);
    EXPECT_EQ(checked.ReadText(0), "");
    checked.AddRecord();
    checked.WriteText(0, "ok");
    checked.Update();
    EXPECT_EQ(Query(other, "select v from t"), Rows{{"ok"}});
}

TEST_F(RecordSetStoreTest, RecordSetIsASnapshotWalkedByMoveNext) {
    AddEntry({"a", "", "", "", "", "0", "s"});
    AddEntry({"b", "", "", "", "", "0", "s"});
    store.OpenTable(kShelf);
    // A row added after the open does not show: the set stays at the two rows it read.
    ASSERT_TRUE(Execute(file, "insert into 书签列表 (书籍名称) values ('c')"));
    EXPECT_EQ(store.RecordCount(), 2);
    EXPECT_EQ(store.ReadText(0), "a");
    store.MoveNext();
    EXPECT_EQ(store.ReadText(0), "b");
    store.MoveNext();
    // Past the last record reads stay empty, and a further MoveNext does not wrap round.
    EXPECT_EQ(store.ReadText(0), "");
    store.MoveNext();
    EXPECT_EQ(store.ReadText(0), "");
    EXPECT_EQ(store.RecordCount(), 2);
}

// Writes pairs (title, index) that always agree, numbered from `first`, as fast as it can until
// killed. Tells `ready` once the first pair is stored.
[[noreturn]] void WriteBookmarksForever(const std::string& file, long long first, int ready) {
    // Each pass stores the 'a' row's positions 3 and 5 in one Update, so any torn write would show
    // as two different values; the filler rows keep the file busy, and every 16th pass deletes
    // them so the table does not keep growing.
    RecordSetStore store;
    store.Connect(file);
    for (long long i = first;; ++i) {
        // Re-opened each pass because OpenTable further down has replaced the set.
        store.OpenStatement(kExistenceTest, {"a", "s"});
        store.WriteText(3, std::to_string(i));
        store.WriteText(5, std::to_string(i));
        store.Update();
        if (i == first) {
            (void)!write(ready, "r", 1);
            close(ready);
        }
        store.OpenTable(kShelf);
        store.AddRecord();
        store.WriteText(0, "filler");
        store.WriteText(6, std::to_string(i));
        store.Update();
        if (i % 16 == 0) {
            store.OpenStatement(Gb("select * from 书签列表 where 书籍名称 = ?"), {"filler"});
            while (store.ReadText(0) != "") {
                store.DeleteCurrent();
                store.MoveNext();
            }
        }
    }
}

TEST_F(RecordSetStoreTest, KilledWriterLeavesAConsistentFile) {
    AddEntry({"a", "", "", "0", "", "0", "s"});
    long long first = 0;
    // Each round kills the writer a different time after its first stored pair.
    for (int delayMs : {0, 20, 60, 150}) {
        SCOPED_TRACE(delayMs);
        // Rounds start a million apart: with first = 2000000, any pair of 2000000 or more can only
        // come from this round's writer.
        first += 1000000;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // Never returns, so the child never runs the rest of the test body.
            WriteBookmarksForever(file, first, ready[1]);
        }
        // The parent drops its write end so that its read ends when the child's end closes.
        close(ready[1]);
        char signal = 0;
        EXPECT_EQ(read(ready[0], &signal, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // SIGKILL allows no cleanup, possibly in the middle of a transaction; Query's read-write
        // open can then roll back a leftover journal.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        EXPECT_EQ(Query(file, "pragma integrity_check"), Rows{{"ok"}});
        const Rows pair = Query(file, "select 书签, 章节序号 from 书签列表 where 书籍名称 = 'a'");
        ASSERT_EQ(pair.size(), 1u);
        // A failed query comes back as a single error cell, which is printed here.
        ASSERT_EQ(pair[0].size(), 2u) << pair[0][0];
        EXPECT_EQ(pair[0][0], pair[0][1]);
        EXPECT_GE(std::stoll(pair[0][0]), first) << "the writer's first pair was lost";
        // The store itself must still open the file after the crash.
        RecordSetStore reader;
        reader.Connect(file);
        reader.OpenTable(kShelf);
        EXPECT_GE(reader.RecordCount(), 1);
    }
}

} // namespace
} // namespace veltrane
