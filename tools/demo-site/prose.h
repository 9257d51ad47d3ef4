#pragma once
// Readable generated prose for the demo books: sentences from templates written here, filled
// with the cast and scenery of one of a few story worlds, chosen by a seeded generator so that
// the same seed always gives the same text.

#include <cstdint>
#include <string>
#include <vector>

namespace veltrane::demo {

// The number of story worlds; a book's world is taken modulo this.
[[nodiscard]] int WorldCount();
// A chapter title such as "寒潭夜话" (UTF-8).
[[nodiscard]] std::string ProseChapterName(int world, std::uint64_t seed);
// The paragraphs of one chapter (UTF-8, no markup).
[[nodiscard]] std::vector<std::string> ProseParagraphs(int world, std::uint64_t seed);

} // namespace veltrane::demo
