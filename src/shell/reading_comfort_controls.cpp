/*
 * Ties the reading comfort settings to the reader and the reading area. On construction it loads
 * the stored comfort and applies it, and the settings panel's reading-style button opens a shared
 * dialog. Apply compares each part with what was applied before and redoes only what changed: the
 * page style sheet, the window theme, and the script conversion that shapes chapter text and the
 * list displays. A preview applies without saving, while accepting the dialog applies and saves
 * through Keep.
 */
#include "shell/reading_comfort_controls.h"

#include "reading/reader.h"
#include "shell/chapter_browser.h"
#include "shell/reading_area.h"
#include "shell/reading_style_dialog.h"
#include "shell/report_list_view.h"
#include "shell/search_panel.h"
#include "shell/settings_panel.h"
#include "shell/window_theme.h"
#include "text/script_conversion.h"

#include <QPushButton>

namespace veltrane {

ReadingComfortControls::ReadingComfortControls(Reader& reader, ReadingArea& area,
                                               const std::string& dataDirectory, QObject* parent)
    : QObject(parent), reader_(reader), area_(area),
      databasePath_(dataDirectory + "/" + kComfortDatabaseFile) {
    connect(&area_.Settings().ReadingStyleButton(), &QPushButton::clicked, this,
            [this] { (void)OpenDialog(); });
    // This first Apply finds appliedOnce_ false and so applies every part.
    Apply(LoadReadingComfort(databasePath_));
}

ReadingComfortControls::~ReadingComfortControls() {
    reader_.SetChapterShaping({});
}

void ReadingComfortControls::Apply(const ReadingComfort& comfort) {
    // The first call applies every part without comparing it against the initial applied_.
    const bool first = !appliedOnce_;
    const ReadingComfort before = applied_;
    applied_ = comfort;
    appliedOnce_ = true;
    if (first || comfort.style != before.style)
        area_.Browser().SetUserStyleSheet(QString::fromStdString(ReadingStyleSheet(comfort.style)));
    // The palette the program started with is what every theme but night gives.
    if (first || comfort.style.theme != before.style.theme)
        ApplyWindowTheme(comfort.style.theme);
    if (first || comfort.script != before.script) {
        ApplyScript(comfort.script);
        if (!first)
            reader_.ShowCurrentChapterAgain();
    }
}

bool ReadingComfortControls::Keep(const ReadingComfort& comfort) {
    Apply(comfort);
    // Applies even when saving fails; the result tells only whether the database write succeeded.
    return SaveReadingComfort(databasePath_, comfort);
}

void ReadingComfortControls::ApplyScript(ScriptConversion script) {
    if (script == ScriptConversion::None) {
        converter_.reset();
        reader_.SetChapterShaping({});
        // The filters are cleared together with the shaping, so the page and the lists stay in the
        // same script.
        area_.ChapterList().SetDisplayFilter({});
        area_.Search().Results().SetDisplayFilter({});
        return;
    }
    converter_ = std::make_shared<const ScriptConverter>(script);
    // The shaping keeps its own share of the converter: a display running while the script
    // changes finishes with the one it started with.
    reader_.SetChapterShaping([converter = converter_](const ChapterText& chapter) {
        return ChapterText{converter->Convert(chapter.title), converter->Convert(chapter.body)};
    });
    // Captures this, not the converter: the lists call Shown, which reads converter_ each time it
    // is shown, so they follow a later script change without new filters.
    const auto shown = [this](const QString& text) { return Shown(text); };
    area_.ChapterList().SetDisplayFilter(shown);
    area_.Search().Results().SetDisplayFilter(shown);
}

QString ReadingComfortControls::Shown(const QString& text) const {
    if (!converter_)
        return text;
    // Goes through a UTF-8 std::string to use ConvertUtf8.
    return QString::fromStdString(converter_->ConvertUtf8(text.toStdString()));
}

ReadingStyleDialog& ReadingComfortControls::OpenDialog() {
    // A dialog that is already open is reused and brought forward rather than a second one being
    // built.
    if (!dialog_) {
        dialog_ = new ReadingStyleDialog(applied_, area_.window());
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog_, &ReadingStyleDialog::Previewed, this,
                [this](const ReadingComfort& comfort) { Apply(comfort); });
        // Accepting keeps the dialog's chosen comfort; the save result is dropped here.
        connect(dialog_, &QDialog::accepted, this, [this] { (void)Keep(dialog_->Chosen()); });
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    return *dialog_;
}

} // namespace veltrane
