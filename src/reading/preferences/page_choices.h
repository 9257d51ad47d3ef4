#pragma once
// The two choices of the settings panel as the reader holds them: the item chosen in each of the
// lists of kFontSizeItems and kBackgroundItems, or -1 for none. db1.mdb's 设置 keeps them as these
// numbers, and the chapter page is made from them; the panel's boxes only show them.

namespace veltrane {

struct PageChoices {
    int fontSize = -1;
    int background = -1;
    bool operator==(const PageChoices&) const = default;
};

// A stored number as a choice among `items`: past the end is the last item and a negative
// number is none, as the boxes have always taken it.
[[nodiscard]] int ChoiceAmong(long long stored, int items);

} // namespace veltrane
