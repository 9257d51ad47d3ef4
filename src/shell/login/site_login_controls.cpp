/*
 * Adds login and clear-login actions to the site chooser's menu, enabled only when the current
 * item names a site. Logging in looks up the site's profile and opens a single reused
 * SiteLoginWindow on its start page. When that window reports a pass, the host, user agent and
 * cookie lines are kept through the logins store. Clearing deletes both the browser's cookies and
 * the kept login for the site's host. The LoginBrowser is made on first need as a child of this
 * object, and the destructor deletes the window before that child goes.
 */
#include "shell/login/site_login_controls.h"

#include "reading/reader_view.h"
#include "reading/site/site_list.h"
#include "reading/site/site_logins.h"
#include "reading/site/site_profile.h"
#include "shell/login/login_browser.h"
#include "shell/login/site_login_window.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QUrl>

namespace veltrane {
namespace {

// Where the check is passed: the 登录地址, else the root of the search page's site.
QUrl StartPage(const SiteProfile& profile) {
    // A login URL is used only when it is set and parses. Otherwise the search URL is cut to its
    // root: same scheme and host, path /, and no query.
    const QUrl login(TextToQString(profile.loginUrl));
    if (!profile.loginUrl.empty() && login.isValid())
        return login;
    QUrl home(TextToQString(profile.searchUrl));
    home.setPath(QStringLiteral("/"));
    home.setQuery(QString());
    return home;
}

QString HostOf(const SiteProfile& profile) {
    // Prefers the login URL, else the search URL; one that yields no host gives an empty string,
    // which ClearLogin treats as nothing to clear.
    return QUrl(TextToQString(profile.loginUrl.empty() ? profile.searchUrl : profile.loginUrl))
        .host();
}

} // namespace

SiteLoginControls::SiteLoginControls(Parts parts, QMenu& chooserMenu, QWidget* window)
    : QObject(window), parts_(std::move(parts)), owner_(window) {
    login_ = chooserMenu.addAction(QString::fromUtf8(kSiteLoginAction), this,
                                   [this] { OpenLogin(ChosenSite()); });
    clear_ = chooserMenu.addAction(QString::fromUtf8(kClearLoginAction), this,
                                   [this] { ClearLogin(ChosenSite()); });
    // Only a site can be logged in to: not "全部书库".
    connect(&chooserMenu, &QMenu::aboutToShow, this, [this] {
        const bool site = !ChosenSite().empty();
        login_->setEnabled(site);
        clear_->setEnabled(site);
    });
}

// The browser's pages go before its profile, as WebEngine needs.
SiteLoginControls::~SiteLoginControls() {
    // window_ is a QPointer: if the window is already gone, data() is null and the delete does
    // nothing.
    delete window_.data();
}

SiteLoginWindow* SiteLoginControls::Window() const {
    return window_.data();
}

Text SiteLoginControls::ChosenSite() const {
    return parts_.sites.SiteName(parts_.chooser.currentIndex());
}

LoginBrowser& SiteLoginControls::Browser() {
    // The WebEngine profile is set up only on the first login or clear.
    if (!browser_)
        browser_ = new LoginBrowser(parts_.dataDirectory, this);
    return *browser_;
}

void SiteLoginControls::OpenLogin(const Text& siteName) {
    const SiteProfile profile = FindSiteProfile(parts_.siteStore, siteName);
    // A profile without a site name opens nothing.
    if (profile.siteName.empty())
        return;
    const QUrl start = StartPage(profile);
    // Only http and https pages are opened for a check; anything else gets a message instead.
    if (!start.isValid() || (start.scheme() != "http" && start.scheme() != "https")) {
        parts_.messages.ShowMessage(Gb("这个书库的地址不是网页地址，无法打开验证窗口。"),
                                    Gb(kSiteLoginAction));
        return;
    }
    // The window is made once and reused for later sites, so its Passed signal is connected only
    // once.
    if (!window_) {
        window_ = new SiteLoginWindow(Browser(), owner_);
        connect(window_, &SiteLoginWindow::Passed, this,
                [this](const QString&, const QString& host, const QString& agent,
                       const std::vector<std::string>& lines) { OnPassed(host, agent, lines); });
    }
    const QUrl loginPage(TextToQString(profile.loginUrl));
    // The login page is passed only when the profile has one, otherwise an empty QUrl.
    window_->Open(TextToQString(siteName), start, profile.loginUrl.empty() ? QUrl() : loginPage);
}

void SiteLoginControls::OnPassed(const QString& host, const QString& userAgent,
                                 const std::vector<std::string>& cookieLines) {
    const Outcome kept =
        parts_.logins.Keep(host.toStdString(), userAgent.toStdString(), cookieLines);
    // The reader is told when keeping the pass fails, with the store's detail.
    if (!kept.Ok())
        parts_.messages.ShowMessage(Gb("验证已通过，本次运行有效，但无法保存：") +
                                        Utf8ToGb18030(kept.Detail()),
                                    Gb(kSiteLoginAction));
}

void SiteLoginControls::ClearLogin(const Text& siteName) {
    const SiteProfile profile = FindSiteProfile(parts_.siteStore, siteName);
    const QString host = HostOf(profile);
    if (host.isEmpty())
        return;
    // The browser's cookies go first, then the kept login; only a failure of the second is
    // reported.
    Browser().ForgetHost(host);
    const Outcome forgotten = parts_.logins.Forget(host.toStdString());
    if (!forgotten.Ok())
        parts_.messages.ShowMessage(Gb("无法更新 Cookie 文件：") +
                                        Utf8ToGb18030(forgotten.Detail()),
                                    Gb(kClearLoginAction));
}

} // namespace veltrane
