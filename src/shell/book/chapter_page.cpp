#include "shell/book/chapter_page.h"

#include <QDesktopServices>
#include <QUrl>

namespace veltrane {

ChapterPage::ChapterPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

bool ChapterPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The program's own loads (the start page, each chapter file) are typed navigations.
    if (type == NavigationTypeTyped && isMainFrame)
        return true;
    if (type == NavigationTypeLinkClicked && isMainFrame &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(url);
    return false;
}

} // namespace veltrane
