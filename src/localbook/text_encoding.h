#pragma once
// Which encoding a local text file is in, and its text as UTF-8. A byte-order mark decides at
// once; without one the bytes are tried as strict UTF-8, UTF-16 (nearly every unit one that
// Chinese or Latin text is made of), GB18030 and Big5, in that order of trust. GB18030 and Big5
// overlap almost entirely as byte patterns, so between them the one whose reading holds more of
// the most common characters of its own script wins. A file mixing two encodings goes to the one
// that reads more of it (for UTF-8 against a double-byte encoding, the one with fewer broken
// bytes), and its confidence falls with the share it does not read; the rest is decoded with
// U+FFFD or as other characters, never cut off.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::localbook {

struct DetectedEncoding {
    std::string name;         // "UTF-8", "UTF-16LE", "UTF-16BE", "GB18030" or "BIG5"
    double confidence = 0;    // 0 to 1
    std::size_t bomBytes = 0; // bytes of byte-order mark to skip
};

[[nodiscard]] DetectedEncoding DetectEncoding(std::string_view bytes);

// The encoding names accepted from the reader (any case, "utf8", "gbk" and "gb2312" read as
// GB18030, which holds both); nothing for a name not supported.
[[nodiscard]] std::optional<std::string> NormalizedEncodingName(std::string_view name);

// The text after `skip` bytes as UTF-8. Pieces that do not decode become U+FFFD; the rest of the
// text is always decoded. `invalid` (when given) counts those pieces.
[[nodiscard]] std::string DecodeToUtf8(std::string_view bytes, const std::string& encoding,
                                       std::size_t skip = 0, std::size_t* invalid = nullptr);

// Strict structural checks, for detection and tests: how many bytes of `bytes` start a piece
// that is not well formed in the encoding.
[[nodiscard]] std::size_t InvalidUtf8Bytes(std::string_view bytes);
[[nodiscard]] std::size_t InvalidGb18030Bytes(std::string_view bytes);
[[nodiscard]] std::size_t InvalidBig5Bytes(std::string_view bytes);

} // namespace veltrane::localbook
