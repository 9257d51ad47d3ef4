#pragma once
// The browser view that shows the start page and the chapter page. Pages run no scripts, a local
// page may read no other local file, text without a declared encoding is read as GB18030, and
// nothing is served from a cache, so the chapter file rewritten under the same path shows anew.
// The page goes only where the program sends it (see chapter_page.h). A chapter page opens at
// the place it is sent to, and the view tells where the reader stands once the page has come to
// rest after scrolling (chapter_place_scripts.h).

#include "reading/reader_view.h"
#include "shell/book/repaint_hold.h"

#include <QWebEngineView>

class QTimer;

namespace veltrane {

class ChapterBrowser : public QWebEngineView, public ChapterView {
    Q_OBJECT
public:
    ChapterBrowser(const QString& name, QWidget* parent);
    ~ChapterBrowser() override;

    void Invalidate() override;
    void NavigateToFile(const std::string& path) override;
    void TakeFocus() override;
    void ReturnToPlace(const ChapterPlace& place) override;

    // The reader's own style sheet over every page shown from now on and over the page shown
    // now; empty takes it away.
    void SetUserStyleSheet(const QString& css);

signals:
    // Where the reader stands in the chapter shown: read once the page has been still for a
    // moment after scrolling, not at every step of it.
    void PlaceRead(double fraction, const QString& paragraph);
    // The chapter page just loaded was brought to its place, by a paragraph found or by the
    // fraction alone.
    void PlaceReturned(bool byParagraph);

private:
    void OnLoadFinished(bool ok);
    void KeepFocusThroughNewRenderWidget(QWidget* old, QWidget* now);
    void ReadPlace();

    ChapterPlace placeToReturnTo_;
    unsigned navigation_ = 0;   // counts the chapter pages sent to the view
    bool placeSettled_ = false; // the page shown has been brought to its place
    QTimer* placeTimer_ = nullptr;
    RepaintHold repaintHold_;
};

} // namespace veltrane
