// Start-up and close of the real window over real database files: the site chooser as the
// table yields it, the stored settings shown and not rewritten, the store's error box, the
// first activation's shelf, and the close with its bookshelf question.

#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace veltrane;
using namespace veltrane::test;

namespace {

std::unique_ptr<MainWindow> StartWindow(const TempDir& dir) {
    return test::StartWindow(dir.Path().string());
}

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

SiteProfile Named(const char* name) {
    SiteProfile p;
    p.siteName = Gb(name);
    p.searchUrl = "http://127.0.0.1:9/search";
    return p;
}

} // namespace

class StartupCloseTest : public QObject {
    Q_OBJECT

private slots:
    // A new user: no db1.mdb at all (it is made, with no error box), an empty site table.
    void emptySiteTableAndNewReaderDatabase() {
        TempDir dir;
        WriteSiteProfiles(dir.File("sk.mdb"), {});
        MessageBoxWatcher boxes;
        auto window = StartWindow(dir);
        QVERIFY(boxes.Seen().empty());
        auto* sites = window->findChild<QComboBox*>(QStringLiteral("组合框1"));
        QCOMPARE(sites->count(), 0);
        QCOMPARE(sites->currentIndex(), -1);
        QVERIFY(std::filesystem::exists(dir.File("db1.mdb")));
        QCOMPARE(window->FontSize().SelectedItem(), 0);
        QCOMPARE(window->Background().SelectedItem(), 0);
        QCOMPARE(SettingsRecordCount(dir.File("db1.mdb")), 0);
        QVERIFY(window->IsArrowKeyHookInstalled());
        QVERIFY(window->IsStartPageLoaded());
    }

