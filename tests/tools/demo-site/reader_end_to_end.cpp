// The reader doing its whole job as a new user meets it: the demo site served by its own
// executable, sk.mdb made by the profile tool from profiles/demo-site.json, and the real window
// driven through its controls: type a book name and press Enter, open the result, read, go to
// the next chapter with the Right arrow, put the book on the shelf, close.
//
// Run alone it sets all of that up itself. Given `--data-dir DIR` it is the reader that
// scripts/run starts (VELTRANE_READER): the demo site and DIR/sk.mdb are then the script's.
// `--screenshot FILE` saves the screen while a chapter is shown (run it under Xvfb).

#include "tools/demo-site/demo_profile.h"

#include "demo_library.h"
#include "shell/main_window.h"
#include "shell/reader_application.h"
#include "shell/reader_toolbar.h"
#include "store/record_set_store.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace veltrane {
namespace {

std::string g_dataDir;    // --data-dir: prepared by scripts/run
std::string g_screenshot; // --screenshot

constexpr int kPageTimeoutMs = 30000;

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The demo site's own executable on a free port; stopped when this goes.
class DemoSiteProcess {
public:
    bool Start() {
        process_.start(QStringLiteral(VELTRANE_DEMO_SITE), {"--port", "0", "--exit-with-parent"});
        if (!process_.waitForStarted(5000))
            return false;
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000))
                return false;
        base_ = process_.readLine().trimmed().toStdString();
        return base_.starts_with("http://127.0.0.1:");
    }
    ~DemoSiteProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    const std::string& Base() const { return base_; }

private:
    QProcess process_;
    std::string base_;
};

// sk.mdb as scripts/run makes it: the profile tool imports the demo profiles moved to `base`.
bool ImportDemoProfile(const std::string& dir, const std::string& base) {
    for (const char* file : test::kDemoProfileFiles) {
        const std::string profile = dir + "/" + file;
        std::ofstream(profile, std::ios::binary) << test::ProfileJson(file, base);
        QProcess tool;
        tool.start(QStringLiteral(VELTRANE_SITES_TOOL),
                   {"import", "--db", Q(dir + "/sk.mdb"), Q(profile)});
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0)
            return false;
    }
    return true;
}

// The data directory of the run: scripts/run's, or a fresh one with a demo site of its own.
struct RunPlace {
    std::unique_ptr<test::TempDir> ownDir;
    std::unique_ptr<DemoSiteProcess> site;
    std::string dir = g_dataDir;

    bool Prepare() {
        if (!dir.empty())
            return true;
        ownDir = std::make_unique<test::TempDir>();
        dir = ownDir->Path().string();
        site = std::make_unique<DemoSiteProcess>();
        return site->Start() && ImportDemoProfile(dir, site->Base());
    }
};

// Answers every message box the workflows open: OK, or No to a question, so that nothing is
// added behind the test's back. Keeps the texts for the test to check.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.push_back(box->text().toStdString());
            QAbstractButton* button = box->button(QMessageBox::Ok);
            if (!button)
                button = box->button(QMessageBox::No);
            if (button)
                button->click();
        });
        timer_.start(50);
    }
    std::vector<std::string> texts;

private:
    QTimer timer_;
};

