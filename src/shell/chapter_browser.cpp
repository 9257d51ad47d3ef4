#include "shell/chapter_browser.h"

#include "shell/chapter_page.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace veltrane {

ChapterBrowser::ChapterBrowser(const QString& name, QWidget* parent) : QWebEngineView(parent) {
    setObjectName(name);
    // An off-the-record profile of our own: no disk cache, no HTTP cache, no stored state.
    auto* profile = new QWebEngineProfile(this);
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setDefaultTextEncoding(QStringLiteral("GB18030"));
    setPage(new ChapterPage(profile, this));
}

// The page must go before the profile it runs on, which would otherwise be deleted first as the
// older child.
ChapterBrowser::~ChapterBrowser() {
    delete page();
}

void ChapterBrowser::Invalidate() {
    update();
}

void ChapterBrowser::NavigateToFile(const std::string& path) {
    // A file read never goes through the HTTP cache, and a navigation to the address already
    // shown loads it again, so a chapter rewritten under the same path is read fresh.
    load(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void ChapterBrowser::TakeFocus() {
    setFocus(Qt::OtherFocusReason);
}

} // namespace veltrane
