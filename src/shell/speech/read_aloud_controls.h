#pragma once
// Reading aloud in the window: "朗读" in the chapter view's context menu (from the paragraph
// clicked) and Ctrl+Shift+S (from the paragraph at the top of the view), the bar over the page,
// the sentence heard highlighted in the page, and on through the book: the next chapter's text
// comes from what was read ahead or from books.db before the voice gets there, and when the
// voice enters it the page turns as a reader's would, bookmark and all. A page turned by hand,
// or another book, starts the voice again on what is shown; the sleep timer runs on.

#include "reading/site/chapter_cut.h"
#include "speech/read_aloud.h"
#include "speech/speech_settings.h"
#include "text/text.h"

#include <QObject>
#include <QPoint>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace veltrane {

class BookStore;
class ChapterBrowser;
class Reader;
class SpeechBar;

class ReadAloudControls : public QObject {
    Q_OBJECT
public:
    // `books` is books.db (may be null); the settings live in `dataDirectory`'s reader.ini.
    ReadAloudControls(QWidget& window, ChapterBrowser& browser, Reader& reader,
                      const BookStore* books, std::string dataDirectory,
                      std::unique_ptr<SpeechOutput> output = nullptr);
    ~ReadAloudControls() override;

    // Starts on the chapter shown, at the line at `clicked` (view coordinates) or at the top of
    // the view.
    void StartFromPage(std::optional<QPoint> clicked = std::nullopt);
    // The shortcut: starts, or pauses and resumes what is being read.
    void Toggle();

    [[nodiscard]] ReadAloud& Aloud() { return *aloud_; }
    [[nodiscard]] SpeechBar& Bar() { return *bar_; }
    // The chapter and sentence last highlighted in the page.
    [[nodiscard]] std::optional<std::pair<int, int>> Marked() const { return marked_; }

signals:
    // A sentence was looked for in the page to highlight it: the text selected, empty when it
    // was not there.
    void SentenceMarked(int chapter, int sentence, const QString& selected);

private:
    void BuildMenuAndShortcut(QWidget& window);
    // `fresh`: the reader asked, and the sleep timer starts from now; otherwise the voice goes on
    // after a turn or a change of book, and the timer runs on.
    void Begin(std::optional<QPoint> clicked, bool fresh);
    // The chapter title as the page shows it (the reader's script applied).
    [[nodiscard]] QString DisplayedTitle(const Text& title) const;
    [[nodiscard]] static int TitleEnd(const QString& text, const QString& title);
    void OnLines(unsigned run, const QStringList& lines, int startLine);
    void Supply(int chapter);
    [[nodiscard]] std::optional<ChapterText> HeldChapter(int chapter) const;
    void OnSentence(const StreamedSentence& s);
    void OnChapterEntered(int chapter);
    void OnPageLoaded(bool ok);
    void OnFinished(FeedEnd why);
    void Mark();
    void ApplySettings(const SpeechSettings& settings);
    void PlaceBar();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ChapterBrowser& browser_;
    Reader& reader_;
    const BookStore* books_;
    std::string dataDirectory_;
    SpeechSettings settings_;
    std::unique_ptr<ReadAloud> aloud_;
    SpeechBar* bar_;
    QTimer* retry_;
    unsigned run_ = 0; // bumped by every start from the page, so a late answer is let go
    std::pair<std::string, std::string> book_; // site and book being read
    std::map<int, SpokenChapter> chapters_;    // the chapters given to the voice, by number
    std::optional<std::pair<int, int>> heard_; // chapter and sentence being heard
    std::optional<std::pair<int, int>> marked_;
    std::optional<int> turningTo_; // the page is turning to this chapter because the voice went on
    int waiting_ = -1;             // the chapter wanted and not here yet
    int tries_ = 0;
    bool turnAtEnd_ = false;      // the next chapter never came: turn the page when the voice ends
    bool startAfterTurn_ = false; // and start again once that page has loaded
};

} // namespace veltrane
