#pragma once
// "验证/登录…": a guarded site's page in the login browser. The reader passes the check or logs
// in as in any browser; once the challenge page is gone, or the login page has been left, the
// site's cookies and the browser's user agent are handed over (Passed), and from then on the
// fetchers' requests to that site carry them. Only the reader's click opens it.

#include <QString>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QTimer;
class QWebEngineView;

namespace veltrane {

class LoginBrowser;

class SiteLoginWindow : public QWidget {
    Q_OBJECT
public:
    SiteLoginWindow(LoginBrowser& browser, QWidget* parent);

    // Shows `start` for the site `siteName`. `loginPage` (may be empty) is the page that counts as
    // not yet passed while it is shown.
    void Open(const QString& siteName, const QUrl& start, const QUrl& loginPage);

    [[nodiscard]] QWebEngineView& View() { return *view_; }
    [[nodiscard]] QLabel& Status() { return *status_; }
    [[nodiscard]] const QString& SiteName() const { return siteName_; }

signals:
    // The check was passed at `host`: its cookies as cookie-file lines, and the agent.
    void Passed(const QString& siteName, const QString& host, const QString& userAgent,
                const std::vector<std::string>& cookieLines);

private:
    void OnLoadFinished(bool ok);
    void JudgePage();
    void TakeIfPassed(const QUrl& url, const QString& html);
    [[nodiscard]] bool OnLoginPage() const;

    LoginBrowser& browser_;
    QWebEngineView* view_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* settle_ = nullptr;
    QString siteName_;
    QUrl loginPage_;
    bool passed_ = false;
};

} // namespace veltrane
