// The reference of the start-up benchmark: the least a Qt WebEngine program does to show the
// reader's start page, a bare browser view of the reader's window size showing it.
// startup_reference WIDTH HEIGHT

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    view.load(QUrl(QStringLiteral("qrc:/veltrane/welcome.html")));
    view.show();
    return app.exec();
}
