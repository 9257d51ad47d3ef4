// The process entry as the executable runs it: StartProgram with --data-dir makes its own
// application and window, and once the user closes the window (answering No to the bookshelf
// question) the message loop ends and it returns 0.

#include "shell/main_window.h"
#include "shell/reader_application.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>

using namespace veltrane;
using namespace veltrane::test;

namespace {

QStringList g_boxes;
bool g_closed = false;

// Runs once the program's own QApplication exists: the user's part.
void ActAsUser() {
    auto* watcher = new MessageBoxWatcher;
    watcher->setParent(qApp);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [watcher, poll] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<MainWindow*>(w);
            if (!window || !window->isVisible() || !window->IsStartPageLoaded())
                continue;
            poll->stop();
            g_closed = window->close();
            g_boxes = watcher->Take();
            return;
        }
    });
    poll->start(50);
    // Never hang the test run.
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(3); });
}
Q_COREAPP_STARTUP_FUNCTION(ActAsUser)

} // namespace

int main(int, char**) {
    TempDir dir;
    SiteProfile site;
    site.siteName = Gb("甲书库");
    WriteSiteProfiles(dir.File("sk.mdb"), {site});
    std::string program = "veltrane-reader", option = "--data-dir", data = dir.Path().string();
    char* argv[] = {program.data(), option.data(), data.data(), nullptr};
    const int rc = StartProgram(3, argv);

    bool ok = true;
    const auto expect = [&](bool condition, const char* what) {
        std::printf("%s: %s\n", condition ? "PASS" : "FAIL", what);
        ok = ok && condition;
    };
    expect(rc == 0, "StartProgram returns 0 after the close");
    expect(g_closed, "the close was not refused");
    expect(g_boxes == QStringList{QStringLiteral("提示|不存在此图书，是否加入书架？")},
           "the bookshelf question was asked once");
    expect(std::filesystem::exists(dir.File("db1.mdb")), "db1.mdb was made in the data directory");
    expect(!std::filesystem::exists(dir.File("1.html")), "no chapter page is left");
    return ok ? 0 : 1;
}
