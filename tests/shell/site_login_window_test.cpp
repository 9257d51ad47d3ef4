// 验证/登录… in the real window (offscreen), against loopback sites that guard their pages: one
// shows a challenge until a cookie set by its own script after a second comes back with the
// agent that earned it; one sends every page to a login form until a session cookie is set. After
// the pass, the fetchers read the sites; 清除登录 forgets the pass; a cookie file open to others
// is refused at start and left as it is.

#include "loopback/loopback_server.h"
#include "reading/site/site_profile.h"
#include "reading_fixture.h"
#include "shell/login/site_login_controls.h"
#include "shell/login/site_login_window.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "store/cookie_file.h"
#include "store/data_files.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "web/browser_identity.h"
#include "web/http_fetch.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <fstream>
#include <mutex>
#include <sys/stat.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {

constexpr char kChallenge[] =
    "<html><head><title>Just a moment...</title></head><body>checking your browser"
    "<script>setTimeout(function () { document.cookie = 'cf_clearance=passed; path=/';"
    " location.reload(); }, 1000);</script></body></html>";
constexpr char kLoginForm[] =
    "<html><body><form method=\"post\" action=\"/login\"><input name=\"user\" value=\"reader\">"
    "<input type=\"submit\"></form></body></html>";

HttpResponse Html(const std::string& body, int status = 200) {
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Other";
    response.headers = {{"Content-Type", "text/html"}};
    response.body = body;
    return response;
}

HttpResponse Redirect(const std::string& to, const std::string& cookie = {}) {
    HttpResponse response = Html("", 302);
    response.headers.push_back({"Location", to});
    if (!cookie.empty())
        response.headers.push_back({"Set-Cookie", cookie});
    return response;
}

