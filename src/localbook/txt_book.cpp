#include "localbook/txt_book.h"

#include "localbook/chapter_html.h"
#include "localbook/chapter_split.h"
#include "localbook/text_encoding.h"
#include "localbook/title_pattern.h"

#include <algorithm>

namespace veltrane::localbook {
namespace {

// Text of any encoding here holds no zero byte outside UTF-16 and few control characters; a file
// with either is an image, an archive or a program.
bool LooksBinary(std::string_view utf8) {
    const std::string_view sample = utf8.substr(0, 64 * 1024);
    std::size_t control = 0;
    for (char c : sample) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            return true;
        control += b < 0x20 && b != '\n' && b != '\r' && b != '\t' && b != '\f';
    }
    return control * 100 > sample.size();
}

// Replacement characters in most of the text: the bytes are not text in any encoding known.
bool MostlyUndecodable(std::size_t invalid, std::size_t bytes) {
    return bytes > 0 && invalid * 4 > bytes;
}

std::optional<DetectedEncoding> ChosenEncoding(std::string_view bytes, const std::string& asked,
                                               std::string& error) {
    if (asked.empty())
        return DetectEncoding(bytes);
    const std::optional<std::string> name = NormalizedEncodingName(asked);
    if (!name) {
        error = "不支持的编码 " + asked + "（可选 UTF-8、GB18030、BIG5、UTF-16LE、UTF-16BE）";
        return std::nullopt;
    }
    // The reader's choice is taken as sure; a byte-order mark of that very encoding is still
    // skipped.
    DetectedEncoding detected = DetectEncoding(bytes);
    const std::size_t bom = detected.name == *name ? detected.bomBytes : 0;
    return DetectedEncoding{*name, 1.0, bom};
}

} // namespace

TxtOutcome ReadTxtBook(std::string_view bytes, const std::string& name, const TxtOptions& options) {
    TxtOutcome outcome;
    if (bytes.empty()) {
        outcome.error = "文件是空的，没有可导入的内容";
        return outcome;
    }
    std::optional<TitlePattern> pattern;
    if (!options.titlePattern.empty()) {
        std::string why;
        pattern = TitlePattern::Compile(options.titlePattern, why);
        if (!pattern) {
            outcome.error = "章节标题正则有误：" + why;
            return outcome;
        }
    }
    const std::optional<DetectedEncoding> encoding =
        ChosenEncoding(bytes, options.encoding, outcome.error);
    if (!encoding)
        return outcome;
    std::size_t invalid = 0;
    const std::string text = DecodeToUtf8(bytes, encoding->name, encoding->bomBytes, &invalid);
    if (LooksBinary(text) || MostlyUndecodable(invalid, bytes.size())) {
        outcome.error = "不是文本文件（含有二进制数据），不导入";
        return outcome;
    }
    const SplitResult split = SplitChapters(text, pattern ? &*pattern : nullptr);
    if (split.chapters.empty()) {
        outcome.error = "文件里只有空白，没有可导入的内容";
        return outcome;
    }
    LocalBook book;
    book.name = name;
    book.encoding = encoding->name;
    book.confidence = encoding->confidence;
    book.titlesFound = split.titlesFound;
    book.chapters.reserve(split.chapters.size());
    for (const SplitChapter& chapter : split.chapters)
        book.chapters.push_back({chapter.title, ParagraphsHtml(chapter.paragraphs), chapter.chars});
    outcome.book = std::move(book);
    return outcome;
}

} // namespace veltrane::localbook
