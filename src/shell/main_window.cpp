#include "shell/main_window.h"

#include "config/build_config.h"
#include "reading/preferences/reader_ini.h"
#include "reading/preferences/reading_comfort.h"
#include "reading/reader.h"
#include "reading/reader_files.h"
#include "reading/search/all_sites_search.h"
#include "reading/shelf/shelf_updates.h"
#include "shell/arrow_key_hook.h"
#include "shell/book/auto_scroll.h"
#include "shell/book/book_search_controls.h"
#include "shell/book/chapter_browser.h"
#include "shell/book/reading_time_controls.h"
#include "shell/book/source_switch_menu.h"
#include "shell/health/site_health_panel.h"
#include "shell/localbook/local_book_import.h"
#include "shell/login/site_login_controls.h"
#include "shell/panel_controls.h"
#include "shell/preferences/reading_comfort_controls.h"
#include "shell/preferences/settings_panel.h"
#include "shell/reader_toolbar.h"
#include "shell/reading_area.h"
#include "shell/reading_keys.h"
#include "shell/search/book_name_edit.h"
#include "shell/search/search_panel.h"
#include "shell/search/search_progress_strip.h"
#include "shell/shelf/bookshelf_panel.h"
#include "shell/shelf/download_strip.h"
#include "shell/shelf/offline_shelf.h"
#include "shell/shelf/shelf_update_column.h"
#include "shell/shell_resources.h"
#include "shell/speech/audiobook_export.h"
#include "shell/speech/read_aloud_controls.h"
#include "shell/widgets/choice_box.h"
#include "shell/widgets/report_list_view.h"
#include "shell/window_event_dispatch.h"
#include "store/data_files.h"
#include "text/codepage.h"

#include <QIcon>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