// The text the browser view shows, as the page's plain text.
QString ShownText(QWebEngineView* view) {
    auto result = std::make_shared<std::optional<QString>>();
    view->page()->toPlainText([result](const QString& text) { *result = text; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, 5000); // empty text on time-out
    return result->value_or(QString());
}

bool ShowsText(QWebEngineView* view, const QString& text) {
    return QTest::qWaitFor([&] { return ShownText(view).contains(text); }, kPageTimeoutMs);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SaveScreenshot(QWidget& window) {
    QTest::qWait(1500); // let the compositor put the page on the screen
    const QPixmap shot = window.screen()->grabWindow(0);
    EXPECT_TRUE(shot.save(Q(g_screenshot))) << g_screenshot;
}

TEST(ReaderEndToEnd, SearchOpenReadShelveAndClose) {
    RunPlace place;
    ASSERT_TRUE(place.Prepare()) << "the demo site or the profile tool failed";
    const std::string& dir = place.dir;
    const demo::DemoBook& book = *demo::FindDemoBook(1024);
    MessageBoxAnswerer answers;

    MainWindow window(dir);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.IsStartPageLoaded(); }, kPageTimeoutMs));
    auto* sites = window.findChild<QComboBox*>(QStringLiteral("组合框1"));
    ASSERT_NE(sites, nullptr);
    EXPECT_EQ(sites->currentText(), QStringLiteral("演示书库")); // the demo site comes first

    // Type the name and press Enter: the search runs on the release of Enter.
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // Chinese arrives as an input method's commit, as it does from a user's input method.
    QInputMethodEvent typed;
    typed.setCommitString(Q(book.title));
    QApplication::sendEvent(name, &typed);
    ASSERT_EQ(name->text(), Q(book.title));
    QTest::keyClick(name, Qt::Key_Return);
    auto* results = window.findChild<QTreeView*>(QStringLiteral("超级列表框搜索结果"));
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->model()->rowCount() == 1; }, 10000))
        << answers.texts.size();
    EXPECT_EQ(results->model()->index(0, 0).data().toString(), Q(book.title));
    EXPECT_EQ(results->model()->index(0, 1).data().toString(), Q(book.author));
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("分组框搜索"))->isVisible());

    // Open it: the chapter list fills and the first chapter is shown.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮确定")), Qt::LeftButton);
    auto* chapters = window.findChild<QTreeView*>(QStringLiteral("超级列表框章节列表"));
    auto* browser = window.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    ASSERT_NE(chapters, nullptr);
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(chapters->model()->rowCount(), book.chapterCount);
    EXPECT_TRUE(ShowsText(browser, Q(demo::ChapterHeading(book, 1))));
    EXPECT_TRUE(ShowsText(browser, Q(demo::ChapterParagraphs(book, 1).front())));

    // On the shelf, then on to the next chapter with the Right arrow.
    auto* toolbar = window.findChild<ReaderToolbar*>(QStringLiteral("工具条1"));
    ASSERT_NE(toolbar, nullptr);
    QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(2)), Qt::LeftButton); // 加入书架
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.texts.empty(); }, 5000));
    EXPECT_EQ(answers.texts.back(), "添加成功");
    QTest::keyClick(&window, Qt::Key_Right);
    const std::string secondHeading = demo::ChapterHeading(book, 2);
    EXPECT_TRUE(ShowsText(browser, Q(secondHeading)));
    EXPECT_EQ(chapters->currentIndex(), chapters->model()->index(1, 0));
    EXPECT_NE(ReadFile(window.ChapterFile()).find(Gb(secondHeading)), std::string::npos);
    if (!g_screenshot.empty())
        SaveScreenshot(window);

    // The bookmark names the chapter shown, in db1.mdb itself.
    RecordSetStore store;
    store.Connect(dir + "/db1.mdb");
    store.OpenStatement(Gb("select * from 书签列表 where 书籍名称 = ?"), {Gb(book.title)});
    ASSERT_EQ(store.RecordCount(), 1);
    EXPECT_EQ(store.ReadText(1), Gb(book.author));
    EXPECT_EQ(store.ReadText(2), std::to_string(book.id));
    EXPECT_EQ(store.ReadText(3), Gb(secondHeading));
    EXPECT_EQ(store.ReadText(4), std::to_string(book.SubId()));
    EXPECT_EQ(store.ReadText(5), "1");
    EXPECT_EQ(store.ReadText(6), Gb("演示书库"));

    // Closing asks nothing (the book is on the shelf) and removes the chapter page.
    const std::size_t messagesBeforeClose = answers.texts.size();
    window.close();
    QTest::qWait(200);
    EXPECT_EQ(answers.texts.size(), messagesBeforeClose);
    EXPECT_FALSE(std::filesystem::exists(window.ChapterFile()));
}

// The UTF-8 demo site, picked in the site chooser: searched by GET, its chapters read over two
// or three pages each and shown clean.
TEST(ReaderEndToEnd, Utf8SiteGivesCleanChaptersFromSeveralPages) {
    RunPlace place;
    ASSERT_TRUE(place.Prepare()) << "the demo site or the profile tool failed";
    const demo::DemoBook& book = *demo::FindDemoBook(2718);
    MessageBoxAnswerer answers;

    MainWindow window(place.dir);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.IsStartPageLoaded(); }, kPageTimeoutMs));
    auto* sites = window.findChild<QComboBox*>(QStringLiteral("组合框1"));
    ASSERT_NE(sites, nullptr);
    const int utf8Site = sites->findText(QStringLiteral("演示文库"));
    ASSERT_GE(utf8Site, 0);
    sites->setCurrentIndex(utf8Site);

    auto* name = window.findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(Q(book.title));
    QApplication::sendEvent(name, &typed);
    QTest::keyClick(name, Qt::Key_Return);
    auto* results = window.findChild<QTreeView*>(QStringLiteral("超级列表框搜索结果"));
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->model()->rowCount() == 1; }, 10000));
    EXPECT_EQ(results->model()->index(0, 1).data().toString(), Q(book.author));

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮确定")), Qt::LeftButton);
    auto* chapters = window.findChild<QTreeView*>(QStringLiteral("超级列表框章节列表"));
    auto* browser = window.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    ASSERT_NE(chapters, nullptr);
    ASSERT_NE(browser, nullptr);
    // The "latest chapters" block ahead of the list adds no rows.
    ASSERT_EQ(chapters->model()->rowCount(), book.chapterCount);
    EXPECT_EQ(chapters->model()->index(0, 0).data().toString(), Q(demo::ChapterHeading(book, 1)));
    // Chapter 1 runs over three pages: its last paragraph comes from the third.
    EXPECT_TRUE(ShowsText(browser, Q(demo::ChapterParagraphs(book, 1).back())));
    const QString shown = ShownText(browser);
    EXPECT_TRUE(shown.startsWith(Q(demo::ChapterHeading(book, 1)))) << shown.left(80).toStdString();
    for (const char* dirt : {"wenku.demo", "请记住", "本章未完", "（1/3）", "下一页"})
        EXPECT_FALSE(shown.contains(Q(dirt))) << dirt;

    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_TRUE(ShowsText(browser, Q(demo::ChapterParagraphs(book, 2).back())));
    EXPECT_EQ(chapters->currentIndex(), chapters->model()->index(1, 0));
    window.close();
    QTest::qWait(200);
}

