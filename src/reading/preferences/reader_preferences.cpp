/*
 * Keeps the font size and background choices in memory, loads them from the first two integer
 * fields of db1.mdb's settings table, and writes both back after every change. Each choice passes
 * through ChoiceAmong, so a held value is always an item index or -1.
 */
#include "reading/preferences/reader_preferences.h"

#include "reading/control_lists.h"
#include "reading/reader_view.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <algorithm>

namespace veltrane {
namespace {

const Text& SettingsTable() {
    static const Text table = Gb("设置");
    return table;
}

} // namespace

int ChoiceAmong(long long stored, int items) {
    // Example with three items: 7 becomes 2 and -4 becomes -1; a list with no items always gives
    // -1.
    if (stored < 0 || items <= 0)
        return -1;
    return static_cast<int>(std::min<long long>(stored, items - 1));
}

void ReaderPreferences::Load() {
    readerStore_.OpenTable(SettingsTable());
    choices_.fontSize =
        ChoiceAmong(readerStore_.ReadInteger(0), static_cast<int>(kFontSizeItems.size()));
    choices_.background =
        ChoiceAmong(readerStore_.ReadInteger(1), static_cast<int>(kBackgroundItems.size()));
    view_.FontSize().SelectItem(choices_.fontSize);
    view_.Background().SelectItem(choices_.background);
}

void ReaderPreferences::ChooseFontSize(int choice) {
    choices_.fontSize = ChoiceAmong(choice, static_cast<int>(kFontSizeItems.size()));
    Save();
}

void ReaderPreferences::ChooseBackground(int choice) {
    choices_.background = ChoiceAmong(choice, static_cast<int>(kBackgroundItems.size()));
    Save();
}

// The table keeps exactly one record holding both current choices, whichever box changed.
void ReaderPreferences::Save() {
    readerStore_.OpenTable(SettingsTable());
    // Clearing first means the pair written here is the only record left for Load to read.
    readerStore_.DeleteEveryRow();
    readerStore_.AddRecord();
    readerStore_.WriteInteger(0, choices_.fontSize);
    readerStore_.WriteInteger(1, choices_.background);
    readerStore_.Update();
}

} // namespace veltrane
