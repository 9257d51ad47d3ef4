#include "shell/chinese_qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace veltrane {
namespace {

// The catalogues that hold texts the window shows: standard buttons and dialogs, the page's
// context menu, and the sound device's errors.
constexpr const char* kCatalogues[] = {"qtbase", "qtwebengine", "qtmultimedia"};

int InstallCatalogues() {
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    int installed = 0;
    for (const char* catalogue : kCatalogues) {
        // Parented to the application, so the catalogue lives exactly as long as it does.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"),
                             directory) &&
            QCoreApplication::installTranslator(translator))
            ++installed;
        else
            delete translator;
    }
    return installed;
}

} // namespace

int InstallChineseQtTexts() {
    static const int installed = InstallCatalogues();
    return installed;
}

} // namespace veltrane
