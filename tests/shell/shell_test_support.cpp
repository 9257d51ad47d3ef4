/*
 * Helpers shared by the window tests. They start a MainWindow on a data directory and wait until
 * it is exposed, answer modal message boxes from a polling timer, seed and read the reader and
 * site databases through RecordSetStore, and wait on popup menus, list rows and web pages by
 * spinning the event loop with QTest::qWaitFor. RunWidgetTestFactory must create the QApplication
 * before any of the other helpers run.
 */
#include "shell_test_support.h"

#include "reading/site/site_profile.h"
#include "shell/main_window.h"
#include "shell/reader_application.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "support/shelf_records.h"
#include "text/codepage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimerEvent>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

namespace veltrane::test {

// beforeShow lets a test change the window before its first show. A window that is never exposed,
// or a start page that does not load, stops the whole test process through qFatal rather than
// failing a single test.
std::unique_ptr<MainWindow> StartWindow(const std::string& dataDirectory, const WindowStart& how) {
    auto window = std::make_unique<MainWindow>(dataDirectory);
    if (how.beforeShow)
        how.beforeShow(*window);
    window->show();
    if (how.activate)
        window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("the reader's window on %s was never exposed", dataDirectory.c_str());
    if (how.waitForStartPage &&
        !QTest::qWaitFor([&] { return window->IsStartPageLoaded(); }, 30000))
        qFatal("the reader's start page on %s did not load within 30 s", dataDirectory.c_str());
    return window;
}

MessageBoxWatcher::MessageBoxWatcher(Answer answer) : answer_(std::move(answer)) {
    // Polls every 20 ms because a modal box runs its own event loop, and timer events are still
    // delivered inside it.
    timer_ = startTimer(20);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    killTimer(timer_);
}

// Each entry becomes "title|text", the form the shelf test compares with "提示|…". The list is
// cleared, so the next call returns only boxes seen after this one.
QStringList MessageBoxWatcher::Take() {
    QStringList lines;
    for (const Shown& s : seen_)
        lines << s.title + "|" + s.text;
    seen_.clear();
    return lines;
}

void MessageBoxWatcher::timerEvent(QTimerEvent*) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box == handling_)
        return;
    // The answer may press keys that start workflows showing boxes of their own: this box is
    // remembered so that it is answered once, and nested boxes are answered in turn.
    QMessageBox* outer = handling_;
    handling_ = box;
    // A box with a Yes button counts as a question. By default a question is answered No and any
    // other box Ok, unless answer_ chooses a different button.
    const bool question = box->standardButtons().testFlag(QMessageBox::Yes);
    seen_.push_back({box->windowTitle(), box->text(), question});
    QMessageBox::StandardButton choice = question ? QMessageBox::No : QMessageBox::Ok;
    if (answer_)
        choice = answer_(*box);
    // If the box has no button for the choice, done still closes it with that code.
    if (QAbstractButton* button = box->button(choice))
        button->click();
    else
        box->done(choice);
    handling_ = outer;
}

void WriteReaderSettings(const std::string& db1, int fontSize, int background) {
    EnsureReaderDatabase(db1);
    RecordSetStore store;
    store.Connect(db1);
    store.OpenTable(Gb("设置"));
    // The settings table keeps a single row: earlier rows are deleted before the new record is
    // written, with field 0 the font size and field 1 the background.
    store.DeleteEveryRow();
    store.AddRecord();
    store.WriteInteger(0, fontSize);
    store.WriteInteger(1, background);
    store.Update();
}

void WriteSiteProfiles(const std::string& sk, const std::vector<SiteProfile>& profiles) {
    EnsureSiteDatabase(sk);
    RecordSetStore store;
    store.Connect(sk);
    store.OpenTable(Gb("书库信息"));
    for (const SiteProfile& p : profiles) {
        store.AddRecord();
        // Each profile becomes one record, and field i takes the text member named by
        // kSiteProfileFields[i].
        for (size_t i = 0; i < kSiteProfileFieldCount; ++i)
            store.WriteText(static_cast<int>(i), p.*kSiteProfileFields[i].member);
        store.Update();
    }
}