    // Names in table order, duplicates kept, item 0 selected; neither file is written.
    void duplicateSiteNamesAndStoredSettings() {
        TempDir dir;
        WriteSiteProfiles(dir.File("sk.mdb"), {Named("乙书库"), Named("甲书库"), Named("乙书库")});
        WriteReaderSettings(dir.File("db1.mdb"), 1, 2);
        const std::string sitesBefore = ReadFileBytes(dir.File("sk.mdb"));
        const std::string readerBefore = ReadFileBytes(dir.File("db1.mdb"));
        MessageBoxWatcher boxes;
        auto window = StartWindow(dir);
        QVERIFY(boxes.Seen().empty());
        auto* sites = window->findChild<QComboBox*>(QStringLiteral("组合框1"));
        // The profiles, then the item that searches them all.
        QCOMPARE(Items(*sites),
                 (QStringList{QStringLiteral("乙书库"), QStringLiteral("甲书库"),
                              QStringLiteral("乙书库"), QStringLiteral("全部书库")}));
        QCOMPARE(sites->currentIndex(), 0);
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("组合框字体大小"))->currentText(),
                 QStringLiteral("中字体"));
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("组合框背景颜色"))->currentText(),
                 QStringLiteral("经典淡蓝"));
        window.reset();
        QCOMPARE(StoredSettings(dir.File("db1.mdb")), std::make_pair(1LL, 2LL));
        QVERIFY(ReadFileBytes(dir.File("sk.mdb")) == sitesBefore);
        QVERIFY(ReadFileBytes(dir.File("db1.mdb")) == readerBefore);
    }

    // A stored choice outside the items: past the end shows the last item.
    void storedSettingOutOfRange() {
        TempDir dir;
        WriteSiteProfiles(dir.File("sk.mdb"), {Named("甲书库")});
        WriteReaderSettings(dir.File("db1.mdb"), 7, -3);
        auto window = StartWindow(dir);
        QCOMPARE(window->FontSize().SelectedItem(), 2);
        QCOMPARE(window->Background().SelectedItem(), -1);
    }

    // Files that cannot be read: the store's error box with the engine's text, nothing listed,
    // and the unreadable db1.mdb is left as it was.
    void unreadableFilesShowTheStoreError() {
        TempDir dir;
        { std::ofstream(dir.File("db1.mdb"), std::ios::binary) << "not a database at all"; }
        MessageBoxWatcher boxes;
        auto window = StartWindow(dir);
        const auto seen = boxes.Seen();
        QVERIFY(seen.size() >= 2);
        for (const auto& box : seen) {
            QCOMPARE(box.title, QStringLiteral("错误"));
            QVERIFY(!box.text.isEmpty());
            QVERIFY(!box.question);
        }
        // Each box names the file it is about before the engine's text.
        for (const char* file : {"db1.mdb", "sk.mdb"}) {
            const QString named = QString::fromStdString(dir.File(file)) + QStringLiteral("：");
            QVERIFY2(std::any_of(seen.begin(), seen.end(),
                                 [&](const auto& box) { return box.text.startsWith(named); }),
                     qPrintable(named));
        }
        QCOMPARE(window->SiteChooser().ItemCount(), 0);
        QCOMPARE(window->SiteChooser().SelectedItem(), -1);
        QCOMPARE(window->FontSize().SelectedItem(), 0);
        QCOMPARE(ReadFileBytes(dir.File("db1.mdb")), std::string("not a database at all"));
    }

    // The first activation fills the shelf list while its panel is still hidden.
    void firstActivationFillsTheShelf() {
        TempDir dir;
        WriteSiteProfiles(dir.File("sk.mdb"), {Named("甲书库")});
        AddShelfRecord(dir.File("db1.mdb"),
                       {Gb("旧书"), Gb("某人"), "7", Gb("第三章"), "1", "2", Gb("甲书库")});
        auto window = StartWindow(dir);
        QVERIFY(QTest::qWaitFor([&] { return window->Bookshelf().RowCount() == 1; }));
        QVERIFY(!window->IsPanelVisible(Panel::Bookshelf));
        auto* shelf = window->findChild<QTreeView*>(QStringLiteral("超级列表框书架"));
        QCOMPARE(ShownText(*shelf, 0, 0), QStringLiteral("旧书"));
        QCOMPARE(ShownText(*shelf, 0, 1), QStringLiteral("某人"));
        QCOMPARE(ShownText(*shelf, 0, 2), QStringLiteral("第三章"));
        QCOMPARE(ShownText(*shelf, 0, 3), QStringLiteral("甲书库"));
    }

    // Before any book: the empty name is not on the shelf, so the question comes; Yes runs the
    // add, which refuses; the window closes all the same.
    void closeBeforeAnyBook() {
        TempDir dir;
        WriteSiteProfiles(dir.File("sk.mdb"), {Named("甲书库")});
        auto window = StartWindow(dir);
        MessageBoxWatcher boxes([](QMessageBox& box) {
            return box.standardButtons().testFlag(QMessageBox::Yes) ? QMessageBox::Yes
                                                                    : QMessageBox::Ok;
        });
        QVERIFY(window->close());
        QCOMPARE(boxes.Take(), (QStringList{QStringLiteral("提示|不存在此图书，是否加入书架？"),
                                            QStringLiteral("提示|无图书或已存在图书！")}));
        QVERIFY(window->isHidden());
        QVERIFY(ShelfRecords(dir.File("db1.mdb")).empty());
    }

    // Reading a book that is on the shelf under another site only: no question (the lookup
    // matches the name alone), and the chapter page is gone after the close.
    void closeWithBookShelvedUnderAnotherSite() {
        TempDir dir;
        TestSite site;
        const std::string base = site.Url("/").substr(0, site.Url("/").size() - 1);
        WriteSiteProfiles(dir.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        AddShelfRecord(dir.File("db1.mdb"),
                       {Gb("书甲"), Gb("作者甲"), "100", Gb("第一章"), "1", "0", Gb("别的书库")});
        auto window = StartWindow(dir);
        OpenFirstResult(*window, site);
        QVERIFY(std::filesystem::exists(window->ChapterFile()));
        MessageBoxWatcher boxes;
        QVERIFY(window->close());
        QVERIFY(boxes.Seen().empty());
        QVERIFY(!std::filesystem::exists(window->ChapterFile()));
        QCOMPARE(ShelfRecords(dir.File("db1.mdb")).size(), size_t(1));
    }

    // A book not on the shelf: Yes adds it ("添加成功"), then the window closes.
    void closeAndShelveTheBook() {
        TempDir dir;
        TestSite site;
        const std::string base = site.Url("/").substr(0, site.Url("/").size() - 1);
        WriteSiteProfiles(dir.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        auto window = StartWindow(dir);
        OpenFirstResult(*window, site);
        MessageBoxWatcher boxes([](QMessageBox& box) {
            return box.standardButtons().testFlag(QMessageBox::Yes) ? QMessageBox::Yes
                                                                    : QMessageBox::Ok;
        });
        QVERIFY(window->close());
        QCOMPARE(boxes.Take(), (QStringList{QStringLiteral("提示|不存在此图书，是否加入书架？"),
                                            QStringLiteral("提示|添加成功")}));
        const auto records = ShelfRecords(dir.File("db1.mdb"));
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(TextToQString(records[0][0]), QStringLiteral("书甲"));
        QCOMPARE(TextToQString(records[0][6]), QStringLiteral("测试书库"));
        QVERIFY(!std::filesystem::exists(window->ChapterFile()));
    }

private:
    static void OpenFirstResult(MainWindow& window, TestSite& site) {
        site.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
        auto* name = window.findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
        name->setText(QStringLiteral("书甲"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮搜索")),
                          Qt::LeftButton);
        window.SearchResults().SelectRow(0);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮确定")),
                          Qt::LeftButton);
        QCOMPARE(window.ChapterList().RowCount(), 20);
    }
};

VELTRANE_WIDGET_TEST_MAIN(StartupCloseTest)
#include "startup_close_test.moc"
