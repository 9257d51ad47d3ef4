#include "reading/reader.h"

#include "reading/reader_view.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <algorithm>
#include <limits>

namespace veltrane {
namespace {

const Text& SettingsTable() {
    static const Text table = Gb("设置");
    return table;
}

// A stored value far outside the items still selects something sensible: the combo box takes
// the last item for anything past its end and no item for a negative one.
int AsSelection(long long stored) {
    return static_cast<int>(std::clamp<long long>(stored, -1, std::numeric_limits<int>::max()));
}

} // namespace

// No record, or no readable db1.mdb, gives 0 for both: "大字体" and "默认白色".
void Reader::LoadReaderSettings() {
    readerStore_.Open(SettingsTable(), 2);
    view_.FontSize().SelectItem(AsSelection(readerStore_.ReadInteger(0)));
    view_.Background().SelectItem(AsSelection(readerStore_.ReadInteger(1)));
}

// The table keeps exactly one record holding both current choices, whichever box changed.
void Reader::SaveReaderSettings() {
    readerStore_.Open(SettingsTable(), 2);
    readerStore_.Delete(3);
    readerStore_.AddRecord();
    readerStore_.WriteInteger(0, view_.FontSize().SelectedItem());
    readerStore_.WriteInteger(1, view_.Background().SelectedItem());
    readerStore_.Update();
    ShowCurrentChapterAgain();
}

// The chapter shown is drawn again, not the row that is merely selected.
void Reader::ShowCurrentChapterAgain() {
    if (view_.ChapterList().SelectedRow() != -1)
        ShowChapter(session_.CurrentChapterIndex);
}

} // namespace veltrane
