/*
 * Starts the reader. It sets the attributes that must come before QApplication, builds the
 * application, and names it with its resources and Chinese Qt texts installed. It then parses the
 * command line for an optional data directory, prepares that directory, and runs the main window's
 * event loop. The result is 2 when the data directory cannot be made and 0 once the loop ends.
 */
#include "shell/reader_application.h"

#include "config/build_config.h"
#include "shell/chinese_qt_texts.h"
#include "shell/main_window.h"
#include "shell/shell_resources.h"
#include "store/data_directory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>

namespace veltrane {

void PrepareApplicationAttributes() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void ConfigureApplication() {
    InitShellResources();
    InstallChineseQtTexts();
    QCoreApplication::setApplicationName(QStringLiteral("veltrane"));
    QCoreApplication::setApplicationVersion(QLatin1String(kVeltraneVersion));
    // No application display name: the window system would append it to every caption, and the
    // message boxes must carry exactly their own titles.
    QGuiApplication::setDesktopFileName(QStringLiteral("veltrane-reader"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/veltrane/veltrane.svg")));
}

int StartProgram(int argc, char** argv) {
    PrepareApplicationAttributes();
    // ConfigureApplication needs this object to exist, and PrepareApplicationAttributes has to run
    // before it is made.
    QApplication app(argc, argv);
    ConfigureApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A reader for novels published on the web."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        QStringLiteral("Keep db1.mdb, sk.mdb and the chapter page in <dir>."),
        QStringLiteral("dir"));
    parser.addOption(dataDir);
    parser.process(app); // --help, --version and unknown options end the process here

    std::optional<QString> requested;
    // When --data-dir is absent this stays empty, and the directory then rests on
    // CurrentDataDirectoryPlaces alone.
    if (parser.isSet(dataDir))
        requested = parser.value(dataDir);
    const QString directory = PrepareDataDirectory(CurrentDataDirectoryPlaces(requested));
    // An empty path from PrepareDataDirectory means no directory could be made, so no window is
    // opened.
    if (directory.isEmpty()) {
        std::fprintf(stderr, "veltrane-reader: cannot create the data directory\n");
        return 2;
    }

    MainWindow window(directory.toStdString());
    window.show();
    // The loop's exit code is not passed on; the process ends with 0.
    app.exec();
    return 0;
}

} // namespace veltrane
