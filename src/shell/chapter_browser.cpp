#include "shell/chapter_browser.h"

#include "shell/chapter_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace veltrane {
namespace {

const QString kStyleScriptName = QStringLiteral("veltrane-reading-style");

// Puts `css` into one style element of the page's own, or takes it away when empty. The sheet
// goes in as a JSON string, so no text of it can end the script.
QString StyleScript(const QString& css) {
    const QByteArray literal = QJsonDocument(QJsonArray{css}).toJson(QJsonDocument::Compact);
    return QStringLiteral("(function () {"
                          "  var css = %1[0];"
                          "  var style = document.getElementById('%2');"
                          "  if (!css) { if (style) style.remove(); return; }"
                          "  if (!style) {"
                          "    style = document.createElement('style');"
                          "    style.id = '%2';"
                          "    (document.head || document.documentElement).appendChild(style);"
                          "  }"
                          "  style.textContent = css;"
                          "})();")
        .arg(QString::fromUtf8(literal), kStyleScriptName);
}

} // namespace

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

// The pages' own scripts stay off: the style comes in through the application's world, which
// those settings do not govern, and the page file keeps its bytes.
void ChapterBrowser::SetUserStyleSheet(const QString& css) {
    QWebEngineScriptCollection& scripts = page()->scripts();
    for (const QWebEngineScript& old : scripts.find(kStyleScriptName))
        scripts.remove(old);
    const QString code = StyleScript(css);
    if (!css.isEmpty()) {
        QWebEngineScript script;
        script.setName(kStyleScriptName);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(code);
        scripts.insert(script);
    }
    page()->runJavaScript(code, QWebEngineScript::ApplicationWorld);
}

} // namespace veltrane