namespace veltrane {
namespace {

// The store's own error box: the file and the engine's text, an OK button and the default
// caption.
constexpr char kStoreErrorTitle[] = "错误";

} // namespace

MainWindow::MainWindow(const std::string& dataDirectory, QWidget* parent)
    : QWidget(parent), dataDirectory_(dataDirectory),
      chapterFile_(dataDirectory + "/" + kChapterPageFile) {
    InitShellResources();
    setObjectName(QStringLiteral("窗口"));
    setWindowTitle(QString::fromUtf8(kWindowCaptionStem) + QLatin1String(kVeltraneVersion));
    setWindowIcon(QIcon(QStringLiteral(":/veltrane/veltrane.svg")));
    // A fixed frame: caption, system menu, close, minimize and maximize boxes.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    BuildControls();

    // Each store's box names its file before the engine's text: with two databases in one
    // directory, the text alone does not say which one failed.
    const auto reportErrorOf = [this](const char* file) {
        const Text path = Utf8ToGb18030(dataDirectory_ + "/" + file);
        return [this, path](const Text& engineError) {
            messages_.ShowMessage(path + Gb("：") + engineError, Gb(kStoreErrorTitle));
        };
    };
    files_ = std::make_unique<ReaderFiles>(dataDirectory_, reportErrorOf(kReaderDatabaseFile),
                                           reportErrorOf(kSiteDatabaseFile));
    reader_ =
        std::make_unique<Reader>(*this, files_->ReaderStore(), files_->SiteStore(), chapterFile_);
    reader_->SetPlaceFile(dataDirectory_ + "/" + kComfortDatabaseFile);
    offline_ = std::make_unique<OfflineShelf>(*reader_, messages_, *bookshelf_, *downloadStrip_,
                                              files_->Books(), dataDirectory_,
                                              [this] { LayoutReadingArea(); });
    shelfUpdates_ = std::make_unique<ShelfUpdates>(*reader_, dataDirectory_, &files_->Books());
    new ShelfUpdateColumn(*this, *bookshelf_, *reader_, *shelfUpdates_);
    new LocalBookImport(*this, *bookshelf_, *reader_, dataDirectory_); // a child of the window
    searchProgress_ = new SearchProgressStrip(readingArea_->Search());
    allSites_ = std::make_unique<AllSitesSearchFlow>(*reader_, *this, files_->SiteStore(),
                                                     *searchProgress_);
    // The 书库 column names one site and how many more; the pointer on a row names them all.
    readingArea_->Search().Results().SetRowToolTip(
        [this](int row) { return TextToQString(allSites_->SitesOfRow(row)); });
    siteSwitch_ =
        new SiteSwitchMenu(readingArea_->ChapterList(), *reader_, files_->SiteStore(), messages_);
    comfort_ = std::make_unique<ReadingComfortControls>(*reader_, *readingArea_, messages_,
                                                        dataDirectory_);
    offline_->SetExportShaping(
        [this](OfflineBook& book) { return comfort_ ? comfort_->ShapeForExport(book) : Text(); });
    readAloud_ = new ReadAloudControls(*this, readingArea_->Browser(), *reader_, &offline_->Books(),
                                       dataDirectory_);
    audiobook_ = new AudiobookExport(*this, bookshelf_->ContextMenu(), *reader_, dataDirectory_);
    bookSearch_ = new BookSearchControls(*this, siteSwitch_->Menu(), readingArea_->ChapterList(),
                                         readingArea_->Browser(), *reader_, *comfort_, *offline_,
                                         dataDirectory_);
    autoScroll_ = new AutoScroll(*this, readingArea_->Settings(), readingArea_->Browser(), *reader_,
                                 dataDirectory_);
    readingTime_ = new ReadingTimeControls(
        *this, bookshelf_->ContextMenu(), readingArea_->Browser(), *reader_, dataDirectory_,
        [this] { return readAloud_->Aloud().State() == ReadAloudState::Playing; });
    hook_ = std::make_unique<ArrowKeyHook>([this] { reader_->NextChapter(); },
                                           [this] { reader_->PreviousChapter(); });
    InstallWindowEventDispatch();
    // Quiet time after the last size change before a dragged frame is put back to its size.
    fixedFrameTimer_ = new QTimer(this);
    fixedFrameTimer_->setSingleShot(true);
    fixedFrameTimer_->setInterval(300);
    connect(fixedFrameTimer_, &QTimer::timeout, this, &MainWindow::RestoreFixedFrame);
    WireEvents();
    InstallReadingKeys();
    ApplyDesignSize();
    OnMainWindowCreated();
}

MainWindow::~MainWindow() {
    OnMainWindowDestroyed();
}

void MainWindow::BuildControls() {
    toolbar_ = new ReaderToolbar(this);
    toolbar_->setGeometry(0, 0, layout::kToolbarWidth,
                          std::max(layout::kToolbarMinHeight, toolbar_->sizeHint().height()));
    toolbar_->setAutoFillBackground(true);
    readingArea_ = new ReadingArea(this);
    readingArea_->setGeometry(layout::kReadingArea);
    bookshelf_ = new BookshelfPanel(this);
    bookshelf_->setGeometry(layout::kBookshelfPanel);
    bookshelf_->hide();
    downloadStrip_ = new DownloadStrip(this);
    // The search bar sits on the toolbar, to the right of its buttons.
    bookName_ = new BookNameEdit(this);
    bookName_->setGeometry(layout::kBookName);
    searchButton_ =
        MakeButton(this, QStringLiteral("按钮搜索"), QStringLiteral("搜索"), layout::kSearchButton);
    sites_ = new ChoiceBox(QStringLiteral("组合框1"), this);
    sites_->setGeometry(layout::kSiteChooser);
    // Panels lie in front of the reading area.
    bookshelf_->raise();
}

void MainWindow::WireEvents() {
    connect(toolbar_, &ReaderToolbar::EntryClicked, this, &MainWindow::OnToolbarCommand);
    connect(bookName_, &BookNameEdit::KeyReleased, this, &MainWindow::OnBookNameKeyUp);
    connect(searchButton_, &QPushButton::clicked, this, &MainWindow::Search);
    SearchPanel& search = readingArea_->Search();
    connect(&search.OpenButton(), &QPushButton::clicked, this,
            [this] { allSites_->OpenSelectedBook(); });
    connect(&searchProgress_->StopButton(), &QPushButton::clicked, this,
            [this] { allSites_->Stop(); });
    connect(sites_, &QComboBox::activated, this, [this] { allSites_->Stop(); });
    connect(&search.CancelButton(), &QPushButton::clicked, this,
            [this] { SetPanelVisible(Panel::SearchResults, false); });
    connect(&readingArea_->ChapterList(), &ReportListView::activated, this,
            [this] { reader_->OnChapterActivated(); });
    connect(&bookshelf_->AddButton(), &QPushButton::clicked, this,
            [this] { reader_->AddToBookshelf(); });
    connect(&bookshelf_->LoadButton(), &QPushButton::clicked, this,
            [this] { reader_->LoadBookmark(); });
    connect(&bookshelf_->DeleteButton(), &QPushButton::clicked, this,
            [this] { reader_->DeleteBookmark(); });
    connect(&bookshelf_->CloseButton(), &QPushButton::clicked, this,
            [this] { SetPanelVisible(Panel::Bookshelf, false); });
    SettingsPanel& settings = readingArea_->Settings();
    connect(&settings.FontSize(), &QComboBox::activated, this,
            [this](int index) { reader_->ChooseFontSize(index); });
    connect(&settings.Background(), &QComboBox::activated, this,
            [this](int index) { reader_->ChooseBackground(index); });
    connect(&settings.ReadAhead(), &QSpinBox::valueChanged, this, &MainWindow::OnReadAheadChanged);
    connect(&readingArea_->Browser(), &ChapterBrowser::PlaceRead, this,
            [this](double fraction, const QString& paragraph) {
                reader_->NotePlace(fraction, paragraph.toStdString());
            });
    connect(&readingArea_->Browser(), &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (startPageLoaded_)
            return;
        startPageLoaded_ = true;
        emit StartPageLoaded(ok);
    });
}

