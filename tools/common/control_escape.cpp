#include "control_escape.h"

namespace veltrane {
namespace {

// The lead byte of the two-byte UTF-8 forms of U+0080 to U+00BF.
constexpr unsigned char kC1Lead = 0xC2;

void AppendHex(std::string& out, const char* prefix, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += prefix;
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// Escapes `bytes` onto `out`. `afterLead` carries a 0xC2 held back from the previous piece: what
// follows it decides whether it starts a C1 character.
void Escape(std::string_view bytes, bool& afterLead, std::string& out) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (afterLead) {
            afterLead = false;
            if (byte >= 0x80 && byte <= 0x9F) {
                AppendHex(out, "\\u00", byte);
                continue;
            }
            out += static_cast<char>(kC1Lead);
        }
        if (byte == kC1Lead)
            afterLead = true;
        else if (byte == 0x7F)
            out += "\\u007f";
        else if (byte < 0x20 && c != '\t' && c != '\n')
            AppendHex(out, "\\x", byte);
        else
            out += c;
    }
}

} // namespace

std::string EscapeControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    bool afterLead = false;
    Escape(utf8, afterLead, out);
    if (afterLead)
        out += static_cast<char>(kC1Lead);
    return out;
}

ControlEscapingBuffer::ControlEscapingBuffer(std::streambuf* target) : target_(target) {}

ControlEscapingBuffer::~ControlEscapingBuffer() {
    if (afterLeadByte_) {
        const char lead = static_cast<char>(kC1Lead);
        target_->sputn(&lead, 1);
    }
    target_->pubsync();
}

void ControlEscapingBuffer::Pass(std::string_view bytes) {
    escaped_.clear();
    Escape(bytes, afterLeadByte_, escaped_);
    target_->sputn(escaped_.data(), static_cast<std::streamsize>(escaped_.size()));
}

std::streamsize ControlEscapingBuffer::xsputn(const char* data, std::streamsize count) {
    Pass({data, static_cast<std::size_t>(count)});
    return count;
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    Pass({&byte, 1});
    return c;
}

// A held-back 0xC2 stays held on a flush: the terminal would join it with the byte that follows
// it in the next write all the same.
int ControlEscapingBuffer::sync() {
    return target_->pubsync();
}

ControlEscapingStream::ControlEscapingStream(std::ostream& target)
    : std::ostream(nullptr), buffer_(target.rdbuf()) {
    rdbuf(&buffer_);
}

ControlEscapingStream::~ControlEscapingStream() {
    flush();
}

} // namespace veltrane
