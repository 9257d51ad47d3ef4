/*
 * Generates chapter titles and paragraphs from the fixed template tables, filled with the cast and
 * scenery of one of four worlds. Each public call builds its own Generator from the seed and draws
 * from it in a fixed order, so the output depends only on world and seed. Any change to the
 * tables, their order or the order of draws changes every generated text. ProseParagraphs draws
 * the paragraph count, then lends the same generator to a SentencePicker, which chooses templates
 * while avoiding recently used ones and lets Fill draw a place and a thing for each. All text is
 * UTF-8 held in string_views of string literals, which live for the whole program.
 */
#include "prose.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace veltrane::demo {

namespace {

// The cast and scenery of one story world. Templates name them with {H} (the hero), {C} (the
// companion), {E} (the elder), {R} (the rival), {P} (a place) and {T} (a thing).
struct World {
    // The four names fill the fixed slots; places and things are drawn anew for each sentence, so
    // each list must stay non-empty for Below.
    std::string_view hero, companion, elder, rival;
    std::vector<std::string_view> places;
    std::vector<std::string_view> things;
    std::vector<std::string_view> scenery; // sentences that set the scene of this world
};

// A function-local static, built once on first use; every world has eight places, eight things and
// six scenery lines.
const std::array<World, 4>& Worlds() {
    static const std::array<World, 4> worlds = {{
        {"沈青川",
         "柳如烟",
         "玄机子",
         "萧寒",
         {"云岭", "青石镇", "落雁峰", "寒潭", "古道客栈", "藏经阁", "松风亭", "断崖"},
         {"长剑", "剑谱", "酒葫芦", "玉佩", "铜铃", "油灯", "竹笛", "斗笠"},
         {"山风从松林间穿过，吹得檐下的铜铃叮当作响。",
          "远处的山峰隐在云里，只露出一线青灰的轮廓。", "石阶上积着薄薄一层落叶，踩上去沙沙有声。",
          "月光落在寒潭上，碎成一片细细的银鳞。", "客栈里的炭火烧得正旺，酒香混着柴烟飘了满屋。",
          "夜雨打在瓦上，像有人在远处轻轻敲着木鱼。"}},
        {"林远",
         "苏晴",
         "陈默",
         "雷恩",
         {"远航号", "舰桥", "第七空港", "冰环星", "货舱", "观测站", "旧船坞", "补给站"},
         {"星图", "导航仪", "信号灯", "旧日志", "能量核心", "通讯器", "宇航服", "数据卡"},
         {"舷窗外的星河缓缓转动，像一条没有尽头的光带。",
          "舰桥上的指示灯一明一暗，映得每个人的脸都有些发蓝。",
          "冰环星的光环在远处闪着冷光，安静得让人忘了时间。",
          "引擎低沉的嗡鸣从脚下传来，整艘船都在微微颤动。",
          "走廊尽头的灯坏了一盏，忽明忽暗地闪个不停。", "补给站的广播一遍遍重复着起航的时刻。"}},
        {"阿禾",
         "小满",
         "陈阿婆",
         "周掌柜",
         {"青石巷", "老茶馆", "河埠头", "石桥", "菜园", "祠堂", "杂货铺", "晒谷场"},
         {"竹篮", "油纸伞", "旧相册", "瓷碗", "纸鸢", "藤椅", "木匣", "搪瓷缸"},
         {"巷子里飘着饭菜的香气，谁家的收音机在唱着老戏。",
          "河面上起了一层薄雾，早船的橹声由远而近。",
          "晒谷场上铺满了金黄的稻谷，麻雀在边上跳来跳去。",
          "老茶馆的门板一块块卸下来，新的一天又开始了。",
          "雨后的青石板亮晶晶的，倒映着屋檐和天空。", "傍晚的炊烟一缕一缕升起来，慢慢散在天边。"}},
        {"顾言",
         "许宁",
         "老周",
         "黑衣人",
         {"雾港", "码头", "灯塔", "旧仓库", "渡轮", "钟楼", "报馆", "小旅馆"},
         {"怀表", "旧信封", "钥匙", "手电筒", "船票", "照片", "笔记本", "雨衣"},
         {"雾气从海面上漫过来，码头上的路灯只剩下一团模糊的光晕。",
          "钟楼敲了十一下，声音在潮湿的空气里显得格外沉闷。",
          "远处传来渡轮的汽笛声，低低的，拖得很长。", "潮水拍打着木桩，一下一下，像是在数着什么。",
          "旧仓库的铁门锈迹斑斑，推开时发出刺耳的声响。",
          "雨水顺着报馆的玻璃窗流下来，把街景拉成了一道道斑驳的线条。"}},
    }};
    return worlds;
}

// Sentences that fit every world.
constexpr std::array<std::string_view, 32> kNarration = {
    "{H}站在{P}前，望着远处出神，许久没有说话。",
    "天色渐渐暗了下来，{P}里只剩下几盏昏黄的灯。",
    "{C}把{T}轻轻放在桌上，抬头看了{H}一眼。",
    "{E}说过的话又在{H}耳边响起，他不由得放慢了脚步。",
    "没有人注意到，{R}早已悄悄离开了{P}。",
    "{H}深吸了一口气，把心中的疑问暂时压了下去。",
    "{C}走在前面，脚步轻快，仿佛什么事都没有发生过。",
    "这一夜，{H}睡得很浅，天还没亮就醒了。",
    "{P}的一切看上去都和往常一样，可{H}总觉得哪里不太对劲。",
    "{E}捋了捋衣袖，慢悠悠地在{P}的门槛上坐了下来。",
    "{H}把{T}收进怀里，转身朝{P}的方向走去。",
    "{C}的笑声从{P}那边传过来，清清脆脆的。",
    "{R}的身影在人群中一闪而过，很快就不见了。",
    "{H}想起第一次来到{P}时的情景，嘴角不由得浮起一丝笑意。",
    "{E}沉吟片刻，终于点了点头。",
    "{C}犹豫了一下，还是把那件事告诉了{H}。",
    "两人沿着小路走了很久，谁也没有先开口。",
    "{H}低头看着手里的{T}，心里渐渐有了主意。",
    "{P}外忽然传来一阵脚步声，{H}和{C}对视一眼，都屏住了呼吸。",
    "等到声音远去，{H}才推开门，朝外面张望了一下。",
    "{E}早已料到会有今天，只是没想到来得这样快。",
    "{R}冷冷地看着{H}，目光里带着几分说不清的意味。",
    "这些年来，{H}一直把{T}带在身边，从来没有离开过。",
    "{C}从{P}回来时，手里多了一样东西，仔细一看，竟是{T}。",
    "{H}把事情的前前后后想了一遍，终于明白了其中的关节。",
    "这件事说来话长，{E}只拣要紧的讲了几句。",
    "{H}答应了{C}，明天一早就动身去{P}。",
    "风停了，{P}四周安静得只听得见自己的心跳。",
    "{R}的话虽然不中听，却也不是全无道理。",
    "{H}在{P}等了整整一个下午，{C}始终没有出现。",
    "{C}把{T}递给{H}，说这是{E}托她转交的。",
    "一切都收拾停当以后，{H}才发觉自己已经很累了。",
};

// A line of speech and who says it, e.g. "“明天一早就走。”{H}说。"
constexpr std::array<std::string_view, 16> kDialogue = {
    "“明天一早就走，”{H}说，“再等下去，只怕夜长梦多。”",
    "“你真的想好了？”{C}看着{H}，轻声问道。",
    "“有些事，知道得越少越好。”{E}摆了摆手。",
    "“{P}那边，我已经打听过了。”{C}压低了声音。",
    "“你总算来了。”{R}转过身来，脸上看不出喜怒。",
    "“这{T}是从哪里来的？”{H}忍不住问。",
    "“别担心，”{C}笑了笑，“我们不是一直都这样过来的吗？”",
    "“当年的事，并不像你听说的那样简单。”{E}叹了口气。",
    "“我不会让你一个人去{P}的。”{C}说得很坚决。",
    "“时候不早了，先歇下吧。”{E}站起身来。",
    "“你究竟想要什么？”{H}盯着{R}，一字一句地问。",
    "“等这件事了结了，我们就回{P}去。”{H}说。",
    "“你看，那边是不是有光？”{C}忽然指着远处。",
    "“记住，无论发生什么，都不要回头。”{E}叮嘱道。",
    "“原来是你。”{H}愣了一下，随即明白过来。",
    "“路还长着呢。”{C}把{T}往肩上一搭，先走了出去。",
};

constexpr std::array<std::string_view, 24> kTitleTails = {
    "初遇", "夜话", "风波", "旧约", "来客", "迷踪", "归来", "疑云", "余波", "暗涌", "重逢", "别离",
    "试探", "转机", "惊变", "长谈", "微光", "抉择", "往事", "前路", "约定", "秘密", "远行", "黎明",
};

// splitmix64: small, fast, and the same on every platform.
class Generator {
public:
    // Only unsigned 64-bit arithmetic is used, which wraps the same way everywhere, so one seed
    // gives one sequence on any platform.
    explicit Generator(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // state_ moves by a fixed step on each call; the shifts and multiplies below only mix that
        // value into the output and leave state_ alone.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1.
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

private:
    std::uint64_t state_;
};

void ReplaceAll(std::string& text, std::string_view slot, std::string_view value) {
    // The search resumes after the inserted value, so a value containing the slot text is not
    // replaced again in an endless loop.
    for (auto at = text.find(slot); at != std::string::npos;
         at = text.find(slot, at + value.size()))
        text.replace(at, slot.size(), value);
}

std::string Fill(std::string_view pattern, const World& world, Generator& random) {
    std::string text(pattern);
    ReplaceAll(text, "{H}", world.hero);
    ReplaceAll(text, "{C}", world.companion);
    ReplaceAll(text, "{E}", world.elder);
    ReplaceAll(text, "{R}", world.rival);
    // Both draws happen even when the template has no {P} or {T}, so each Fill consumes exactly
    // two numbers; every {P} in one sentence gets the same place.
    ReplaceAll(text, "{P}", world.places[random.Below(world.places.size())]);
    ReplaceAll(text, "{T}", world.things[random.Below(world.things.size())]);
    return text;
}

const World& WorldOf(int world) {
    const auto& worlds = Worlds();
    // A negative world takes its absolute value first: 5 and -5 both give world 1.
    return worlds[static_cast<std::size_t>(world < 0 ? -world : world) % worlds.size()];
}

// Picks sentences for one chapter, never one that was used in the last few picks, so that a
// paragraph does not say the same thing twice.
class SentencePicker {
public:
    SentencePicker(const World& world, Generator& random) : world_(world), random_(random) {}

