#include "shell/speech/read_aloud_controls.h"

#include "reading/preferences/replacement_rules.h"
#include "reading/reader.h"
#include "shell/book/chapter_browser.h"
#include "shell/speech/speech_bar.h"
#include "shell/speech/speech_page_scripts.h"
#include "speech/displayed_chapter.h"
#include "speech/espeak_engine.h"
#include "speech/sound_server_output.h"
#include "store/book_store.h"
#include "text/codepage.h"

#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace veltrane {
namespace {

// How often, and how many times, a next chapter not here yet is looked for again: reading ahead
// may still be fetching it. After that the page is turned at the chapter's end instead.
constexpr int kRetryMilliseconds = 250;
constexpr int kRetries = 40;

QString Ui(const char* utf8) {
    return TextToQString(Gb(utf8));
}

} // namespace

ReadAloudControls::ReadAloudControls(QWidget& window, ChapterBrowser& browser, Reader& reader,
                                     const BookStore* books, std::string dataDirectory,
                                     std::unique_ptr<SpeechOutput> output)
    : QObject(&window), browser_(browser), reader_(reader), books_(books),
      dataDirectory_(std::move(dataDirectory)), settings_(LoadSpeechSettings(dataDirectory_)),
      retry_(new QTimer(this)) {
    auto engine = std::make_shared<EspeakEngine>();
    if (!output)
        output = std::make_unique<SoundServerOutput>();
    aloud_ = std::make_unique<ReadAloud>(engine, std::move(output));
    aloud_->SetVoice(settings_.voice);
    bar_ = new SpeechBar(browser.parentWidget());
    bar_->ShowSettings(settings_);
    bar_->hide();
    browser_.installEventFilter(this);
    retry_->setInterval(kRetryMilliseconds);
    connect(retry_, &QTimer::timeout, this, [this] { Supply(waiting_); });

    connect(aloud_.get(), &ReadAloud::SentenceStarted, this, &ReadAloudControls::OnSentence);
    connect(aloud_.get(), &ReadAloud::ChapterEntered, this, &ReadAloudControls::OnChapterEntered);
    connect(aloud_.get(), &ReadAloud::NextChapterWanted, this, &ReadAloudControls::Supply);
    connect(aloud_.get(), &ReadAloud::Finished, this, &ReadAloudControls::OnFinished);
    connect(aloud_.get(), &ReadAloud::Problem, this, [this](const QString& message) {
        bar_->ShowNotice(message);
        bar_->ShowPlaying(false);
    });
    connect(&browser_, &QWebEngineView::loadFinished, this, &ReadAloudControls::OnPageLoaded);
    connect(bar_, &SpeechBar::PlayPauseClicked, this, &ReadAloudControls::Toggle);
    connect(bar_, &SpeechBar::StopClicked, this, [this] {
        aloud_->Stop();
        retry_->stop();
        browser_.page()->runJavaScript(ClearMarkScript(), QWebEngineScript::ApplicationWorld);
        bar_->hide();
    });
    connect(bar_, &SpeechBar::SettingsChosen, this, &ReadAloudControls::ApplySettings);
    BuildMenuAndShortcut(window);
}

ReadAloudControls::~ReadAloudControls() = default;

void ReadAloudControls::BuildMenuAndShortcut(QWidget& window) {
    browser_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&browser_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The view's own entries only come with a request from the page: a menu asked for
        // otherwise (by a key, say) has none to build them from.
        QMenu* menu =
            browser_.lastContextMenuRequest() ? browser_.createStandardContextMenu() : nullptr;
        if (!menu)
            menu = new QMenu(&browser_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* read = new QAction(Ui("朗读"), menu);
        read->setObjectName(Ui("朗读"));
        menu->insertAction(menu->actions().value(0), read);
        if (menu->actions().size() > 1)
            menu->insertSeparator(menu->actions().value(1));
        connect(read, &QAction::triggered, this, [this, pos] { StartFromPage(pos); });
        menu->popup(browser_.mapToGlobal(pos));
    });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &window);
    shortcut->setObjectName(Ui("朗读快捷键"));
    connect(shortcut, &QShortcut::activated, this, &ReadAloudControls::Toggle);
}

void ReadAloudControls::Toggle() {
    switch (aloud_->State()) {
    case ReadAloudState::Playing:
        aloud_->Pause();
        bar_->ShowPlaying(false);
        return;
    case ReadAloudState::Paused:
        aloud_->Resume();
        bar_->ShowPlaying(true);
        return;
    case ReadAloudState::Stopped:
        StartFromPage();
        return;
    }
}

void ReadAloudControls::StartFromPage(std::optional<QPoint> clicked) {
    Begin(clicked, true);
}

