#include "shell/book/chapter_browser.h"

#include "shell/book/chapter_page.h"
#include "shell/book/chapter_place_scripts.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace veltrane {
namespace {

const QString kStyleScriptName = QStringLiteral("veltrane-reading-style");
// How long the page stays still after scrolling before the place is read.
constexpr int kPlaceQuietMs = 300;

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
    placeTimer_ = new QTimer(this);
    placeTimer_->setSingleShot(true);
    placeTimer_->setInterval(kPlaceQuietMs);
    connect(placeTimer_, &QTimer::timeout, this, &ChapterBrowser::ReadPlace);
    connect(this, &QWebEngineView::loadFinished, this, &ChapterBrowser::OnLoadFinished);
    connect(page(), &QWebEnginePage::scrollPositionChanged, this, [this] {
        if (placeSettled_)
            placeTimer_->start();
    });
    connect(qApp, &QApplication::focusChanged, this,
            &ChapterBrowser::KeepFocusThroughNewRenderWidget);
}

// A navigation that moves the page to another renderer process replaces the widget the view
// shows it in; when that widget had the keyboard focus, the focus would go nowhere, and Space,
// Page Down or Home would do nothing until the reader clicked the page. The view takes it back
// for its new widget.
void ChapterBrowser::KeepFocusThroughNewRenderWidget(QWidget* old, QWidget* now) {
    if (now || !old || !isAncestorOf(old))
        return;
    QTimer::singleShot(0, this, [this] {
        if (!QApplication::focusWidget() && isVisible() && window()->isActiveWindow())
            setFocus(Qt::OtherFocusReason);
    });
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
    ++navigation_;
    placeSettled_ = false;
    placeTimer_->stop();
    placeToReturnTo_ = {};
    // What the display changed in the window before this shows with the page it sent.
    repaintHold_.Hold(*window());
    load(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void ChapterBrowser::ReturnToPlace(const ChapterPlace& place) {
    placeToReturnTo_ = place;
}

// A load that was cut short by the next one says false; the next one brings its own page to its
// place. Until the page stands at its place, its scrolling is not the reader's.
void ChapterBrowser::OnLoadFinished(bool ok) {
    repaintHold_.Release();
    if (!ok || !url().isLocalFile() || placeSettled_)
        return;
    const unsigned navigation = navigation_;
    const QPointer<ChapterBrowser> self(this);
    const auto settle = [self, navigation](const QVariant& how) {
        if (!self || self->navigation_ != navigation)
            return;
        self->placeSettled_ = true;
        if (how.isValid())
            emit self->PlaceReturned(how.toString() == QLatin1String("paragraph"));
    };
    if (placeToReturnTo_.AtTop()) {
        settle(QVariant());
        return;
    }
    page()->runJavaScript(ReturnToPlaceScript(placeToReturnTo_), QWebEngineScript::ApplicationWorld,
                          settle);
}

// An answer from a page that has since been replaced is dropped.
void ChapterBrowser::ReadPlace() {
    if (!placeSettled_ || !url().isLocalFile())
        return;
    const unsigned navigation = navigation_;
    const QPointer<ChapterBrowser> self(this);
    page()->runJavaScript(ReadPlaceScript(), QWebEngineScript::ApplicationWorld,
                          [self, navigation](const QVariant& answer) {
                              const QVariantList place = answer.toList();
                              if (!self || self->navigation_ != navigation || place.size() != 2)
                                  return;
                              emit self->PlaceRead(place[0].toDouble(), place[1].toString());
                          });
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
