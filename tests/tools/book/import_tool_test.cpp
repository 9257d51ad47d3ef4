// veltrane-book import run as the real executable on files written here: one JSON object per
// file with the fields readers' scripts read, the exit status for imported, refused and bad
// usage, and a list afterwards that shows the books under 本地.

#include "localbook/epub_fixture.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <iconv.h>

namespace veltrane::test {
namespace {

// Two minutes for each run of the executable.
constexpr int kToolTimeoutMs = 120000;

ToolRun Tool(const QStringList& args) {
    return RunTool(VELTRANE_BOOK_TOOL, args, kToolTimeoutMs);
}

// Converts UTF-8 to GB18030 with iconv so that test files hold real GB18030 bytes. The output
// buffer is twice the input size plus 4 bytes.
std::string ToGb18030(const std::string& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    // iconv takes a non-const char** for its input; it advances the pointer but does not write the
    // bytes.
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char* dst = out.data();
    size_t room = out.size();
    (void)iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // room is whatever iconv left unused, so this trims the buffer to the bytes written; for
    // example, 6 input bytes give a 16-byte buffer, and if 4 bytes are written, room is 12 and the
    // result keeps 4.
    out.resize(out.size() - room);
    return out;
}

// Splits the tool's output at newlines and parses each line as one JSON document. Each parse must
// succeed; a failed line still adds an object, so the counts checked later stay aligned. A final
// newline adds no empty line, because start then equals the size and the loop stops; for example,
// "a\nb\n" gives two lines.
std::vector<QJsonObject> JsonLines(const std::string& out) {
    std::vector<QJsonObject> objects;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        const QByteArray line = QByteArray::fromStdString(out.substr(start, end - start));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        objects.push_back(doc.object());
        start = end + 1;
    }
    return objects;
}

class ImportToolTest : public testing::Test {
protected:
    QString Dir() const { return QString::fromStdString(dir_.Path().string()); }
    // Writes the bytes to a file under the temporary directory and returns its full path, the same
    // string the tool reports in the "file" field.
    QString File(const std::string& name, const std::string& bytes) const {
        localbook::test::WriteFile(dir_.File(name), bytes);
        return QString::fromStdString(dir_.File(name));
    }

    TempDir dir_;
};

// Three files are imported: GB18030 text with a preface and two chapters, an empty file and an
// EPUB. The empty file is refused and the other two are imported, so the run is expected to exit
// with 1.
TEST_F(ImportToolTest, JsonOnePerFileAndExitOneWhenOneIsRefused) {
    const QString txt =
        File("小说.txt", ToGb18030("楔子\n引。\n第一章 起\n甲。\n第二章 承\n乙。\n"));
    const QString empty = File("空.txt", "");
    const QString epub = QString::fromStdString(dir_.File("书.epub"));
    localbook::test::WriteEpub(epub.toStdString(), localbook::test::GoodEpub3());
    const ToolRun run = Tool({"import", "--data-dir", Dir(), txt, empty, epub, "--json"});
    EXPECT_EQ(run.code, 1) << run.err;
    const std::vector<QJsonObject> objects = JsonLines(run.out);
    // One JSON object per file, in command-line order.
    ASSERT_EQ(objects.size(), 3u) << run.out;

    const QJsonObject& first = objects[0];
    EXPECT_EQ(first.value("file").toString(), txt);
    EXPECT_EQ(first.value("book").toString(), QString::fromUtf8("小说"));
    EXPECT_EQ(first.value("encoding").toString(), "GB18030");
    EXPECT_GT(first.value("confidence").toDouble(), 0.0);
    EXPECT_LE(first.value("confidence").toDouble(), 1.0);
    // The preface before the first chapter heading counts as a chapter of its own, which gives 3.
    EXPECT_EQ(first.value("chapters").toInt(), 3);
    EXPECT_EQ(first.value("titles").toArray(),
              (QJsonArray{QString::fromUtf8("楔子"), QString::fromUtf8("第一章 起"),
                          QString::fromUtf8("第二章 承")}));
    EXPECT_FALSE(first.contains("error"));

    // A refused file's object has an error and no book.
    EXPECT_EQ(objects[1].value("file").toString(), empty);
    EXPECT_FALSE(objects[1].value("error").toString().isEmpty());
    EXPECT_FALSE(objects[1].contains("book"));

    // The book's name comes from the GoodEpub3 fixture rather than from the file name.
    EXPECT_EQ(objects[2].value("book").toString(), QString::fromUtf8("山中 & 水边"));
    EXPECT_EQ(objects[2].value("chapters").toInt(), 2);

    // A list run over the same data directory must show the imported book together with 本地.
    const ToolRun list = Tool({"list", "--data-dir", Dir()});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("小说"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("本地"), std::string::npos) << list.out;
}

TEST_F(ImportToolTest, ExitZeroWhenEveryFileIsImported) {
    const QString txt = File("a.txt", "Chapter 1\nOne.\nChapter 2\nTwo.\n");
    const ToolRun run = Tool({"import", "--data-dir", Dir(), txt});
    EXPECT_EQ(run.code, 0) << run.err;
    // Without --json the tool prints a plain summary that includes the chapter count.
    EXPECT_NE(run.out.find("2 章"), std::string::npos) << run.out;
}

TEST_F(ImportToolTest, PatternAndEncodingFromTheCommandLine) {
    const QString txt = File("b.txt", ToGb18030("卷1\n甲。\n卷2\n乙。\n"));
    // The title pattern makes only the 卷 lines headings. With the encoding given on the command
    // line, the expected output names it GB18030 with a confidence of exactly 1.0.
    const ToolRun run = Tool({"import", "--data-dir", Dir(), "--title-pattern", "^卷\\d+$",
                              "--encoding", "gbk", txt, "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<QJsonObject> objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].value("encoding").toString(), "GB18030");
    EXPECT_EQ(objects[0].value("confidence").toDouble(), 1.0);
    EXPECT_EQ(objects[0].value("titles").toArray(),
              (QJsonArray{QString::fromUtf8("卷1"), QString::fromUtf8("卷2")}));
}

TEST_F(ImportToolTest, BadUsageExitsTwoAndImportsNothing) {
    const QString txt = File("c.txt", "text\n");
    // Each case is a usage error: no --data-dir, no file, an unsupported encoding, an unclosed
    // regular expression, an unknown option, and --encoding without a value.
    const std::vector<QStringList> cases = {
        {"import", txt},
        {"import", "--data-dir", Dir()},
        {"import", "--data-dir", Dir(), txt, "--encoding", "latin1"},
        {"import", "--data-dir", Dir(), txt, "--title-pattern", "([unclosed"},
        {"import", "--data-dir", Dir(), txt, "--bogus", "x"},
        {"import", "--data-dir", Dir(), txt, "--encoding"},
    };
    for (const QStringList& args : cases) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.code, 2) << args.join(' ').toStdString() << "\n" << run.err;
        // Each usage error must print a message on stderr that contains "usage".
        EXPECT_NE(run.err.find("usage"), std::string::npos) << run.err;
    }
    // No books.db appears, so none of the bad runs imported anything.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("books.db")));
}

} // namespace
} // namespace veltrane::test