void MainWindow::OnMainWindowCreated() {
    readingArea_->Browser().load(QUrl(QString::fromUtf8(kStartPage)));
    hook_->Install();
    // A new user has no db1.mdb yet: it is created with its empty tables. A file that is there
    // is never touched, so an unreadable one still gets the store's error box below. One that
    // cannot be made is said once, instead of the settings' failed read saying it less clearly.
    if (const Outcome made = files_->ConnectDatabases(); made.Ok())
        reader_->LoadReaderSettings();
    else
        messages_.ShowMessage(Gb("无法创建 ") +
                                  Utf8ToGb18030(dataDirectory_ + "/" + kReaderDatabaseFile) +
                                  Gb("，书架和设置不会保存。"),
                              Gb(kStoreErrorTitle));
    LoadReadAheadSetting();
    reader_->LoadSites();
    siteHealth_ = new SiteHealthPanel(*sites_, reader_->Sites(), dataDirectory_, this);
    LoadSiteLogins();
}

// What the browser window earned at guarded sites goes with the fetchers' requests from the
// start. A cookie file that is refused stays as it is, and the reader is told why once.
void MainWindow::LoadSiteLogins() {
    if (const Outcome loaded = files_->Logins().Load(); !loaded.Ok())
        messages_.ShowMessage(Gb("没有使用保存的登录信息：") + Utf8ToGb18030(loaded.Detail()),
                              Gb(kSiteLoginAction));
    siteLogin_ =
        new SiteLoginControls({*sites_, reader_->Sites(), files_->SiteStore(), files_->Logins(),
                               messages_, QString::fromStdString(dataDirectory_)},
                              siteHealth_->ContextMenu(), this);
}

void MainWindow::LoadReadAheadSetting() {
    const int chapters = ReaderIni(dataDirectory_).ReadAheadChapters();
    QSpinBox& box = readingArea_->Settings().ReadAhead();
    const QSignalBlocker quiet(box);
    box.setValue(chapters);
    reader_->SetReadAheadChapters(chapters);
}

// Applies from the next chapter shown; 0 lets go of what was read ahead at once. A file that
// cannot be written is not reported: the choice holds for this run all the same.
void MainWindow::OnReadAheadChanged(int chapters) {
    reader_->SetReadAheadChapters(chapters);
    (void)ReaderIni(dataDirectory_).SetReadAheadChapters(chapters);
}

bool MainWindow::IsArrowKeyHookInstalled() const {
    return hook_ && hook_->IsInstalled();
}

ListView& MainWindow::SearchResults() {
    return readingArea_->Search().Results();
}
ListView& MainWindow::ChapterList() {
    return readingArea_->ChapterList();
}
ListView& MainWindow::PageList() {
    return readingArea_->PageList();
}
ListView& MainWindow::Bookshelf() {
    return bookshelf_->List();
}
ComboBox& MainWindow::SiteChooser() {
    return *sites_;
}
ComboBox& MainWindow::FontSize() {
    return readingArea_->Settings().FontSize();
}
ComboBox& MainWindow::Background() {
    return readingArea_->Settings().Background();
}
ChapterView& MainWindow::Chapter() {
    return readingArea_->Browser();
}

Text MainWindow::BookName() const {
    return QStringToText(bookName_->text());
}
void MainWindow::SetBookName(const Text& name) {
    bookName_->setText(TextToQString(name));
}

QWidget* MainWindow::PanelWidget(Panel panel) const {
    switch (panel) {
    case Panel::Bookshelf:
        return bookshelf_;
    case Panel::Settings:
        return &readingArea_->Settings();
    case Panel::SearchResults:
        return &readingArea_->Search();
    }
    return nullptr;
}

// A panel's own visibility: shown once its container is.
bool MainWindow::IsPanelVisible(Panel panel) const {
    const QWidget* w = PanelWidget(panel);
    return w && !w->isHidden();
}

// A panel just shown comes in front of the panels beside it, so what the user asked for is what
// they see. The bookshelf lies on the window, the other two in the reading area, so the bookshelf
// stays in front of those wherever they overlap.
void MainWindow::SetPanelVisible(Panel panel, bool visible) {
    QWidget* w = PanelWidget(panel);
    if (!w)
        return;
    w->setVisible(visible);
    if (visible)
        w->raise();
}

} // namespace veltrane