void AddShelfRecord(const std::string& db1, const std::vector<Text>& positions) {
    EnsureReaderDatabase(db1);
    RecordSetStore store;
    store.Connect(db1);
    store.OpenTable(Gb("书签列表"));
    store.AddRecord();
    // Field i gets positions[i]. The shelf test passes seven values: name, author, book id,
    // chapter title, "1", "9" and the site name.
    for (size_t i = 0; i < positions.size(); ++i)
        store.WriteText(static_cast<int>(i), positions[i]);
    store.Update();
}

std::vector<std::vector<Text>> ShelfRecords(const std::string& db1) {
    return ReadShelfRecords(db1);
}

std::pair<long long, long long> StoredSettings(const std::string& db1) {
    RecordSetStore store;
    store.Connect(db1);
    store.OpenTable(Gb("设置"));
    // {-1, -1} marks an empty table, so it is never mistaken for stored values.
    if (store.RecordCount() < 1)
        return {-1, -1};
    return {store.ReadInteger(0), store.ReadInteger(1)};
}

int SettingsRecordCount(const std::string& db1) {
    RecordSetStore store;
    store.Connect(db1);
    store.OpenTable(Gb("设置"));
    return store.RecordCount();
}

QMenu* WaitForPopupMenu() {
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // Returns nullptr if no menu has become the active popup within 5 s.
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        5000);
    return menu;
}

QRect RowRect(const QTreeView& list, int row) {
    QRect rect;
    // The union of every column's rectangle covers the whole row, so its center lands on the row
    // even with several columns.
    for (int column = 0; column < list.model()->columnCount(); ++column)
        rect |= list.visualRect(list.model()->index(row, column));
    return rect;
}

QString ShownText(const QTreeView& list, int row, int column) {
    return list.model()->index(row, column).data().toString();
}

QString PageText(QWebEngineView& view) {
    // The callback holds its own shared pointers, so it can still run safely after a timeout
    // returns. In that case the result is an empty string.
    auto text = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    view.page()->toPlainText([text, done](const QString& t) {
        *text = t;
        *done = true;
    });
    (void)QTest::qWaitFor([&] { return *done; }, 5000);
    return *text;
}

QVariant EvaluateInPage(QWebEngineView& view, const QString& script, int timeoutMs) {
    auto answer = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [answer, done](const QVariant& value) {
                                   *answer = value;
                                   *done = true;
                               });
    (void)QTest::qWaitFor([&] { return *done; }, timeoutMs);
    // After a timeout this is a null QVariant, which cannot be told apart from a script that
    // returned nothing.
    return *answer;
}

bool WaitForPageText(QWebEngineView& view, const QString& needle, int timeoutMs) {
    // Every poll reads the page text again, and each read may itself wait up to 5 s.
    return QTest::qWaitFor([&] { return PageText(view).contains(needle); }, timeoutMs);
}

void Screenshot(QWidget& window, const char* name) {
    const QByteArray dir = qgetenv("VELTRANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // The list and the browser view paint in later turns of the event loop than the change
    // that asked them to.
    QTest::qWait(500);
    // grabWindow(0) captures the whole screen, not only this window.
    window.screen()->grabWindow(0).save(QString::fromUtf8(dir) + "/" + name + ".png");
}

void PressKey(QWidget* widget, Qt::Key key, bool autoRepeat, Qt::KeyboardModifiers modifiers) {
    QTest::simulateEvent(widget, true, key, modifiers, QString(), autoRepeat);
}

void ReleaseKey(QWidget* widget, Qt::Key key, bool autoRepeat, Qt::KeyboardModifiers modifiers) {
    QTest::simulateEvent(widget, false, key, modifiers, QString(), autoRepeat);
}

int RunWidgetTestFactory(int argc, char** argv, const std::function<int(int, char**)>& run) {
    // The attributes are set before the QApplication is constructed.
    PrepareApplicationAttributes();
    QApplication app(argc, argv);
    ConfigureApplication();
    // Tests close windows and open new ones in the same process.
    QApplication::setQuitOnLastWindowClosed(false);
    return run(argc, argv);
}

} // namespace veltrane::test
