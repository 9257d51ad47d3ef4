#pragma once
// What the window tests share: a QApplication main, a watcher that answers the program's message
// boxes as a user would, real database files, and a wait for the browser view's text.

#include "reading/site/site_profile.h"
#include "text/text.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTest>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QTreeView;
class QWebEngineView;
class QWidget;

namespace veltrane {
class MainWindow;
}

namespace veltrane::test {

// How a test wants its window started.
struct WindowStart {
    bool waitForStartPage = true; // the start page has loaded before the test goes on
    bool activate = false;        // the window is made the active one (for keys sent to it)
    std::function<void(MainWindow&)> beforeShow; // set up what must be in place before it shows
};
// The reader's window on the data directory, shown and exposed (and its start page loaded,
// unless not wanted). A window that does not come up within the time ends the test program with
// a message that says which step failed, instead of a later step failing for no clear reason.
[[nodiscard]] std::unique_ptr<MainWindow> StartWindow(const std::string& dataDirectory,
                                                      const WindowStart& how = {});

// The message boxes shown while it lives, answered in turn: `answer` picks the button (OK, or
// the given Yes/No default), and may act while the box is open (press keys, for instance).
class MessageBoxWatcher : public QObject {
public:
    struct Shown {
        QString title;
        QString text;
        bool question = false;
    };
    using Answer = std::function<QMessageBox::StandardButton(QMessageBox& box)>;

    explicit MessageBoxWatcher(Answer answer = {});
    ~MessageBoxWatcher() override;

    [[nodiscard]] const std::vector<Shown>& Seen() const { return seen_; }
    // The boxes seen so far as "title|text" lines, then forgotten.
    [[nodiscard]] QStringList Take();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Answer answer_;
    std::vector<Shown> seen_;
    QMessageBox* handling_ = nullptr;
    int timer_ = 0;
};

// db1.mdb with exactly the given reader settings in 设置 (font-size and background choice).
void WriteReaderSettings(const std::string& db1, int fontSize, int background);
// sk.mdb holding exactly these profiles, in this order.
void WriteSiteProfiles(const std::string& sk, const std::vector<SiteProfile>& profiles);
// A bookshelf record: book name, author, book id, bookmark title, sub-id, chapter index, site.
void AddShelfRecord(const std::string& db1, const std::vector<Text>& positions);
// Every record of 书签列表 as its seven texts.
[[nodiscard]] std::vector<std::vector<Text>> ShelfRecords(const std::string& db1);
// The first record of 设置, or {-1, -1} when there is none; and how many records it has.
[[nodiscard]] std::pair<long long, long long> StoredSettings(const std::string& db1);
[[nodiscard]] int SettingsRecordCount(const std::string& db1);

// Waits until the page shown by the view contains `needle`.
[[nodiscard]] bool WaitForPageText(QWebEngineView& view, const QString& needle,
                                   int timeoutMs = 20000);
// The text of the page now shown (waits for the answer).
[[nodiscard]] QString PageText(QWebEngineView& view);
// Runs `script` in the application's world of the page shown (the page's own scripts are off)
// and waits for its answer; an invalid value when none came within the time.
[[nodiscard]] QVariant EvaluateInPage(QWebEngineView& view, const QString& script,
                                      int timeoutMs = 10000);

// The popup menu the application shows, once it is up; null when none came within 5 s.
[[nodiscard]] QMenu* WaitForPopupMenu();

// Where a list shows row `row`, all its columns, in the list's viewport.
[[nodiscard]] QRect RowRect(const QTreeView& list, int row);
// The text a list shows in a cell.
[[nodiscard]] QString ShownText(const QTreeView& list, int row, int column);

// With VELTRANE_SCREENSHOT_DIR set, saves the screen as <dir>/<name>.png once the window has
// painted what it holds now (run under an X server: the offscreen platform has no screen to grab).
void Screenshot(QWidget& window, const char* name);

// Sends a key press from the input queue: auto-repeat as given. `widget` receives it as Qt
// delivers a real key to the focused widget.
void PressKey(QWidget* widget, Qt::Key key, bool autoRepeat = false,
              Qt::KeyboardModifiers modifiers = {});
void ReleaseKey(QWidget* widget, Qt::Key key, bool autoRepeat = false,
                Qt::KeyboardModifiers modifiers = {});

// Runs a QtTest object inside a QApplication made as the reader makes its own.
int RunWidgetTest(int argc, char** argv, QObject& test);

} // namespace veltrane::test

#define VELTRANE_WIDGET_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char** argv) {                                                              \
        return veltrane::test::RunWidgetTestWith<TestClass>(argc, argv);                           \
    }

namespace veltrane::test {
// The QApplication must exist before the test object (its members may be widgets).
int RunWidgetTestFactory(int argc, char** argv, const std::function<int(int, char**)>& run);
template <typename TestClass> int RunWidgetTestWith(int argc, char** argv) {
    return RunWidgetTestFactory(argc, argv, [](int c, char** v) {
        TestClass test;
        return QTest::qExec(&test, c, v);
    });
}
} // namespace veltrane::test
