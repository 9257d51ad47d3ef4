// The place in the chapter in the real window, offscreen: the page finds the paragraph the reader
// stood at (also after text was added above it) and falls back to how far down when that
// paragraph's text changed; and "载入书签" in a new run opens the chapter where it was left,
// with db1.mdb not written for it.

#include "reading/book/chapter_place.h"
#include "reading/preferences/reading_comfort.h"
#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/book/chapter_browser.h"
#include "shell/book/chapter_place_scripts.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cmath>
#include <fstream>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Line k of a chapter: long enough that each one wraps, so paragraphs have height to stand in.
Text Line(int k, const char* words = "这里是正文，写得长一点好让页面足够高，也好让段落分得清楚") {
    return Gb("段落") + NumberToText(k + 1000) + Gb("：") + Gb(words) + "<br>";
}
// Chapter lines from..to-1, with `changed` (if any) worded differently.
Text Lines(int from, int to, int changed = -1) {
    Text body;
    for (int k = from; k < to; ++k)
        body += k == changed ? Line(k, "这一段的文字改过了") : Line(k);
    return body;
}
// What the page reports as the paragraph of line k: its first characters, white space out.
QString ParagraphOf(int k) {
    const QString line = TextToQString(Line(k)).remove(QStringLiteral("<br>"));
    return line.left(kPlaceParagraphCharacters);
}

int ScrollTop(QWebEngineView& view) {
    return EvaluateInPage(view, QStringLiteral("document.scrollingElement.scrollTop")).toInt();
}
int ScrollHeight(QWebEngineView& view) {
    return EvaluateInPage(view, QStringLiteral("document.scrollingElement.scrollHeight")).toInt();
}

// The paragraph the page says is at the top of the view now.
QString TopParagraph(QWebEngineView& view) {
    const QVariantList place = EvaluateInPage(view, ReadPlaceScript()).toList();
    return place.size() == 2 ? place[1].toString() : QString();
}

// Scrolls so that line k is the first one reaching into the view.
void ScrollToLine(QWebEngineView& view, int k) {
    (void)EvaluateInPage(
        view,
        QStringLiteral("(function () {"
                       "  var w = document.createTreeWalker(document.body, 4);"
                       "  for (var n = w.nextNode(); n; n = w.nextNode())"
                       "    if (n.nodeValue.indexOf('%1') >= 0) {"
                       "      var r = document.createRange(); r.selectNodeContents(n);"
                       "      window.scrollTo(0, r.getBoundingClientRect().top + scrollY + 3);"
                       "      return scrollY;"
                       "    }"
                       "  return -1;"
                       "})()")
            .arg(ParagraphOf(k).left(8)));
}

} // namespace

class ChapterPlaceWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;

    std::unique_ptr<MainWindow> Start() { return StartWindow(dir_.Path().string()); }
    static ChapterBrowser& Browser(MainWindow& w) {
        return *w.findChild<ChapterBrowser*>(QStringLiteral("超文本浏览框1"));
    }
    std::string Page(const char* name, const Text& body) {
        const std::string path = dir_.File(name);
        std::ofstream(path, std::ios::binary) << ChapterPageText(2, 2, Gb("标题"), body);
        return path;
    }
    // Shows the page at `place` and waits until it stands there; how it was found.
    static std::optional<bool> ShowAt(ChapterBrowser& browser, const std::string& path,
                                      const ChapterPlace& place) {
        QSignalSpy returned(&browser, &ChapterBrowser::PlaceReturned);
        browser.NavigateToFile(path);
        browser.ReturnToPlace(place);
        if (!returned.wait(20000))
            return std::nullopt;
        return returned.at(0).at(0).toBool();
    }
    // Where the page reports the reader stands, after scrolling to line k.
    static std::optional<ChapterPlace> PlaceAtLine(ChapterBrowser& browser, int k) {
        QSignalSpy read(&browser, &ChapterBrowser::PlaceRead);
        ScrollToLine(browser, k);
        if (!read.wait(10000))
            return std::nullopt;
        const QList<QVariant> last = read.last();
        return ChapterPlace{0, last.at(0).toDouble(), last.at(1).toString().toStdString()};
    }

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
    }

    // The page's own finder, on pages the test writes: the paragraph read comes back exactly on
    // the same page, is found again after lines were added above it, and when its own words
    // changed the page goes as far down as the fraction says.
    void theParagraphIsFoundAndAChangedOneFallsBackToTheFraction() {
        auto window = Start();
        ChapterBrowser& browser = Browser(*window);
        const std::string first = Page("first.html", Lines(0, 150));
        QSignalSpy loaded(&browser, &QWebEngineView::loadFinished);
        browser.NavigateToFile(first);
        QVERIFY(loaded.wait(20000));
        QVERIFY(WaitForPageText(browser, ParagraphOf(149)));

        const std::optional<ChapterPlace> read = PlaceAtLine(browser, 60);
        QVERIFY(read);
        QCOMPARE(QString::fromStdString(read->paragraph), ParagraphOf(60));
        QVERIFY(read->fraction > 0.2 && read->fraction < 0.6);
        const int readTop = ScrollTop(browser);

        const struct {
            const char* name;
            Text body;
            bool byParagraph;
        } cases[] = {
            {"same.html", Lines(0, 150), true},
            {"added.html", Lines(0, 20) + Lines(0, 150), true},
            {"changed.html", Lines(0, 150, 60), false},
        };
        for (const auto& c : cases) {
            const std::optional<bool> how = ShowAt(browser, Page(c.name, c.body), *read);
            QVERIFY2(how, c.name);
            QCOMPARE(*how, c.byParagraph);
            if (c.byParagraph) {
                // The first paragraph in the view is the one the reader stood at.
                QCOMPARE(TopParagraph(browser), ParagraphOf(60));
            } else {
                const double expected = read->fraction * ScrollHeight(browser);
                QVERIFY2(std::abs(ScrollTop(browser) - expected) <= 2, c.name);
            }
            if (std::string(c.name) == "same.html")
                QVERIFY(std::abs(ScrollTop(browser) - readTop) <= 1);
        }
    }

    // A shelved book read part way down its chapter; closed; the site then adds lines at the top
    // of that chapter. In a new run "载入书签" opens the chapter at the paragraph left, and
    // db1.mdb holds what the bookmark wrote, not a byte more for the place.
    void loadBookmarkReturnsToThePlaceInANewRun() {
        site_.Put("/book/1/100/c3.html", LongChapter(Lines(0, 150)));
        AddShelfRecord(dir_.File("db1.mdb"), {Gb("书甲"), Gb("作者甲"), "100",
                                              ChapterTitle("100", 3), "1", "3", Gb("测试书库")});
        std::string db1AfterBookmark;
        {
            auto window = Start();
            LoadBookmark(*window);
            ChapterBrowser& browser = Browser(*window);
            QVERIFY(WaitForPageText(browser, ParagraphOf(149)));
            QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 3);
            db1AfterBookmark = ReadFileBytes(dir_.File("db1.mdb"));
            QVERIFY(PlaceAtLine(browser, 70));
            const ChapterPlace& place = window->Workflows().Session().CurrentPlace;
            QCOMPARE(place.chapter, 3);
            QCOMPARE(QString::fromStdString(place.paragraph), ParagraphOf(70));
            QVERIFY(window->close());
        }
        QCOMPARE(ReadFileBytes(dir_.File("db1.mdb")), db1AfterBookmark);
        const std::optional<ChapterPlace> kept =
            LoadChapterPlace(dir_.File(kComfortDatabaseFile), Gb("测试书库"), Gb("书甲"));
        QVERIFY(kept);
        QCOMPARE(QString::fromStdString(kept->paragraph), ParagraphOf(70));

        site_.Put("/book/1/100/c3.html", LongChapter(Lines(0, 10) + Lines(0, 150)));
        auto window = Start();
        ChapterBrowser& browser = Browser(*window);
        QSignalSpy returned(&browser, &ChapterBrowser::PlaceReturned);
        LoadBookmark(*window);
        QVERIFY(returned.wait(20000));
        QCOMPARE(returned.at(0).at(0).toBool(), true);
        QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 3);
        QCOMPARE(TopParagraph(browser), ParagraphOf(70));
        QVERIFY(ScrollTop(browser) > 0);
    }

private:
    static Text LongChapter(const Text& body) {
        return "<html><body><h1>" + ChapterTitle("100", 3) + "</h1><div id=\"content\">" + body +
               "</div></body></html>";
    }
    static void LoadBookmark(MainWindow& w) {
        w.OnToolbarCommand(0);
        auto* shelf = w.findChild<QTreeView*>(QStringLiteral("超级列表框书架"));
        QTest::mouseClick(shelf->viewport(), Qt::LeftButton, {}, RowRect(*shelf, 0).center());
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮载入书签")),
                          Qt::LeftButton);
    }
};

VELTRANE_WIDGET_TEST_MAIN(ChapterPlaceWindowTest)
#include "chapter_place_window_test.moc"
