// The browser view as the chapter display uses it: a page rewritten under the same path shows
// anew, a page that declares no encoding is read as GB18030, and no script of a page runs. The
// window repaints what changed with the page the display sent, not before it.

#include "shell/book/chapter_browser.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QSignalSpy>
#include <fstream>

using namespace veltrane;
using namespace veltrane::test;

namespace {

void WritePage(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

class ChapterBrowserTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    std::unique_ptr<QWidget> parent_;
    ChapterBrowser* view_ = nullptr;

    bool Navigate(const std::string& path) {
        QSignalSpy loads(view_, &QWebEngineView::loadFinished);
        view_->NavigateToFile(path);
        return loads.wait(20000) && loads.at(0).at(0).toBool();
    }

private slots:
    void initTestCase() {
        parent_ = std::make_unique<QWidget>();
        parent_->resize(400, 300);
        view_ = new ChapterBrowser(QStringLiteral("超文本浏览框1"), parent_.get());
        view_->setGeometry(0, 0, 400, 300);
        parent_->show();
    }
    void cleanupTestCase() { parent_.reset(); }

    void samePathShowsNewContent() {
        const std::string page = dir_.File("1.html");
        WritePage(page,
                  TextToBytes("<html><body><h1>" + Gb("第一章 开端") + "</h1></body></html>"));
        QVERIFY(Navigate(page));
        QVERIFY(WaitForPageText(*view_, QStringLiteral("第一章 开端")));
        WritePage(page,
                  TextToBytes("<html><body><h1>" + Gb("第二章 变化") + "</h1></body></html>"));
        QVERIFY(Navigate(page));
        QVERIFY(WaitForPageText(*view_, QStringLiteral("第二章 变化")));
        QVERIFY(!PageText(*view_).contains(QStringLiteral("第一章")));
    }

    void scriptsDoNotRun() {
        const std::string page = dir_.File("script.html");
        WritePage(page, "<html><head><title>before</title></head><body>"
                        "<script>document.title='after';document.body.innerHTML='ran';</script>"
                        "<p>static</p></body></html>");
        QVERIFY(Navigate(page));
        QCOMPARE(view_->title(), QStringLiteral("before"));
        QVERIFY(PageText(*view_).contains(QStringLiteral("static")));
        QVERIFY(!PageText(*view_).contains(QStringLiteral("ran")));
    }

    void focusAndRepaintRequests() {
        parent_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(parent_.get()));
        view_->TakeFocus();
        QVERIFY(QTest::qWaitFor([&] {
            return view_->hasFocus() || (view_->focusProxy() && view_->focusProxy()->hasFocus());
        }));
        view_->Invalidate(); // must not disturb the page shown
        QVERIFY(WaitForPageText(*view_, QStringLiteral("static")));
    }

    // The window's repaints wait for the page sent, found or not, and only for it.
    void repaintsHeldUntilThePageLoads() {
        const std::string page = dir_.File("held.html");
        WritePage(page, "<html><body><p>held</p></body></html>");
        for (const std::string& path : {page, dir_.File("missing.html")}) {
            QSignalSpy loads(view_, &QWebEngineView::loadFinished);
            view_->NavigateToFile(path);
            QVERIFY(!parent_->updatesEnabled());
            QVERIFY(loads.wait(20000));
            QVERIFY(parent_->updatesEnabled());
        }
    }

    // A hold lets go by itself, and leaves alone a window whose repaints someone else holds.
    void repaintHoldLimits() {
        QWidget window;
        RepaintHold hold;
        hold.Hold(window);
        QVERIFY(!window.updatesEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.updatesEnabled(), 5000);
        QVERIFY(!hold.Holding());

        window.setUpdatesEnabled(false);
        hold.Hold(window);
        QVERIFY(!hold.Holding());
        hold.Release();
        QVERIFY(!window.updatesEnabled());
    }
};

VELTRANE_WIDGET_TEST_MAIN(ChapterBrowserTest)
#include "chapter_browser_test.moc"