void ReadAloudControls::Begin(std::optional<QPoint> clicked, bool fresh) {
    const unsigned run = ++run_;
    // The engine's voices are asked for once the bar is first wanted, not while the window opens.
    if (bar_->Voice().count() == 0) {
        std::vector<std::string> voices = aloud_->Engine()->Voices();
        if (voices.empty())
            voices.push_back(settings_.voice.voice);
        bar_->SetVoices(voices);
        bar_->ShowSettings(settings_);
    }
    bar_->show();
    PlaceBar();
    if (reader_.Session().CurrentBookName.empty()) {
        bar_->ShowNotice(Ui("请先打开一章。"));
        return;
    }
    // A fresh listening sets the timer from now; a page turn or another book keeps it running.
    if (fresh && aloud_->State() == ReadAloudState::Stopped)
        aloud_->Timer().Set(settings_.sleep, settings_.sleepChapters);
    browser_.page()->runJavaScript(
        ReadLinesScript(clicked), QWebEngineScript::ApplicationWorld,
        [self = QPointer<ReadAloudControls>(this), run](const QVariant& answer) {
            const QVariantList pair = answer.toList();
            if (self && pair.size() == 2)
                self->OnLines(run, pair[0].toStringList(), pair[1].toInt());
        });
}

QString ReadAloudControls::DisplayedTitle(const Text& title) const {
    const ChapterText shown = reader_.Shaping()
                                  ? reader_.Shaping()({title, {}}, {book_.first, book_.second})
                                  : ChapterText{title, {}};
    return DisplayedChapterText({shown.title, {}});
}

// Where `title` ends at the start of `text`, white space not counting; 0 when the text does not
// start with it or a line break already follows it.
int ReadAloudControls::TitleEnd(const QString& text, const QString& title) {
    int t = 0, i = 0;
    const auto blank = [](QChar c) {
        return c.isSpace() || c == QChar(0x3000) || c == QChar(0xA0);
    };
    while (t < title.size() && i < text.size()) {
        if (blank(title.at(t))) {
            ++t;
        } else if (blank(text.at(i))) {
            ++i;
        } else if (title.at(t) == text.at(i)) {
            ++t;
            ++i;
        } else {
            return 0;
        }
    }
    if (t < title.size() || title.trimmed().isEmpty() || i >= text.size() ||
        text.at(i) == QLatin1Char('\n'))
        return 0;
    return i;
}

void ReadAloudControls::OnLines(unsigned run, const QStringList& lines, int startLine) {
    if (run != run_)
        return;
    const ReadingSession& session = reader_.Session();
    book_ = {session.CurrentSiteName, session.CurrentBookName};
    const int chapter = session.CurrentChapterIndex;
    QString text = lines.join(QLatin1Char('\n'));
    int lineStart = 0;
    for (int i = 0; i < startLine && i < lines.size(); ++i)
        lineStart += static_cast<int>(lines[i].size()) + 1;
    // The page sets the title and the body's first line in one heading: the title is read as a
    // sentence of its own, as in every chapter the voice goes on into.
    const int title = TitleEnd(text, DisplayedTitle(session.CurrentChapterTitle));
    if (title > 0) {
        text.insert(title, QLatin1Char('\n'));
        if (lineStart > title)
            ++lineStart;
    }
    SpokenChapter spoken = MakeSpokenChapter(chapter, std::move(text));
    std::size_t first = 0;
    while (first < spoken.sentences.size() && spoken.sentences[first].start < lineStart)
        ++first;
    if (first == spoken.sentences.size())
        first = 0;
    chapters_.clear();
    chapters_[chapter] = spoken;
    heard_.reset();
    turningTo_.reset();
    turnAtEnd_ = false;
    retry_->stop();
    bar_->ShowNotice({});
    aloud_->Start(std::move(spoken), first);
    const bool playing = aloud_->State() == ReadAloudState::Playing;
    bar_->ShowPlaying(playing);
    if (!playing)
        bar_->ShowNotice(aloud_->LastProblem());
}

// The chapter as the display would show it, if it is here without a request: books.db's complete
// copy, or what was read ahead.
std::optional<ChapterText> ReadAloudControls::HeldChapter(int chapter) const {
    const ReadingSession& session = reader_.Session();
    if (books_)
        if (const std::optional<StoredChapterPage> page = books_->CompleteCopyChapter(
                session.CurrentSiteName, session.CurrentBookName, session.ChapterListUrl, chapter))
            return ChapterText{page->pageTitle, page->body};
    const auto& entries = session.Catalogue.entries;
    if (chapter < 0 || static_cast<std::size_t>(chapter) >= entries.size())
        return std::nullopt;
    return reader_.ChaptersReadAhead().Ready(entries[static_cast<std::size_t>(chapter)].url);
}

