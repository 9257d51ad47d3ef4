#pragma once
// Most of what the command-line tools print comes from sites: titles, names, chapter text,
// addresses. A site could hide terminal controls in them (an ESC or OSC sequence that sets the
// window title or clears the screen), so everything the tools print passes through here and every
// control character but tab and newline is shown escaped instead: C0 as \x1b, DEL and C1
// (U+007F to U+009F) as \u007f to \u009f. The second form is a JSON escape as well, so a JSON
// document (whose writer escapes C0 itself) stays valid JSON with the same strings.

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace veltrane {

// `utf8` with its control characters escaped; every other byte as it is.
[[nodiscard]] std::string EscapeControls(std::string_view utf8);

// Passes everything written to it on to `target`, its control characters escaped. A C1 character
// split across two writes is still found.
class ControlEscapingBuffer : public std::streambuf {
public:
    explicit ControlEscapingBuffer(std::streambuf* target);
    ~ControlEscapingBuffer() override;
    ControlEscapingBuffer(const ControlEscapingBuffer&) = delete;
    ControlEscapingBuffer& operator=(const ControlEscapingBuffer&) = delete;

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void Pass(std::string_view bytes);

    std::streambuf* target_;
    bool afterLeadByte_ = false; // the last byte was 0xC2, which may start a C1 character
    std::string escaped_;
};

// An output stream over another whose control characters are escaped on the way.
class ControlEscapingStream : public std::ostream {
public:
    explicit ControlEscapingStream(std::ostream& target);
    ~ControlEscapingStream() override;

private:
    ControlEscapingBuffer buffer_;
};

} // namespace veltrane
