#pragma once
// The browser view that shows the start page and the chapter page. Pages run no scripts, a local
// page may read no other local file, text without a declared encoding is read as GB18030, and
// nothing is served from a cache, so the chapter file rewritten under the same path shows anew.
// The page goes only where the program sends it (see chapter_page.h).

#include "reading/reader_view.h"

#include <QWebEngineView>

namespace veltrane {

class ChapterBrowser : public QWebEngineView, public ChapterView {
    Q_OBJECT
public:
    ChapterBrowser(const QString& name, QWidget* parent);
    ~ChapterBrowser() override;

    void Invalidate() override;
    void NavigateToFile(const std::string& path) override;
    void TakeFocus() override;

    // The reader's own style sheet over every page shown from now on and over the page shown
    // now; empty takes it away.
    void SetUserStyleSheet(const QString& css);
};

} // namespace veltrane
