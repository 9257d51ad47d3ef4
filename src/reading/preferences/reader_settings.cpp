#include "reading/reader.h"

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
    if (stored < 0 || items <= 0)
        return -1;
    return static_cast<int>(std::min<long long>(stored, items - 1));
}

// No record, or no readable db1.mdb, gives 0 for both: "大字体" and "默认白色". The boxes show
// what the reader now holds.
void Reader::LoadReaderSettings() {
    readerStore_.OpenTable(SettingsTable());
    pageChoices_.fontSize =
        ChoiceAmong(readerStore_.ReadInteger(0), static_cast<int>(kFontSizeItems.size()));
    pageChoices_.background =
        ChoiceAmong(readerStore_.ReadInteger(1), static_cast<int>(kBackgroundItems.size()));
    view_.FontSize().SelectItem(pageChoices_.fontSize);
    view_.Background().SelectItem(pageChoices_.background);
}

void Reader::ChooseFontSize(int choice) {
    pageChoices_.fontSize = ChoiceAmong(choice, static_cast<int>(kFontSizeItems.size()));
    SaveReaderSettings();
}

void Reader::ChooseBackground(int choice) {
    pageChoices_.background = ChoiceAmong(choice, static_cast<int>(kBackgroundItems.size()));
    SaveReaderSettings();
}

// The table keeps exactly one record holding both current choices, whichever box changed.
void Reader::SaveReaderSettings() {
    readerStore_.OpenTable(SettingsTable());
    readerStore_.DeleteEveryRow();
    readerStore_.AddRecord();
    readerStore_.WriteInteger(0, pageChoices_.fontSize);
    readerStore_.WriteInteger(1, pageChoices_.background);
    readerStore_.Update();
    ShowCurrentChapterAgain();
}

// The chapter shown is drawn again, not the row that is merely selected.
void Reader::ShowCurrentChapterAgain() {
    if (view_.ChapterList().SelectedRow() != -1)
        ShowChapter(session_.CurrentChapterIndex);
}

} // namespace veltrane