// The book every guarded site serves once passed: one search row, twenty chapters.
HttpResponse BookPage(const std::string& target) {
    if (target.starts_with("/search"))
        return Html(BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
    if (target == "/book/1/100/index.html")
        return Html(CataloguePage("100", 20));
    if (target.starts_with("/book/1/100/c") && target.ends_with(".html"))
        return Html(ChapterPage("100", std::stoi(target.substr(13))));
    if (target == "/")
        return Html("<html><body>home</body></html>");
    return Html("missing", 404);
}

// A clearance is honoured only with the agent that first brought it back.
class ChallengeSite {
public:
    std::string Base() const { return server_.Url(""); }
    LoopbackServer& Server() { return server_; }

private:
    HttpResponse Answer(const HttpRequest& request) {
        std::lock_guard lock(mutex_);
        const bool cleared =
            request.Header("Cookie").find("cf_clearance=passed") != std::string::npos;
        if (cleared && earnedBy_.empty())
            earnedBy_ = request.Header("User-Agent");
        if (!cleared || request.Header("User-Agent") != earnedBy_)
            return Html(kChallenge);
        return BookPage(request.target);
    }
    std::mutex mutex_;
    std::string earnedBy_;
    LoopbackServer server_{[this](const HttpRequest& request) { return Answer(request); }};
};

// Every page goes to the login form until the session cookie comes back.
HttpResponse LoginSiteAnswer(const HttpRequest& request) {
    if (request.target == "/login")
        return request.method == "POST" ? Redirect("/", "sid=reader-session; Path=/; HttpOnly")
                                        : Html(kLoginForm);
    if (request.Header("Cookie").find("sid=reader-session") == std::string::npos)
        return Redirect("/login");
    return BookPage(request.target);
}

QString Status(MainWindow& window) {
    SiteLoginWindow* login = window.SiteLogin().Window();
    return login ? login->Status().text() : QString();
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

class SiteLoginWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;

    std::unique_ptr<MainWindow> Start() {
        return StartWindow(dir_->Path().string(), {.waitForStartPage = false, .beforeShow = {}});
    }

private slots:
    void init() { dir_ = std::make_unique<TempDir>(); }
    void cleanup() {
        ForgetBrowserIdentity("127.0.0.1");
        dir_.reset();
    }

    // The reader passes the challenge in the browser window; search, open and read then work
    // through the fetcher, with the browser's agent and cookie, and the pass is kept privately.
    void challengePassedThenSearchOpenAndRead() {
        ChallengeSite site;
        WriteSiteProfiles(dir_->File("sk.mdb"), {TestProfile(Gb("验证站"), site.Base())});
        auto window = Start();
        MessageBoxWatcher boxes;
        QVERIFY(HttpFetch(site.Base() + "/search").find("Just a moment") != Text::npos);

        window->SiteLogin().OpenLogin(Gb("验证站"));
        QVERIFY(window->SiteLogin().Window());
        QVERIFY2(QTest::qWaitFor([&] { return Status(*window).startsWith("已通过验证"); }, 20000),
                 qPrintable(Status(*window)));
        Screenshot(*window->SiteLogin().Window(), "login-1-passed");

        auto* name = window->findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
        name->setFocus();
        name->insert(QStringLiteral("书甲"));
        QTest::keyClick(name, Qt::Key_Return);
        auto* results = window->findChild<QTreeView*>(QStringLiteral("超级列表框搜索结果"));
        QVERIFY(QTest::qWaitFor([&] { return results->model()->rowCount() == 1; }, 10000));
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, RowRect(*results, 0).center());
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮确定")),
                          Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window->ChapterList().RowCount() == 20; }, 10000));
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(WaitForPageText(*browser, TextToQString(ChapterTitle("100", 0))));
        Screenshot(*window, "login-2-chapter-after-pass");
        QVERIFY(boxes.Seen().empty());

        const std::string cookies = dir_->File(kCookieFile);
        QCOMPARE(ModeOf(cookies), mode_t(0600));
        CookieFileContents kept;
        QVERIFY(ReadCookieFile(cookies, kept).Ok());
        QCOMPARE(kept.cookieLines.size(), size_t(1));
        QVERIFY(kept.userAgentsByHost.contains("127.0.0.1"));

        // 清除登录: the fetchers and the file forget the pass, and the site challenges again.
        window->SiteLogin().ClearLogin(Gb("验证站"));
        QVERIFY(HttpFetch(site.Base() + "/search").find("Just a moment") != Text::npos);
        QVERIFY(ReadCookieFile(cookies, kept).Ok());
        QVERIFY(kept.cookieLines.empty());
    }

    // A login form (POST, a session cookie, a redirection); chapters go to it without the cookie.
    void loginFormThenChapters() {
        LoopbackServer site(LoginSiteAnswer);
        SiteProfile profile = TestProfile(Gb("登录站"), site.Url(""));
        profile.loginUrl = site.Url("/login");
        WriteSiteProfiles(dir_->File("sk.mdb"), {profile});
        auto window = Start();
        const std::string chapter = site.Url("/book/1/100/c0.html");
        QVERIFY(HttpFetch(chapter).find("<form") != Text::npos);

        window->SiteLogin().OpenLogin(Gb("登录站"));
        QWebEngineView& view = window->SiteLogin().Window()->View();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        QVERIFY(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 10000));
        QCOMPARE(view.url().path(), QStringLiteral("/login"));
        // Still on the login page: nothing is handed over yet.
        QTest::qWait(800);
        QVERIFY(!Status(*window).startsWith("已通过验证"));
        view.page()->runJavaScript(QStringLiteral("document.forms[0].submit()"));
        QVERIFY2(QTest::qWaitFor([&] { return Status(*window).startsWith("已通过验证"); }, 20000),
                 qPrintable(Status(*window)));
        QVERIFY(HttpFetch(chapter).find(ChapterTitle("100", 0)) != Text::npos);
    }

    // A cookie file others may read is not used, and stays exactly as it was.
    void aCookieFileOpenToOthersIsRefusedAtStart() {
        ChallengeSite site;
        WriteSiteProfiles(dir_->File("sk.mdb"), {TestProfile(Gb("验证站"), site.Base())});
        const std::string cookies = dir_->File(kCookieFile);
        const std::string bytes = std::string(kCookieFileHeader) +
                                  "\n127.0.0.1\tFALSE\t/\tFALSE\t0\tcf_clearance\tpassed\n";
        std::ofstream(cookies, std::ios::binary) << bytes;
        QCOMPARE(chmod(cookies.c_str(), 0644), 0);
        MessageBoxWatcher boxes;
        auto window = Start();
        QVERIFY(QTest::qWaitFor([&] { return !boxes.Seen().empty(); }, 5000));
        QVERIFY(boxes.Seen()[0].text.startsWith("没有使用保存的登录信息"));
        QVERIFY(boxes.Seen()[0].text.contains("0644"));
        QVERIFY(HttpFetch(site.Base() + "/search").find("Just a moment") != Text::npos);
        QCOMPARE(ReadFileBytes(cookies), bytes);
        QCOMPARE(ModeOf(cookies), mode_t(0644));
    }
};

VELTRANE_WIDGET_TEST_MAIN(SiteLoginWindowTest)
#include "site_login_window_test.moc"
