// Where the data directory goes, and the first start's copy of the installed sk.mdb.

#include "library/data_directory.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Converts a path to a QString through its narrow string form, so every place the tests hand to
// PrepareDataDirectory is spelled the same way.
QString Q(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// Makes the missing parent directories first, so a test can write a file into a tree that does not
// exist yet. The stream is a temporary, so it is flushed and closed at the end of the statement,
// before any following read. Binary mode keeps the bytes as given.
void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Returns the whole file as bytes. A file that cannot be opened gives the empty string, because
// the failed stream's iterator already equals the end iterator.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// One TempDir serves every case. cleanup empties it after each case, so each case starts from an
// empty root.
class DataDirectoryTest : public QObject {
    Q_OBJECT

    TempDir root_;
    // Lays out the four candidate places under the temporary root. Only the portable directory and
    // prefix/bin are created here, so the per-user directory and the installed data directory
    // exist only if PrepareDataDirectory or the case itself makes them.
    DataDirectoryPlaces Places() {
        DataDirectoryPlaces places;
        places.programDirectory = Q(root_.Path() / "portable");
        places.installedBinDir = Q(root_.Path() / "prefix/bin");
        places.installedDataDir = Q(root_.Path() / "prefix/share/veltrane");
        places.perUserDirectory = Q(root_.Path() / "home/.local/share/veltrane");
        std::filesystem::create_directories(root_.Path() / "portable");
        std::filesystem::create_directories(root_.Path() / "prefix/bin");
        return places;
    }

private slots:
    // QTest runs this after every test function and after every data row. It removes what lies
    // under the root and keeps the root itself.
    void cleanup() {
        for (const auto& entry : std::filesystem::directory_iterator(root_.Path()))
            std::filesystem::remove_all(entry.path());
    }

    // The situation column tells choice() which field of the places to change. The expected column
    // is a path relative to the temporary root.
    void choice_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("portable: the program's own directory") << "portable"
                                                               << "portable";
        QTest::newRow("installed: the per-user directory") << "installed"
                                                           << "home/.local/share/veltrane";
        QTest::newRow("--data-dir wins, and is made") << "requested"
                                                      << "chosen/by/user";
    }
    // "installed" points the program directory at the installed bin directory. "requested" names a
    // directory that does not exist yet, so the exists() check also shows that it was made. Both
    // paths are compared through absolutePath.
    void choice() {
        QFETCH(QString, situation);
        QFETCH(QString, expected);
        DataDirectoryPlaces places = Places();
        if (situation == "installed")
            places.programDirectory = places.installedBinDir;
        if (situation == "requested")
            places.requested = Q(root_.Path() / "chosen/by/user");
        const QString chosen = PrepareDataDirectory(places);
        QCOMPARE(chosen, QDir(Q(root_.Path() / expected.toStdString())).absolutePath());
        QVERIFY(QDir(chosen).exists());
    }

    // Permission bits do not stop root from writing, so the case cannot show anything when run as
    // root.
    void readOnlyProgramDirectoryUsesPerUser() {
        if (geteuid() == 0)
            QSKIP("every directory is writable for root");
        DataDirectoryPlaces places = Places();
        std::filesystem::permissions(places.programDirectory.toStdString(),
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_exec);
        const QString chosen = PrepareDataDirectory(places);
        // The write bit is restored before the comparison: a failing QCOMPARE returns from the
        // function and would otherwise leave the directory read-only.
        std::filesystem::permissions(places.programDirectory.toStdString(),
                                     std::filesystem::perms::owner_all);
        QCOMPARE(chosen, QDir(places.perUserDirectory).absolutePath());
    }

    // The installed site table is copied in once; a data directory's own is never replaced.
    void installedSiteTableCopiedOnFirstStart() {
        // Pointing the program directory at the installed bin directory makes the per-user
        // directory the one chosen, so the copy must land there.
        DataDirectoryPlaces places = Places();
        places.programDirectory = places.installedBinDir;
        WriteFile(root_.Path() / "prefix/share/veltrane/sk.mdb", "installed sites");
        const QString chosen = PrepareDataDirectory(places);
        const auto copied = std::filesystem::path(chosen.toStdString()) / "sk.mdb";
        QCOMPARE(ReadFile(copied), std::string("installed sites"));
        QVERIFY(QFile::permissions(Q(copied)).testFlag(QFile::WriteOwner));
        // The user's edit and a newer installed table are written before the second start: the
        // same directory must come back, and it must keep the edited copy.
        WriteFile(copied, "edited by the user");
        WriteFile(root_.Path() / "prefix/share/veltrane/sk.mdb", "a newer install");
        QCOMPARE(PrepareDataDirectory(places), chosen);
        QCOMPARE(ReadFile(copied), std::string("edited by the user"));
    }

    // The portable layout has no installed sk.mdb to copy.
    void nothingToCopyLeavesNoSiteTable() {
        DataDirectoryPlaces places = Places();
        const QString chosen = PrepareDataDirectory(places);
        QVERIFY(!QFile::exists(QDir(chosen).filePath("sk.mdb")));
    }

    // A directory that cannot be made gives the empty path, and the caller stops.
    void directoryThatCannotBeMade() {
        // The requested path lies below a regular file, so no directory can be created there.
        DataDirectoryPlaces places = Places();
        WriteFile(root_.Path() / "a-file", "x");
        places.requested = Q(root_.Path() / "a-file/below");
        QCOMPARE(PrepareDataDirectory(places), QString());
    }
};

VELTRANE_WIDGET_TEST_MAIN(DataDirectoryTest)
#include "data_directory_test.moc"
