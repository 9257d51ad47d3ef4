#pragma once
// The books of the demo site. Everything is generated here, deterministically, from phrase lists
// written for this project: the same book id always gives the same titles and the same prose, so
// a bookmark taken in one run still names the same chapter in the next. Texts are UTF-8; the
// pages encode them for the wire.

#include <string>
#include <string_view>
#include <vector>

namespace veltrane::demo {

struct DemoBook {
    int id = 0;         // the site's book number
    std::string title;  // 书名
    std::string author; // 作者
    std::string genre;
    std::string intro;
    int chapterCount = 0;
    int world = 0; // which cast and scenery the prose draws on

    // Books are filed in folders of a thousand ids, as many sites do: /book/<subId>/<id>/.
    [[nodiscard]] int SubId() const { return id / 1000; }
};

// A serial update, for trying the shelf's update check: every book gains kSerialUpdateChapters
// chapters, the last of them still a placeholder page (kPlaceholderText). Called before the site
// serves its first page.
inline constexpr int kSerialUpdateChapters = 3;
inline constexpr char kPlaceholderText[] = "手打中，请稍后……";
void PostSerialUpdate();

// Every book of the site, in the order the start page lists them.
[[nodiscard]] const std::vector<DemoBook>& DemoBooks();
// The book with this id, or nullptr.
[[nodiscard]] const DemoBook* FindDemoBook(int id);
// Books whose title or author contains `key` (UTF-8, compared as is); none for an empty key.
[[nodiscard]] std::vector<const DemoBook*> SearchDemoBooks(std::string_view key);

// Chapter n (1-based) of a book: its title without the number ("风起青石镇"), and its heading
// with the number ("第十二章 风起青石镇").
[[nodiscard]] std::string ChapterName(const DemoBook& book, int n);
[[nodiscard]] std::string ChapterHeading(const DemoBook& book, int n);
// The paragraphs of chapter n, plain text without markup.
[[nodiscard]] std::vector<std::string> ChapterParagraphs(const DemoBook& book, int n);

} // namespace veltrane::demo
