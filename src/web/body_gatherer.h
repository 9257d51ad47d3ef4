#pragma once
// Gathers an answer's body the way the reader's window needs it: bytes handed over by the
// transport are taken into the body in reads of at most 512 bytes, and the pending window events
// are dispatched before every read, including the last one that finds nothing more. The transport
// hands bytes over from inside its callbacks, where no events may run; the reads happen later,
// from Drain, outside them.

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

inline constexpr std::size_t kHttpReadBytes = 512;

class BodyGatherer {
public:
    explicit BodyGatherer(std::size_t capBytes) : cap_(capBytes) {}

    // Keeps the bytes for the next reads. Returns how many were kept: fewer than offered once
    // the body has reached its cap, which tells the transport to stop.
    [[nodiscard]] std::size_t Receive(std::string_view bytes);
    // Makes room for a body the answer announced, within the cap, so that it is not copied as
    // it grows.
    void Expect(unsigned long long bytes);
    // Reads everything received so far, in pieces, with events dispatched before each piece.
    void Drain();
    // The closing read: events once more, then a read that delivers nothing.
    void Finish();

    [[nodiscard]] const std::string& Body() const { return body_; }
    // How many bytes the reads so far have delivered.
    [[nodiscard]] std::size_t ReadBytes() const { return read_; }
    [[nodiscard]] std::string TakeBody() { return std::move(body_); }

private:
    std::size_t cap_;
    std::string body_; // every byte received; the first `read_` of them are read
    std::size_t read_ = 0;
};

} // namespace veltrane
