#pragma once
// The window's colours for a reading theme. The night theme darkens the whole program through
// the application's palette (toolbar, lists, panels, dialogs, message boxes, scroll bars), not
// only the page; every other theme gives the palette the program started with.

#include "reading/preferences/reading_style.h"

#include <QPalette>

namespace veltrane {

[[nodiscard]] QPalette NightPalette();
void ApplyWindowTheme(ReadingTheme theme);

} // namespace veltrane
