#pragma once
// The page of the chapter view. It shows only what the program loads into it: a page cannot
// navigate by itself (meta refresh, form posts, link clicks, frames of its own), and an http or
// https link that the user clicks opens in the system's browser instead of replacing the chapter.

#include <QWebEnginePage>

namespace veltrane {

class ChapterPage : public QWebEnginePage {
    Q_OBJECT
public:
    ChapterPage(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

} // namespace veltrane
