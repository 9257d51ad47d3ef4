// "检查全部书库" in the real window: the site chooser's context menu runs the check of every site
// (the real veltrane-sites) against loopback sites, the table shows each site's verdict, a
// failing site's chooser entry gets a marker while its text stays, and a restarted window shows
// the kept results with their age before any new check.

#include "loopback/loopback_server.h"
#include "reading/site/site_profile.h"
#include "shell/health/site_health_panel.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Builds a page whose body goes through Gb and whose header declares gbk; any status other than
// 200 gets the reason "Forbidden", the 404 below included.
HttpResponse GbPage(const std::string& utf8, int status = 200) {
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Forbidden";
    response.headers = {{"Content-Type", "text/html; charset=gbk"}};
    response.body = Gb(utf8);
    return response;
}

// Everything under /forbidden/ answers 403, so the 禁止站 profile fails at its first request, its
// search; the table checks below expect that step and "status 403". Only the three exact /ok paths
// answer, and anything else is a 404.
HttpResponse Serve(const HttpRequest& request) {
    if (request.target.starts_with("/forbidden/"))
        return GbPage("<h1>403</h1>", 403);
    if (request.target == "/ok/search.php")
        return GbPage("<a href=\"/ok/book/7/1234/\">斗破苍穹</a> <i>天蚕土豆</i>");
    if (request.target == "/ok/book/7/1234/")
        return GbPage("<dd><a href=\"1.html\">第一章</a></dd>");
    if (request.target == "/ok/book/7/1234/1.html")
        return GbPage("<h1>第一章</h1><div id=\"content\">山风吹过。</div>");
    return GbPage("<h1>404</h1>", 404);
}

// The id patterns take 1234 and the sub-id 7 from the link "/ok/book/7/1234/" in the search page.
// The list and prefix templates name that book's directory, so the relative "1.html" in the
// catalogue lies beside it.
SiteProfile Profile(const char* name, const std::string& base) {
    SiteProfile p;
    p.siteName = Gb(name);
    p.searchUrl = base + "/search.php";
    p.authorPattern = "<i>([^<]+)</i>";
    p.bookIdPattern = "/book/\\d+/(\\d+)/";
    p.bookSubIdPattern = "/book/(\\d+)/\\d+/";
    p.bookNamePattern = "<a href=\"[^\"]+\">([^<]+)</a>";
    p.chapterListUrlTemplate = Gb(base + "/book/文章子序号/文章序号/");
    p.chapterUrlPrefixTemplate = p.chapterListUrlTemplate;
    p.chapterPattern = "<dd><a href=\"(\\d+\\.html)\">([^<]+)</a></dd>";
    p.titleOpening = "<h1>";
    p.titleClosing = "</h1>";
    p.bodyOpening = "<div id=\"content\">";
    p.bodyClosing = "</div>";
    p.testBookName = Gb("斗破");
    return p;
}

// Rows are found by the site's name in column 0, so the order of the table's rows is not assumed.
// A missing site gives a readable text instead of a null item, so QCOMPARE prints what went wrong.
QString Cell(QTableWidget& table, const QString& site, int column) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 0)->text() == site)
            return table.item(row, column)->text();
    return "(no row for " + site + ")";
}

int ChooserIndex(QComboBox& chooser, const QString& site) {
    return chooser.findText(site);
}

} // namespace

class SiteHealthWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;
    // Reset in the restart test so that no site can answer the second window.
    std::unique_ptr<LoopbackServer> site_;

    // The check program is set in beforeShow so that it is in place before the window shows. The
    // start page is not awaited, and the window is not activated.
    std::unique_ptr<MainWindow> Start() {
        return StartWindow(
            dir_->Path().string(),
            {.waitForStartPage = false, .activate = false, .beforeShow = [](MainWindow& window) {
                 window.SiteHealth().SetCheckProgram(VELTRANE_SITES_TOOL);
             }});
    }
    // Looked up by object name and dereferenced without a check.
    static QComboBox& Chooser(MainWindow& w) {
        return *w.findChild<QComboBox*>(QStringLiteral("组合框1"));
    }

