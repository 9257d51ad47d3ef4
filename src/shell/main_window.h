#pragma once
// The window 窗口. It composes the toolbar, the search bar, the bookshelf panel and the reading
// area, implements ReaderView with them, owns the two stores and the reading workflows, and
// wires each event of a control to its workflow. The window is thin: each panel is its own class,
// and the workflows live in Reader.

#include "reading/reader_view.h"
#include "shell/widgets/dialog_message_boxes.h"
#include "shell/window_layout.h"

#include <QWidget>
#include <memory>
#include <string>
#include <utility>

class QPushButton;
class QTimer;

namespace veltrane {

class AllSitesSearchFlow;
class ArrowKeyHook;
class BookNameEdit;
class BookSearchControls;
class AutoScroll;
class ReadingTimeControls;
class BookshelfPanel;
class ChoiceBox;
class DownloadStrip;
class OfflineShelf;
class ShelfUpdates;
class ReadingArea;
class ReadingComfortControls;
class ReadAloudControls;
class AudiobookExport;
class ReadingKeys;
class Reader;
class ReaderToolbar;
class SearchProgressStrip;
class SiteSwitchMenu;
class ReaderFiles;
class SiteHealthPanel;
class SiteLoginControls;

// The caption before the version number, which comes from the project's one definition of it.
inline constexpr char kWindowCaptionStem[] = "Veltrane网电子书阅读 v";
inline constexpr int kWindowOuterWidth = layout::kWindowOuter.width();
inline constexpr int kWindowOuterHeight = layout::kWindowOuter.height();
inline constexpr char kStartPage[] = "qrc:/veltrane/welcome.html";

class MainWindow : public QWidget, public ReaderView {
    Q_OBJECT
public:
    // dataDirectory holds db1.mdb, sk.mdb and the chapter page 1.html. The window runs its
    // created event before returning: start page, hook, settings, site chooser.
    explicit MainWindow(const std::string& dataDirectory, QWidget* parent = nullptr);
    ~MainWindow() override;

    Reader& Workflows() { return *reader_; }
    OfflineShelf& Offline() { return *offline_; }
    ShelfUpdates& Updates() { return *shelfUpdates_; }
    SiteHealthPanel& SiteHealth() { return *siteHealth_; }
    SiteLoginControls& SiteLogin() { return *siteLogin_; }
    SiteSwitchMenu& SiteSwitch() { return *siteSwitch_; }
    ReadingComfortControls& Comfort() { return *comfort_; }
    ReadAloudControls& ReadAloud() { return *readAloud_; }
    AudiobookExport& Audiobook() { return *audiobook_; }
    BookSearchControls& BookSearching() { return *bookSearch_; }
    AutoScroll& Scrolling() { return *autoScroll_; }
    ReadingTimeControls& ReadingTime() { return *readingTime_; }
    [[nodiscard]] const std::string& ChapterFile() const { return chapterFile_; }
    [[nodiscard]] bool IsStartPageLoaded() const { return startPageLoaded_; }
    [[nodiscard]] bool IsArrowKeyHookInstalled() const;

    // Handlers of this window's own events.
    // `entry` is the toolbar entry's number (see ToolbarCommand); separators do nothing.
    void OnToolbarCommand(int entry);
    void OnBookNameKeyUp(int keyCode);
    void LayoutReadingArea();
    // Reading full screen: the chapter alone, without toolbar, search bar and chapter list.
    void SetReadingFullScreen(bool on);
    [[nodiscard]] bool IsReadingFullScreen() const { return readingFullScreen_; }
    ReadingKeys& Keys() { return *keys_; }

    // ReaderView
    ListView& SearchResults() override;
    ListView& ChapterList() override;
    ListView& PageList() override;
    ListView& Bookshelf() override;
    ComboBox& SiteChooser() override;
    ComboBox& FontSize() override;
    ComboBox& Background() override;
    ChapterView& Chapter() override;
    MessageBoxes& Messages() override { return messages_; }
    Text BookName() const override;
    void SetBookName(const Text& name) override;
    bool IsPanelVisible(Panel panel) const override;
    void SetPanelVisible(Panel panel, bool visible) override;

signals:
    void StartPageLoaded(bool ok);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void WireEvents();
    void OnMainWindowCreated();
    void LoadReadAheadSetting();
    void LoadSiteLogins();
    void OnReadAheadChanged(int chapters);
    void OnMainWindowCloseQuery();
    void OnMainWindowDestroyed();
    void OnFirstActivation();
    void ApplyDesignSize();
    void FitFrameOnce();
    void KeepFixedFrame();
    void RestoreFixedFrame();
    [[nodiscard]] QWidget* PanelWidget(Panel panel) const;
    // 搜索 and Enter: every site when "全部书库" is chosen, else the chosen one.
    void Search();
    void InstallReadingKeys();
    void SetReadingTabOrder();
    [[nodiscard]] bool OnEscape();
    void FitReadingFullScreen();

    std::string dataDirectory_;
    std::string chapterFile_;
    DialogMessageBoxes messages_;
    // 数据库连接1 with 记录集1 on db1.mdb, 数据库连接2 with 记录集2 on sk.mdb, and books.db.
    std::unique_ptr<ReaderFiles> files_;
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<OfflineShelf> offline_; // books.db, the shelf's menu and the download strip
    std::unique_ptr<ShelfUpdates> shelfUpdates_; // the shelf's update checks and column
    std::unique_ptr<ArrowKeyHook> hook_;
    std::unique_ptr<AllSitesSearchFlow> allSites_;    // goes before the workflows it drives
    std::unique_ptr<ReadingComfortControls> comfort_; // style, theme and script, in comfort.db
    std::unique_ptr<ReadingKeys> keys_;
    ReadAloudControls* readAloud_ = nullptr;     // reading aloud: the bar, the menu entry, the keys
    AudiobookExport* audiobook_ = nullptr;       // the shelf's "导出有声书…"
    BookSearchControls* bookSearch_ = nullptr;   // "全书搜索…" and Ctrl+Shift+F
    AutoScroll* autoScroll_ = nullptr;           // Ctrl+Shift+A and the settings panel's menu
    ReadingTimeControls* readingTime_ = nullptr; // the clock and "阅读统计…"

    ReaderToolbar* toolbar_ = nullptr;
    BookNameEdit* bookName_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    ChoiceBox* sites_ = nullptr;
    BookshelfPanel* bookshelf_ = nullptr;
    ReadingArea* readingArea_ = nullptr;
    DownloadStrip* downloadStrip_ = nullptr;
    SiteHealthPanel* siteHealth_ = nullptr; // the site chooser's check of every site
    SiteLoginControls* siteLogin_ = nullptr; // 验证/登录… and 清除登录 in the chooser's menu
    SearchProgressStrip* searchProgress_ = nullptr;
    SiteSwitchMenu* siteSwitch_ = nullptr;

    QSize normalSize_;  // the window's own size, outside maximize and minimize
    QSize imposedSize_; // the last other size it was put back from
    int undoTries_ = 0; // how often in a row imposedSize_ came back after being put back
    QTimer* fixedFrameTimer_ = nullptr;
    bool frameFitted_ = false; // the outer size has been fitted to the window system's frame
    bool activatedOnce_ = false;
    bool shownOnce_ = false;
    bool startPageLoaded_ = false;
    bool readingFullScreen_ = false;
    std::pair<QRect, QRect> normalPlaces_; // the reading area's and the view's, before full screen
    Qt::WindowStates stateBeforeFullScreen_;
};

} // namespace veltrane
