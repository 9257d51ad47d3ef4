#pragma once
// Following a "next page" link from page to page: a catalogue split over several pages, a
// chapter split over several pages. The profile's pattern is run over the whole page just read;
// its group 1 is the next page's address, resolved against the address of the page it was found
// on. The trail ends when there is no next page, when the next address is one already read,
// when it is on another server (a site's pages stay on the site: an ad or a mirror is not the
// rest of the chapter), or when the page limit is reached.

#include "text/text.h"

#include <vector>

namespace veltrane {

enum class TrailEnd {
    Running,     // not ended yet
    NoNextPage,  // no pattern, or it did not match, or its address is not http(s)
    Repeated,    // the next address was read already
    OtherServer, // the next address is on another host or port
    PageLimit,   // the limit of pages was read
};

// Group 1 of the first match of `pattern` (letter case ignored) in `page`, resolved against
// `pageUrl`; "" when the pattern is empty, does not compile or does not match.
[[nodiscard]] Text NextPageAddress(const Text& page, const Text& pageUrl, const Text& pattern);

class PageTrail {
public:
    PageTrail(const Text& firstUrl, const Text& nextPagePattern, int maxPages);

    // The address of the page to read now: the first page, then whatever Follow returned.
    [[nodiscard]] const Text& Current() const { return current_; }
    // Takes the page read from Current() and returns the address to read next, or "" when the
    // trail ends with this page (End() then says why).
    [[nodiscard]] Text Follow(const Text& page);

    [[nodiscard]] int PagesRead() const { return pagesRead_; }
    [[nodiscard]] TrailEnd End() const { return end_; }
    // The next-page address that was found but not followed (Repeated, OtherServer, PageLimit).
    [[nodiscard]] const Text& NotFollowed() const { return notFollowed_; }

private:
    Text pattern_;
    int maxPages_;
    Text current_;
    std::vector<Text> read_; // addresses read so far, resolved
    int pagesRead_ = 0;
    TrailEnd end_ = TrailEnd::Running;
    Text notFollowed_;
};

} // namespace veltrane