private slots:
    // Each test gets a fresh data directory and server. The two profiles go in this order, the
    // order the chooser is expected to list them.
    void init() {
        dir_ = std::make_unique<TempDir>();
        site_ = std::make_unique<LoopbackServer>(Serve);
        WriteSiteProfiles(dir_->File("sk.mdb"), {Profile("正常站", site_->Url("/ok")),
                                                 Profile("禁止站", site_->Url("/forbidden"))});
    }
    void cleanup() {
        site_.reset();
        dir_.reset();
    }

    void chooserMenuChecksEverySiteAndMarksTheFailingOne() {
        auto window = Start();
        QComboBox& chooser = Chooser(*window);
        // The menu opens on a right click through the window system.
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                          chooser.mapTo(window.get(), chooser.rect().center()));
        // The lambda stores the popup as it polls, so `menu` holds it once the wait succeeds.
        QMenu* menu = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
            5000));
        QAction* check = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromUtf8(kCheckAllSitesAction))
                check = action;
        QVERIFY(check);
        SiteHealthPanel& health = window->SiteHealth();
        // The spy is made before the trigger so that a quickly finished check is not missed.
        QSignalSpy finished(&health, &SiteHealthPanel::CheckFinished);
        check->trigger();
        menu->close();
        // Checked right after the trigger returns: the check is still running, so it did not block
        // the call.
        QVERIFY(health.IsChecking());
        QVERIFY(health.Dialog().isVisible());
        // In the background: the window keeps answering while the check runs.
        QVERIFY(finished.wait(60000));
        QCOMPARE(health.Status().text(), QStringLiteral("检查完成"));

        QTableWidget& table = health.Table();
        // One row per profile. Column 2 is the failing step, 3 its time, 4 the result's age and 5
        // the detail.
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(Cell(table, "正常站", 1), QStringLiteral("通过"));
        QCOMPARE(Cell(table, "禁止站", 1), QStringLiteral("拦截"));
        QCOMPARE(Cell(table, "禁止站", 2), QStringLiteral("search"));
        QVERIFY(Cell(table, "禁止站", 3).endsWith(" ms"));
        QCOMPARE(Cell(table, "禁止站", 4), QStringLiteral("刚刚"));
        QCOMPARE(Cell(table, "禁止站", 5), QStringLiteral("status 403"));

        // The marker: an icon and a tooltip; the texts the profiles are looked up by stay.
        QCOMPARE(chooser.count(), 3);
        QCOMPARE(chooser.itemText(0), QStringLiteral("正常站"));
        QCOMPARE(chooser.itemText(1), QStringLiteral("禁止站"));
        QCOMPARE(chooser.itemText(2), QStringLiteral("全部书库"));
        QVERIFY(chooser.itemIcon(2).isNull());
        QVERIFY(chooser.itemIcon(ChooserIndex(chooser, "正常站")).isNull());
        QVERIFY(!chooser.itemIcon(ChooserIndex(chooser, "禁止站")).isNull());
        QVERIFY(chooser.itemData(ChooserIndex(chooser, "禁止站"), Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("拦截")));
    }

    // The inner block destroys the first window before the second starts, so the second can show
    // only what the first kept.
    void keptResultsShowAgainAfterARestart() {
        {
            auto window = Start();
            QSignalSpy finished(&window->SiteHealth(), &SiteHealthPanel::CheckFinished);
            window->SiteHealth().CheckAllSites();
            QVERIFY(finished.wait(60000));
        }
        // With the server gone, any new check would fail both sites. So a 拦截 for 禁止站 and a "刚刚"
        // for 正常站 can only be the kept results.
        site_.reset(); // nothing is asked of the sites again
        auto window = Start();
        SiteHealthPanel& health = window->SiteHealth();
        QVERIFY(!health.IsChecking());
        QCOMPARE(health.Table().rowCount(), 2);
        QCOMPARE(Cell(health.Table(), "禁止站", 1), QStringLiteral("拦截"));
        QCOMPARE(Cell(health.Table(), "正常站", 4), QStringLiteral("刚刚"));
        QComboBox& chooser = Chooser(*window);
        QVERIFY(!chooser.itemIcon(ChooserIndex(chooser, "禁止站")).isNull());
        QCOMPARE(chooser.itemText(ChooserIndex(chooser, "禁止站")), QStringLiteral("禁止站"));
    }
};

// Expands to main, which makes the QApplication before the test object.
VELTRANE_WIDGET_TEST_MAIN(SiteHealthWindowTest)
#include "site_health_window_test.moc"