    std::string Paragraph() {
        // On average one paragraph in four is a single line of dialogue.
        if (random_.Below(4) == 0)
            return Pick(kDialogue.size(), 100, [](std::size_t i) { return kDialogue[i]; });
        std::string text;
        // Two to four sentences: 2 plus a draw from 0 to 2.
        const std::size_t sentences = 2 + random_.Below(3);
        for (std::size_t i = 0; i < sentences; ++i) {
            // Each sentence has a one-in-five chance of being a scenery line instead of narration.
            if (random_.Below(5) == 0)
                text += Pick(world_.scenery.size(), 200,
                             [this](std::size_t k) { return world_.scenery[k]; });
            else
                text += Pick(kNarration.size(), 0, [](std::size_t k) { return kNarration[k]; });
        }
        return text;
    }

private:
    static constexpr std::size_t kMemory = 12;

    // The id base keeps the three tables apart in recent_: narration ids are 0..31, dialogue
    // 100..115 and scenery 200..205, so index 3 of one table is not taken for index 3 of another.
    template <typename Source>
    std::string Pick(std::size_t count, std::size_t idBase, Source source) {
        std::size_t index = random_.Below(count);
        // After eight redraws the last index is kept even if it is still recent; with six scenery
        // lines and a memory of twelve this can happen.
        for (int tries = 0; tries < 8 && Recent(idBase + index); ++tries)
            index = random_.Below(count);
        recent_.push_back(idBase + index);
        // recent_ holds at most kMemory ids, oldest dropped first, and it carries across
        // paragraphs because one picker serves a whole chapter.
        if (recent_.size() > kMemory)
            recent_.erase(recent_.begin());
        // The index is recorded before Fill makes its two draws, so in the shared generator the
        // picker's draws come first.
        return Fill(source(index), world_, random_);
    }

