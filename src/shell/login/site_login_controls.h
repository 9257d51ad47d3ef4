#pragma once
// "验证/登录…" and "清除登录" in the site chooser's context menu. The first opens the chosen site's
// 登录地址 (else its home page) in the login browser and, once passed, hands the site's cookies
// and the browser's agent to SiteLogins; the second forgets them there and in the browser.

#include "text/text.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QMenu;
class QWidget;

namespace veltrane {

class LoginBrowser;
class MessageBoxes;
class RecordSetStore;
class SiteList;
class SiteLoginWindow;
class SiteLogins;

inline constexpr char kSiteLoginAction[] = "验证/登录…";
inline constexpr char kClearLoginAction[] = "清除登录";

class SiteLoginControls : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QComboBox& chooser;
        const SiteList& sites;
        RecordSetStore& siteStore;
        SiteLogins& logins;
        MessageBoxes& messages;
        QString dataDirectory;
    };
    SiteLoginControls(Parts parts, QMenu& chooserMenu, QWidget* window);
    ~SiteLoginControls() override;

    // Opens the login browser at the site's 登录地址, else at its home page.
    void OpenLogin(const Text& siteName);
    // Forgets what was earned at the site, in the fetchers, cookies.txt and the browser.
    void ClearLogin(const Text& siteName);

    // The browser window, once opened.
    [[nodiscard]] SiteLoginWindow* Window() const;

private:
    [[nodiscard]] Text ChosenSite() const;
    void OnPassed(const QString& host, const QString& userAgent,
                  const std::vector<std::string>& cookieLines);
    LoginBrowser& Browser();

    Parts parts_;
    QWidget* owner_ = nullptr;
    QAction* login_ = nullptr;
    QAction* clear_ = nullptr;
    LoginBrowser* browser_ = nullptr;
    QPointer<SiteLoginWindow> window_;
};

} // namespace veltrane
