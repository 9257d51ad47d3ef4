/*
 * Runs the import command. Parse reads the words after "import" into a data directory, files and
 * read options. OptionsUsable then checks the encoding name and title pattern once, before any
 * file is touched. Each file goes through ImportLocalFile in turn, and its outcome is printed
 * either as one compact JSON line or as a line of text. A refused file does not stop the rest; it
 * only makes the exit code 1.
 */
#include "import_command.h"

#include "book_cli.h"
#include "localbook/local_import.h"
#include "localbook/text_encoding.h"
#include "localbook/title_pattern.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace veltrane::book {
namespace {

using localbook::ImportOutcome;

struct ImportWords {
    std::string dataDirectory;
    std::vector<std::string> files;
    localbook::ReadOptions options;
    bool json = false;
};

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<ImportWords> Parse(const std::vector<std::string>& args, std::ostream& err) {
    ImportWords words;
    // args[0] is the word "import", so scanning starts at 1.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            words.json = true;
            continue;
        }
        // Any word that does not start with "--" is a file wherever it stands, so files and
        // options may be mixed in any order.
        if (!arg.starts_with("--")) {
            words.files.push_back(arg);
            continue;
        }
        if (arg != "--data-dir" && arg != "--title-pattern" && arg != "--encoding") {
            err << "veltrane-book: unknown option " << arg << "\n";
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            err << "veltrane-book: " << arg << " needs a value\n";
            return std::nullopt;
        }
        // The next word is taken as the value and skipped even if it begins with "--"; a repeated
        // option keeps its last value.
        const std::string& value = args[++i];
        if (arg == "--data-dir")
            words.dataDirectory = value;
        else if (arg == "--title-pattern")
            words.options.titlePattern = value;
        else
            words.options.encoding = value;
    }
    // Both requirements are checked only after the whole scan, so their order on the line does not
    // matter.
    if (words.dataDirectory.empty() || words.files.empty()) {
        err << "veltrane-book: import needs --data-dir DIR and at least one FILE\n";
        return std::nullopt;
    }
    return words;
}

// A pattern or an encoding that cannot work would refuse every file alike: that is the command
// line's fault, said once.
bool OptionsUsable(const localbook::ReadOptions& options, std::ostream& err) {
    // An empty encoding or pattern is not checked here and passes as given.
    if (!options.encoding.empty() && !localbook::NormalizedEncodingName(options.encoding)) {
        err << "veltrane-book: unknown encoding " << options.encoding
            << " (UTF-8, GB18030, GBK, BIG5, UTF-16LE, UTF-16BE)\n";
        return false;
    }
    std::string error;
    if (!options.titlePattern.empty() &&
        !localbook::TitlePattern::Compile(options.titlePattern, error)) {
        err << "veltrane-book: --title-pattern does not compile: " << error << "\n";
        return false;
    }
    return true;
}

void PrintJson(const ImportOutcome& outcome, std::ostream& out) {
    // A refused file gets only the file and error keys.
    QJsonObject object{{"file", Q(outcome.file)}};
    if (!outcome.error.empty()) {
        object.insert("error", Q(outcome.error));
    } else {
        QJsonArray titles;
        for (const std::string& title : outcome.titles)
            titles.append(Q(title));
        object.insert("book", Q(outcome.book));
        object.insert("encoding", Q(outcome.encoding));
        // Confidence is written as the raw value; the text form shows it as a percentage.
        object.insert("confidence", outcome.confidence);
        // chapters is the number of titles, and the same titles follow in the titles array.
        object.insert("chapters", static_cast<qint64>(outcome.titles.size()));
        object.insert("titles", titles);
    }
    // Compact output keeps each object on one line, one line per file.
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << "\n";
}

void PrintText(const ImportOutcome& outcome, std::ostream& out, std::ostream& err) {
    if (!outcome.error.empty()) {
        err << "veltrane-book: " << outcome.file << ": " << outcome.error << "\n";
        return;
    }
    // Adding 0.5 before the int cast rounds to the nearest percent, so a confidence of 0.874
    // prints 87%. When no titles were found, the note says the text was split by character count.
    out << "导入完成 《" << outcome.book << "》 " << outcome.titles.size() << " 章"
        << (outcome.titlesFound ? "" : "（未找到章节标题，按字数分段）") << "，编码 "
        << outcome.encoding << "（可信度 " << static_cast<int>(outcome.confidence * 100 + 0.5)
        << "%）\n";
}

} // namespace

int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<ImportWords> words = Parse(args, err);
    // Either failure prints the usage line and exits 2 before any file is read.
    if (!words || !OptionsUsable(words->options, err)) {
        err << "usage: veltrane-book import --data-dir DIR FILE... [--title-pattern REGEX] "
               "[--encoding NAME] [--json]\n";
        return kExitUsage;
    }
    int status = kExitOk;
    for (const std::string& file : words->files) {
        const ImportOutcome outcome =
            localbook::ImportLocalFile(words->dataDirectory, file, words->options);
        // Once a file is refused the status stays failed; later successes do not reset it.
        if (!outcome.error.empty())
            status = kExitFailed;
        if (words->json)
            PrintJson(outcome, out);
        else
            PrintText(outcome, out, err);
    }
    return status;
}

} // namespace veltrane::book