void ReadAloudControls::Supply(int chapter) {
    const ReadingSession& session = reader_.Session();
    const int count = static_cast<int>(session.Catalogue.entries.size());
    if (std::pair<std::string, std::string>{session.CurrentSiteName, session.CurrentBookName} !=
        book_) {
        retry_->stop();
        return; // another book: its page load starts the voice again
    }
    if (chapter >= count) {
        retry_->stop();
        aloud_->Offer(chapter, std::nullopt);
        return;
    }
    const std::optional<ChapterText> held = HeldChapter(chapter);
    if (!held) {
        if (waiting_ != chapter) {
            waiting_ = chapter;
            tries_ = 0;
        }
        if (++tries_ > kRetries) {
            retry_->stop();
            turnAtEnd_ = true;
            aloud_->Offer(chapter, std::nullopt);
            return;
        }
        retry_->start();
        return;
    }
    retry_->stop();
    waiting_ = -1;
    const ChapterText shown =
        reader_.Shaping() ? reader_.Shaping()(*held, {book_.first, book_.second}) : *held;
    chapters_[chapter] = MakeSpokenChapter(chapter, DisplayedChapterText(shown));
    // Only the chapter heard and the ones after it are kept.
    while (!chapters_.empty() && heard_ && chapters_.begin()->first < heard_->first)
        chapters_.erase(chapters_.begin());
    aloud_->Offer(chapter, chapters_[chapter]);
}

void ReadAloudControls::OnSentence(const StreamedSentence& s) {
    heard_ = {s.chapter, s.sentence};
    Mark();
}

void ReadAloudControls::Mark() {
    if (!heard_ || reader_.Session().CurrentChapterIndex != heard_->first || turningTo_)
        return;
    const auto chapter = chapters_.find(heard_->first);
    if (chapter == chapters_.end())
        return;
    const std::pair<int, int> heard = *heard_;
    browser_.page()->runJavaScript(
        MarkSentenceScript(chapter->second.Sentence(static_cast<std::size_t>(heard.second))),
        QWebEngineScript::ApplicationWorld,
        [self = QPointer<ReadAloudControls>(this), heard](const QVariant& selected) {
            if (!self)
                return;
            self->marked_ = heard;
            emit self->SentenceMarked(heard.first, heard.second, selected.toString());
        });
}

// The voice went on into the next chapter: the page follows, as a reader's turn would, and the
// bookmark with it.
void ReadAloudControls::OnChapterEntered(int chapter) {
    if (reader_.Session().CurrentChapterIndex + 1 != chapter)
        return;
    turningTo_ = chapter;
    reader_.NextChapter();
}

void ReadAloudControls::OnPageLoaded(bool ok) {
    if (ok && startAfterTurn_) {
        startAfterTurn_ = false;
        Begin(std::nullopt, false);
        return;
    }
    if (!ok || aloud_->State() == ReadAloudState::Stopped)
        return;
    const ReadingSession& session = reader_.Session();
    const bool sameBook = std::pair<std::string, std::string>{session.CurrentSiteName,
                                                              session.CurrentBookName} == book_;
    if (turningTo_ && sameBook && session.CurrentChapterIndex == *turningTo_) {
        turningTo_.reset();
        Mark();
        return;
    }
    if (sameBook && heard_ && session.CurrentChapterIndex == heard_->first && !turningTo_) {
        Mark(); // the same chapter drawn again (font size, script)
        return;
    }
    // Turned by hand, or another book: the voice starts again on what is shown.
    Begin(std::nullopt, false);
}

void ReadAloudControls::OnFinished(FeedEnd why) {
    bar_->ShowPlaying(false);
    retry_->stop();
    if (why == FeedEnd::EndOfBook && turnAtEnd_) {
        turnAtEnd_ = false;
        // Reading ahead did not bring the next chapter in time: turn to it and read on.
        const int next = reader_.Session().CurrentChapterIndex + 1;
        if (next < static_cast<int>(reader_.Session().Catalogue.entries.size())) {
            startAfterTurn_ = true;
            reader_.NextChapter();
        }
        return;
    }
    if (why == FeedEnd::SleepTimer)
        bar_->ShowNotice(Ui("定时已到，朗读停止。"));
}

void ReadAloudControls::ApplySettings(const SpeechSettings& settings) {
    const bool timerChanged =
        settings.sleep != settings_.sleep || settings.sleepChapters != settings_.sleepChapters;
    const int pitch = settings_.voice.pitch;
    settings_ = settings;
    settings_.voice.pitch = pitch;
    aloud_->SetVoice(settings_.voice);
    if (timerChanged)
        aloud_->Timer().Set(settings_.sleep, settings_.sleepChapters);
    if (!SaveSpeechSettings(dataDirectory_, settings_))
        bar_->ShowNotice(Ui("朗读设置无法保存。"));
}

void ReadAloudControls::PlaceBar() {
    const QRect page = browser_.geometry();
    bar_->setGeometry(page.x(), page.y(), page.width(), bar_->sizeHint().height());
    bar_->raise();
}

bool ReadAloudControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &browser_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        PlaceBar();
    return QObject::eventFilter(watched, event);
}

} // namespace veltrane
