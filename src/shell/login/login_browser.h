#pragma once
// The browser the reader passes guarded sites in: a WebEngine profile of its own, kept in the
// data directory's "browser" folder, with script on. It is never the chapter view's profile, so
// nothing it earns reaches the page the reader reads (which keeps script off). It follows the
// cookies its store holds, so a pass can be handed to the fetchers as cookie-file lines.

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QWebEngineProfile;

namespace veltrane {

class LoginBrowser : public QObject {
    Q_OBJECT
public:
    LoginBrowser(const QString& dataDirectory, QObject* parent);

    [[nodiscard]] QWebEngineProfile& Profile() { return *profile_; }

    // The cookies the browser holds that `host` would be sent, as cookie-file lines.
    [[nodiscard]] std::vector<std::string> CookieLinesFor(const QString& host) const;
    // Deletes the browser's cookies for `host`, so a logout loop or a stale clearance is gone.
    void ForgetHost(const QString& host);

private:
    QWebEngineProfile* profile_ = nullptr;
    QList<QNetworkCookie> cookies_;
};

} // namespace veltrane