// The open book keeps the site it was opened from: a reader who picks another site to search
// while reading still gets the next chapter whole, cut with the open book's own markers. A book
// opened from "全部书库" leaves the chooser there, so the next search covers every site again.
TEST(ReaderEndToEnd, TheOpenBookKeepsItsSiteWhateverTheChooserSays) {
    RunPlace place;
    ASSERT_TRUE(place.Prepare()) << "the demo site or the profile tool failed";
    const demo::DemoBook& book = *demo::FindDemoBook(1024);
    MessageBoxAnswerer answers;

    MainWindow window(place.dir);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.IsStartPageLoaded(); }, kPageTimeoutMs));
    auto* sites = window.findChild<QComboBox*>(QStringLiteral("组合框1"));
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
    auto* results = window.findChild<QTreeView*>(QStringLiteral("超级列表框搜索结果"));
    auto* browser = window.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    auto* open = window.findChild<QPushButton*>(QStringLiteral("按钮确定"));
    ASSERT_TRUE(sites && name && results && browser && open);
    const auto search = [&](const std::string& title) {
        name->clear();
        name->setFocus();
        QInputMethodEvent typed;
        typed.setCommitString(Q(title));
        QApplication::sendEvent(name, &typed);
        QTest::keyClick(name, Qt::Key_Return);
    };

    ASSERT_EQ(sites->currentText(), QStringLiteral("演示书库"));
    search(book.title);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->model()->rowCount() == 1; }, 10000));
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(ShowsText(browser, Q(demo::ChapterParagraphs(book, 1).back())));

    sites->setCurrentIndex(sites->findText(QStringLiteral("演示文库")));
    QTest::keyClick(&window, Qt::Key_Right);
    ASSERT_TRUE(ShowsText(browser, Q(demo::ChapterParagraphs(book, 2).back())));
    const QString shown = ShownText(browser);
    EXPECT_TRUE(shown.startsWith(Q(demo::ChapterHeading(book, 2)))) << shown.left(80).toStdString();
    for (const std::string& paragraph : demo::ChapterParagraphs(book, 2))
        EXPECT_TRUE(shown.contains(Q(paragraph))) << paragraph;
    EXPECT_TRUE(answers.texts.empty());

    const int allSites = sites->findText(QStringLiteral("全部书库"));
    ASSERT_EQ(allSites, sites->count() - 1);
    sites->setCurrentIndex(allSites);
    const demo::DemoBook& other = *demo::FindDemoBook(2718);
    search(other.title);
    ASSERT_TRUE(QTest::qWaitFor([&] { return results->model()->rowCount() >= 1; }, 20000));
    results->setCurrentIndex(results->model()->index(0, 0));
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(ShowsText(browser, Q(demo::ChapterHeading(other, 1))));
    EXPECT_EQ(sites->currentText(), QStringLiteral("全部书库"));
    window.close();
    QTest::qWait(200);
}

} // namespace
} // namespace veltrane

int main(int argc, char** argv) {
    // Test discovery runs this without the tests' environment: with no display, stay headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser view's sandbox refuses to run as root (containers, CI), as scripts/run knows.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    veltrane::PrepareApplicationAttributes();
    QApplication app(argc, argv);
    veltrane::ConfigureApplication();
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data-dir")
            veltrane::g_dataDir = argv[++i];
        else if (arg == "--screenshot")
            veltrane::g_screenshot = argv[++i];
    }
    return RUN_ALL_TESTS();
}
