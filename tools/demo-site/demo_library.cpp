#include "demo_library.h"

#include "chinese_numerals.h"
#include "prose.h"

#include <cstdint>

namespace veltrane::demo {

namespace {

// Ids are spread over several thousand-folders so that the id and its folder (the sub-id) differ
// from book to book, as they do on real sites.
std::vector<DemoBook> kBooks = {
    {1024, "云岭剑歌", "南山客", "武侠",
     "少年沈青川背着一柄旧剑走出青石镇，一路向云岭而去。江湖风雨，师门旧事，一场跨越三百余章的远行"
     "。",
     360, 0},
    {3, "青石巷旧事", "柳下风", "都市",
     "江南小城的一条老巷，一个茶馆，几户人家。阿禾和小满的童年，在石桥和河埠头之间慢慢长大。", 36,
     2},
    {2718, "星海归途", "林晚舟", "科幻",
     "远航号在冰环星外失去了联络。领航员林远和通讯官苏晴，要在补给耗尽之前找到回家的航线。", 48, 1},
    {15873, "雾港夜航", "南山客", "悬疑",
     "雾港的钟楼每晚敲响十一下。一封没有署名的旧信，把报馆记者顾言引向了码头尽头的灯塔。", 30, 3},
    {520, "云中剑影录", "墨池", "武侠",
     "藏经阁失窃的那一夜，松风亭下多了一个来历不明的少年。一部剑谱，牵出二十年前的旧案。", 24, 0},
    {7, "长河月明", "苏未央", "都市",
     "一条长河，两岸人家，一年四季的炊烟与灯火。写给所有离开故乡的人。", 60, 2},
};

// One seed per chapter, so chapters differ from one another and from book to book.
std::uint64_t ChapterSeed(const DemoBook& book, int n, std::uint64_t salt) {
    return (static_cast<std::uint64_t>(book.id) << 20) ^ (static_cast<std::uint64_t>(n) << 2) ^
           salt;
}

bool serialUpdatePosted = false;

} // namespace

void PostSerialUpdate() {
    if (serialUpdatePosted)
        return;
    serialUpdatePosted = true;
    for (DemoBook& book : kBooks)
        book.chapterCount += kSerialUpdateChapters;
}

const std::vector<DemoBook>& DemoBooks() {
    return kBooks;
}

const DemoBook* FindDemoBook(int id) {
    for (const DemoBook& book : kBooks)
        if (book.id == id)
            return &book;
    return nullptr;
}

std::vector<const DemoBook*> SearchDemoBooks(std::string_view key) {
    std::vector<const DemoBook*> found;
    if (key.empty())
        return found;
    // UTF-8 never matches in the middle of a character, so a plain byte search is exact.
    for (const DemoBook& book : kBooks)
        if (book.title.find(key) != std::string::npos || book.author.find(key) != std::string::npos)
            found.push_back(&book);
    return found;
}

std::string ChapterName(const DemoBook& book, int n) {
    return ProseChapterName(book.world, ChapterSeed(book, n, 1));
}

std::string ChapterHeading(const DemoBook& book, int n) {
    return "第" + ChineseNumber(n) + "章 " + ChapterName(book, n);
}

std::vector<std::string> ChapterParagraphs(const DemoBook& book, int n) {
    if (serialUpdatePosted && n == book.chapterCount)
        return {kPlaceholderText};
    return ProseParagraphs(book.world, ChapterSeed(book, n, 2));
}

} // namespace veltrane::demo
