/*
 * Turns a book's title line into one file name. Refused bytes are replaced with '_'. Leading dots
 * and spaces and trailing spaces are trimmed before the name is cut to leave room for the
 * extension, and trimmed again because a cut can leave a trailing space. An empty result becomes a
 * default name.
 */
#include "export/export_file_name.h"

#include "export/book_export_texts.h"

#include <algorithm>

namespace veltrane {
namespace {

constexpr std::string_view kRefusedByFat = ":*?\"<>|";

bool IsUtf8Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Replaces what may not stand in a plain file name; C1 controls are U+0080 to U+009F, which
// UTF-8 writes as C2 80 to C2 9F.
std::string Replaced(std::string_view title) {
    std::string name;
    for (size_t i = 0; i < title.size(); ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        // Both bytes of a C1 control become a single '_' because i skips the second: C2 85 gives
        // '_', while C2 A0 (a no-break space) is kept.
        const bool c1 = byte == 0xC2 && i + 1 < title.size() &&
                        static_cast<unsigned char>(title[i + 1]) <= 0x9F &&
                        IsUtf8Continuation(static_cast<unsigned char>(title[i + 1]));
        if (c1)
            ++i;
        const bool refused = byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' ||
                             kRefusedByFat.find(static_cast<char>(byte)) != std::string_view::npos;
        name += c1 || refused ? '_' : static_cast<char>(byte);
    }
    return name;
}

// Cut to at most `bytes` without splitting a character.
std::string CutAtCharacter(std::string name, size_t bytes) {
    if (name.size() <= bytes)
        return name;
    size_t end = bytes;
    // Steps back while the byte at the cut is a continuation byte, so the cut falls before a lead
    // byte: with room 4 and two 3-byte characters, name[4] is a continuation, end goes back to 3,
    // and one character is kept.
    while (end > 0 && IsUtf8Continuation(static_cast<unsigned char>(name[end])))
        --end;
    name.resize(end);
    return name;
}

std::string Trimmed(std::string name) {
    const size_t first = name.find_first_not_of(". ");
    if (first == std::string::npos)
        return {};
    const size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

} // namespace

std::string ExportFileName(const OfflineBook& book, std::string_view extension) {
    // min keeps the subtraction from wrapping when the extension is longer than the limit, leaving
    // room 0.
    const size_t room = kMaxFileNameBytes - std::min(extension.size(), kMaxFileNameBytes);
    std::string name = Trimmed(CutAtCharacter(Trimmed(Replaced(BookTitleLine(book))), room));
    if (name.empty())
        name = "未命名";
    return name + std::string(extension);
}

} // namespace veltrane
