/*
 * Shows a site's page in a web view that uses the login browser's profile, and decides when the
 * reader has got past its check. Each successful load restarts a short single-shot timer; when it
 * fires, the page is judged unless it is the login page. Its HTML is then fetched asynchronously
 * and checked for a challenge. The first page that passes sets passed_ and emits Passed with the
 * host, the profile's agent and the cookie lines. Open clears passed_, so the same window can be
 * judged again.
 */
#include "shell/login/site_login_window.h"

#include "reading/health/site_failure.h"
#include "shell/login/login_browser.h"
#include "text/codepage.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace veltrane {
namespace {

// Cookies reach the store's signal a moment after the page that set them has loaded.
constexpr int kSettleMilliseconds = 400;

} // namespace

SiteLoginWindow::SiteLoginWindow(LoginBrowser& browser, QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(browser) {
    setObjectName(QStringLiteral("验证登录窗口"));
    // Closing only hides the window, so Open can reuse it and its view.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(900, 700);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("验证状态"));
    status_->setAccessibleName(QStringLiteral("验证状态"));
    status_->setWordWrap(true);
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("验证浏览器"));
    view_->setAccessibleName(QStringLiteral("验证浏览器"));
    view_->setPage(new QWebEnginePage(&browser_.Profile(), view_));
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMilliseconds);
    connect(settle_, &QTimer::timeout, this, &SiteLoginWindow::JudgePage);
    connect(view_, &QWebEngineView::loadFinished, this, &SiteLoginWindow::OnLoadFinished);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(status_);
    layout->addWidget(view_, 1);
}

void SiteLoginWindow::Open(const QString& siteName, const QUrl& start, const QUrl& loginPage) {
    siteName_ = siteName;
    loginPage_ = loginPage;
    passed_ = false;
    setWindowTitle(QStringLiteral("验证/登录 - %1").arg(siteName));
    status_->setText(
        QStringLiteral("请在下面的网页中完成验证或登录。完成后阅读器会自动带上该书库的 "
                       "Cookie。"));
    view_->load(start);
    show();
    raise();
    activateWindow();
}

void SiteLoginWindow::OnLoadFinished(bool ok) {
    if (!ok || passed_)
        return;
    // Restarting rather than starting means a chain of redirects is judged only once, 400 ms after
    // its last load.
    settle_->start();
}

bool SiteLoginWindow::OnLoginPage() const {
    const QUrl at = view_->url();
    // An empty loginPage never matches. Scheme and query are ignored, so the login page with any
    // query still counts as not passed.
    return !loginPage_.isEmpty() && at.host() == loginPage_.host() &&
           at.path() == loginPage_.path();
}

void SiteLoginWindow::JudgePage() {
    if (passed_ || OnLoginPage())
        return;
    view_->page()->toHtml(
        [self = QPointer<SiteLoginWindow>(this), url = view_->url()](const QString& html) {
            if (self)
                self->TakeIfPassed(url, html);
        });
}

void SiteLoginWindow::TakeIfPassed(const QUrl& url, const QString& html) {
    // The view has moved on since the request, so this HTML is stale; the newer load will be
    // judged itself.
    if (passed_ || url != view_->url())
        return;
    if (ChallengeTelltale(Utf8ToGb18030(html.toStdString())))
        return; // still the challenge: its script may pass it and load again
    passed_ = true;
    const QString host = url.host();
    status_->setText(
        QStringLiteral("已通过验证：此后对 %1 的请求会带上这些 Cookie。可以关闭本窗口。")
            .arg(host));
    emit Passed(siteName_, host, browser_.Profile().httpUserAgent(), browser_.CookieLinesFor(host));
}

} // namespace veltrane
