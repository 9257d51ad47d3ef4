// The chapter view shows only what the program tells it to: a chapter page that refreshes itself,
// posts a form or is clicked away from stays on the screen. An http link the user clicks opens in
// the system's browser instead.

#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QWebEngineView>

#include <fstream>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Covers the whole view, so a click anywhere lands on it.
constexpr char kCovering[] = "style=\"position:fixed;left:0;top:0;width:100%;height:100%\"";

Text Chapter(int k, const std::string& body) {
    return "<html><body><h1>" + ChapterTitle("100", k) + "</h1><div id=\"content\">" + Gb("正文") +
           body + "</div></body></html>";
}

} // namespace

class ChapterViewNavigationTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;
    std::unique_ptr<MainWindow> window_;
    QWebEngineView* view_ = nullptr;
    std::string other_; // a local file beside the chapter page
    QList<QUrl> opened_;

    // Shows chapter k as the reader does and waits until the view has it.
    bool Show(int k) {
        window_->Workflows().ShowChapter(k);
        return WaitForPageText(*view_, TextToQString(ChapterTitle("100", k)));
    }
    // Still chapter k, from the chapter file, after the page had time to move on.
    bool StaysOn(int k) {
        QTest::qWait(2500);
        return view_->url() ==
                   QUrl::fromLocalFile(QString::fromStdString(window_->ChapterFile())) &&
               PageText(*view_).contains(TextToQString(ChapterTitle("100", k)));
    }
    void Click() {
        QTest::qWait(300); // laid out and hit-testable
        QTest::mouseClick(view_->focusProxy(), Qt::LeftButton, {}, QPoint(60, 60));
    }

public slots:
    // Stands in for the system's browser.
    void OpenExternally(const QUrl& url) { opened_.append(url); }

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        other_ = dir_.File("other.html");
        std::ofstream(other_) << "<html><body>OTHER FILE</body></html>";
        const std::string otherUrl = "file://" + other_;
        const std::string chapters[] = {
            "<meta http-equiv=\"refresh\" content=\"1;url=" + site_.Url("/refreshed") + "\">",
            "<meta http-equiv=\"refresh\" content=\"1;url=" + otherUrl + "\">",
            "<meta http-equiv=\"refresh\" content=\"1\">",
            "<form method=\"post\" action=\"" + site_.Url("/posted") +
                "\"><input type=\"hidden\" name=\"a\" value=\"b\"><input type=\"submit\" " +
                kCovering + " value=\"go\"></form>",
            "<a href=\"" + site_.Url("/elsewhere") + "\" " + kCovering + ">link</a>",
            "<a href=\"" + otherUrl + "\" " + kCovering + ">link</a>",
            "<iframe src=\"" + site_.Url("/framed") + "\"></iframe><iframe src=\"" + otherUrl +
                "\"></iframe>",
        };
        for (size_t k = 0; k < std::size(chapters); ++k)
            site_.Put("/book/1/100/c" + std::to_string(k) + ".html",
                      Chapter(static_cast<int>(k), chapters[k]));
        site_.SetChapterCount("100", static_cast<int>(std::size(chapters)));
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "OpenExternally");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "OpenExternally");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenExternally");

        window_ = StartWindow(dir_.Path().string());
        view_ = window_->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        auto* name = window_->findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
        name->setFocus();
        name->insert(QStringLiteral("书甲"));
        QTest::keyClick(name, Qt::Key_Return);
        QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("按钮确定")),
                          Qt::LeftButton);
        QCOMPARE(window_->ChapterList().RowCount(), 7);
    }
    void cleanupTestCase() {
        window_.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void refreshesAreRefused() {
        for (int k : {0, 1, 2}) {
            QVERIFY(Show(k));
            QVERIFY2(StaysOn(k), qPrintable(QString::number(k)));
        }
        QCOMPARE(site_.RequestsFor("/refreshed"), 0);
        QVERIFY(opened_.isEmpty());
    }

    void aFormPostIsRefusedAndOpensNothing() {
        QVERIFY(Show(3));
        Click();
        QVERIFY(StaysOn(3));
        QCOMPARE(site_.RequestsFor("/posted"), 0);
        QVERIFY(opened_.isEmpty());
    }

    void aClickedWebLinkOpensInTheSystemBrowser() {
        QVERIFY(Show(4));
        Click();
        QTRY_COMPARE(opened_, QList<QUrl>{QUrl(QString::fromStdString(site_.Url("/elsewhere")))});
        QVERIFY(StaysOn(4));
        QCOMPARE(site_.RequestsFor("/elsewhere"), 0);
        opened_.clear();
    }

    void aClickedLocalLinkOpensNothing() {
        QVERIFY(Show(5));
        Click();
        QVERIFY(StaysOn(5));
        QVERIFY(!PageText(*view_).contains(QStringLiteral("OTHER FILE")));
        QVERIFY(opened_.isEmpty());
    }

    void framesLoadNothing() {
        QVERIFY(Show(6));
        QVERIFY(StaysOn(6));
        QCOMPARE(site_.RequestsFor("/framed"), 0);
    }

    // After all that the program's own navigation still works.
    void theProgramStillShowsChapters() {
        QVERIFY(Show(0));
        QVERIFY(Show(4));
    }
};

VELTRANE_WIDGET_TEST_MAIN(ChapterViewNavigationTest)
#include "chapter_view_navigation_test.moc"