    bool Recent(std::size_t id) const {
        return std::find(recent_.begin(), recent_.end(), id) != recent_.end();
    }

    // Held by reference, so the world and generator must outlive the picker; ProseParagraphs keeps
    // both alive for the picker's whole life.
    const World& world_;
    Generator& random_;
    std::vector<std::size_t> recent_;
};

} // namespace

int WorldCount() {
    return static_cast<int>(Worlds().size());
}

std::string ProseChapterName(int world, std::uint64_t seed) {
    const World& w = WorldOf(world);
    Generator random(seed);
    // Sixteen heads in every world: a draw of 3 gives places[3], a draw of 10 gives things[2]; one
    // of the 24 tails is then appended.
    const std::size_t heads = w.places.size() + w.things.size();
    const std::size_t head = random.Below(heads);
    const std::string_view first =
        head < w.places.size() ? w.places[head] : w.things[head - w.places.size()];
    return std::string(first) + std::string(kTitleTails[random.Below(kTitleTails.size())]);
}

std::vector<std::string> ProseParagraphs(int world, std::uint64_t seed) {
    const World& w = WorldOf(world);
    Generator random(seed);
    std::vector<std::string> paragraphs;
    // Ten to sixteen paragraphs; this draw comes before any sentence draw, so it shifts everything
    // after it.
    const std::size_t count = 10 + random.Below(7);
    SentencePicker picker(w, random);
    for (std::size_t i = 0; i < count; ++i)
        paragraphs.push_back(picker.Paragraph());
    return paragraphs;
}

} // namespace veltrane::demo
