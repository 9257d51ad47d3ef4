/*
 * Sets up a WebEngine profile of its own, with persistent storage under the data directory. It
 * mirrors that profile's cookie store into cookies_: an added cookie replaces one with the same
 * identifier, and a removed one is dropped. loadAllCookies at the end makes the store report the
 * cookies already saved, so the mirror starts full. CookieLinesFor and ForgetHost both turn each
 * mirrored cookie into a cookie-file line and match that line against a host.
 */
#include "shell/login/login_browser.h"

#include "store/data_files.h"
#include "web/browser_identity.h"

#include <QDir>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace veltrane {
namespace {

// Name, domain and path identify a cookie, so a new value for the same cookie replaces the kept
// one instead of adding a second.
bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
    return a.hasSameIdentifier(b);
}

std::string LineOf(const QNetworkCookie& cookie) {
    BrowserCookie line;
    // A cookie without a Domain attribute belongs to its host alone; WebEngine gives it the host
    // as its domain without the leading dot.
    line.domain = cookie.domain().toStdString();
    line.hostOnly = !cookie.domain().startsWith('.');
    // An empty path is written as /, covering the whole host.
    line.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
    line.secure = cookie.isSecure();
    line.httpOnly = cookie.isHttpOnly();
    // A session cookie is written with expiry 0; any other cookie gets its expiry in seconds since
    // the epoch.
    line.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
    line.name = cookie.name().toStdString();
    line.value = cookie.value().toStdString();
    return CookieLineOf(line);
}

} // namespace

LoginBrowser::LoginBrowser(const QString& dataDirectory, QObject* parent) : QObject(parent) {
    const QString storage = QDir(dataDirectory).filePath(QString::fromUtf8(kBrowserDataFolder));
    profile_ = new QWebEngineProfile(QStringLiteral("veltrane-login"), this);
    profile_->setPersistentStoragePath(storage);
    profile_->setCachePath(QDir(storage).filePath(QStringLiteral("cache")));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        cookies_.removeIf([&](const QNetworkCookie& kept) { return SameCookie(kept, cookie); });
        cookies_.append(cookie);
    });
    connect(
        store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
            cookies_.removeIf([&](const QNetworkCookie& kept) { return SameCookie(kept, cookie); });
        });
    store->loadAllCookies();
}

std::vector<std::string> LoginBrowser::CookieLinesFor(const QString& host) const {
    std::vector<std::string> lines;
    for (const QNetworkCookie& cookie : cookies_) {
        const std::string line = LineOf(cookie);
        if (!line.empty() && CookieLineMatchesHost(line, host.toStdString()))
            lines.push_back(line);
    }
    return lines;
}

void LoginBrowser::ForgetHost(const QString& host) {
    QWebEngineCookieStore* store = profile_->cookieStore();
    // Walks a copy, since the cookieRemoved handler edits cookies_.
    for (const QNetworkCookie& cookie : QList<QNetworkCookie>(cookies_)) {
        const std::string line = LineOf(cookie);
        // A cookie whose line comes out empty is deleted too, as no host can be matched against
        // it.
        if (line.empty() || CookieLineMatchesHost(line, host.toStdString()))
            store->deleteCookie(cookie);
    }
    // The HTTP cache is cleared for the whole profile, not only for this host.
    profile_->clearHttpCache();
}

} // namespace veltrane
