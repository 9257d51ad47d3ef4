#pragma once
// The two choices of the settings panel, font size and background: held here as values, kept in
// db1.mdb's 设置 (one record with both), and shown in the panel's two boxes.

#include "reading/preferences/page_choices.h"

namespace veltrane {

class ReaderView;
class RecordSetStore;

class ReaderPreferences {
public:
    // readerStore is bound to db1.mdb.
    ReaderPreferences(ReaderView& view, RecordSetStore& readerStore)
        : view_(view), readerStore_(readerStore) {}

    // No record, or no readable db1.mdb, gives 0 for both: "大字体" and "默认白色". The boxes
    // show what is now held.
    void Load();
    // The reader's pick, kept at once.
    void ChooseFontSize(int choice);
    void ChooseBackground(int choice);
    [[nodiscard]] PageChoices Choices() const { return choices_; }

private:
    void Save();

    ReaderView& view_;
    RecordSetStore& readerStore_;
    PageChoices choices_;
};

} // namespace veltrane
