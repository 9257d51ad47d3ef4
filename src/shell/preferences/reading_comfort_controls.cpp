/*
 * Puts the reader's comfort choices and replacement rules to work in the window and stores them in
 * the comfort database in the data directory. Apply compares each part with the last choices
 * applied and redoes only what changed: the chapter view's style sheet, the window theme, or the
 * script. A new script rebuilds the converter, the display filters of the chapter list and search
 * results, and the reader's chapter shaping. ApplyRules rebuilds the shared ChapterRules and
 * installs the shaping again. The two dialogs report back through Apply and Keep, and through
 * KeepRules.
 */
#include "shell/preferences/reading_comfort_controls.h"

#include "reading/preferences/chapter_shaping.h"
#include "reading/reader.h"
#include "shell/book/chapter_browser.h"
#include "shell/book/reading_notice.h"
#include "shell/preferences/reading_style_dialog.h"
#include "shell/preferences/replacement_rules_dialog.h"
#include "shell/preferences/settings_panel.h"
#include "shell/preferences/window_theme.h"
#include "shell/reading_area.h"
#include "shell/search/search_panel.h"
#include "shell/widgets/report_list_view.h"
#include "store/comfort_file.h"
#include "text/codepage.h"
#include "text/script_conversion.h"

#include <QPushButton>

#include <utility>

namespace veltrane {

// The members are initialised in their declared order, so databasePath_ is set before the rules
// are loaded from it, and rules_ is filled before chapterRules_ is built from it.
ReadingComfortControls::ReadingComfortControls(Reader& reader, ReadingArea& area,
                                               MessageBoxes& messages,
                                               const std::string& dataDirectory, QObject* parent)
    : QObject(parent), reader_(reader), area_(area), messages_(messages),
      databasePath_(dataDirectory + "/" + kComfortDatabaseFile),
      rules_(LoadReplacementRules(databasePath_)),
      chapterRules_(std::make_shared<const ChapterRules>(rules_)),
      notice_(new ReadingNotice(area_.Browser())) {
    connect(&area_.Settings().ReadingStyleButton(), &QPushButton::clicked, this,
            [this] { (void)OpenDialog(); });
    connect(&area_.Settings().ReplacementRulesButton(), &QPushButton::clicked, this,
            [this] { (void)OpenRulesDialog(); });
    // appliedOnce_ is still false here, so this first Apply sets the style sheet, the theme and
    // the script whatever they are. It does not draw the chapter again.
    Apply(LoadReadingComfort(databasePath_));
    // A comfort.db of a newer reader, or another program's file of that name, is left alone: the
    // reader reads on with the defaults and says once why nothing will be kept.
    if (const Outcome usable = CheckComfortFile(databasePath_); !usable.Ok())
        notice_->Tell(Gb("无法使用 comfort.db：") + Utf8ToGb18030(usable.Detail()) +
                      Gb("；阅读样式、替换规则和阅读位置不会保存，文件未作改动。"));
}

ReadingComfortControls::~ReadingComfortControls() {
    // The installed shaping captures this and uses notice_, so it is taken off the reader before
    // this object goes away.
    reader_.SetChapterShaping({});
}

void ReadingComfortControls::Apply(const ReadingComfort& comfort) {
    // The choices that were in force are kept in before so each part can be compared. For example,
    // a new theme alone also changes style, so the style sheet and the theme are redone. The
    // script is equal, so the chapter is not drawn again.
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
        // On the first call no chapter has been shaped with an older script, so there is nothing
        // to draw again.
        if (!first)
            reader_.ShowCurrentChapterAgain();
    }
}

bool ReadingComfortControls::Keep(const ReadingComfort& comfort) {
    Apply(comfort);
    return SaveReadingComfort(databasePath_, comfort);
}

void ReadingComfortControls::ApplyScript(ScriptConversion script) {
    // With no script, the converter is dropped and both lists go back to showing text unchanged.
    if (script == ScriptConversion::None) {
        converter_.reset();
        area_.ChapterList().SetDisplayFilter({});
        area_.Search().Results().SetDisplayFilter({});
    } else {
        converter_ = std::make_shared<const ScriptConverter>(script);
        // The filter calls Shown, which reads converter_ when it runs. The lists therefore always
        // convert with whatever converter is current.
        const auto shown = [this](const QString& text) { return Shown(text); };
        area_.ChapterList().SetDisplayFilter(shown);
        area_.Search().Results().SetDisplayFilter(shown);
    }
    InstallChapterShaping();
}

// The shaping keeps its own share of the rules and the converter: a display running while they
// change finishes with those it started with.
void ReadingComfortControls::InstallChapterShaping() {
    // No rules and no script means the chapter is passed through unshaped, and any notice left
    // over from earlier rules is cleared.
    if (!converter_ && chapterRules_->Empty()) {
        reader_.SetChapterShaping({});
        notice_->Tell({});
        return;
    }
    // The shared_ptrs are copied into the lambda when it is installed. A later ApplyRules or
    // ApplyScript replaces the members without touching the pair this shaping holds.
    reader_.SetChapterShaping([this, rules = chapterRules_, converter = converter_](
                                  const ChapterText& chapter, const BookKey& book) {
        RulesApplied applied;
        ChapterText shaped = ShapeChapter(chapter, book, rules.get(), converter.get(), &applied);
        // The notice is refreshed for each shaped chapter, so it describes the rules as they
        // worked on the chapter just shown.
        notice_->Tell(RulesNotice(applied));
        return shaped;
    });
}

QString ReadingComfortControls::Shown(const QString& text) const {
    if (!converter_)
        return text;
    // The text goes through UTF-8: toStdString encodes it, and fromStdString decodes the converted
    // result.
    return QString::fromStdString(converter_->ConvertUtf8(text.toStdString()));
}

void ReadingComfortControls::ApplyRules(std::vector<ReplacementRule> rules) {
    rules_ = std::move(rules);
    // A new ChapterRules is built rather than changed in place, because shaping that is still
    // running keeps its own pointer to the old one.
    chapterRules_ = std::make_shared<const ChapterRules>(rules_);
    InstallChapterShaping();
    reader_.ShowCurrentChapterAgain();
}

bool ReadingComfortControls::KeepRules(std::vector<ReplacementRule> rules) {
    // An equal list returns true and writes nothing. Otherwise ApplyRules takes the moved list, so
    // rules_, not the argument, is saved.
    if (rules == rules_)
        return true;
    ApplyRules(std::move(rules));
    return SaveReplacementRules(databasePath_, rules_);
}

Text ReadingComfortControls::ShapeForExport(OfflineBook& book) const {
    // Local copies fix the rules and converter for the whole export, even if the members are
    // replaced meanwhile.
    const std::shared_ptr<const ChapterRules> rules = chapterRules_;
    const std::shared_ptr<const ScriptConverter> converter = converter_;
    if (!converter && rules->Empty())
        return {};
    return ShapeBook(book, rules.get(), converter.get()).notice;
}

ReadingStyleDialog& ReadingComfortControls::OpenDialog() {
    // Only one dialog is open at a time. WA_DeleteOnClose destroys it on closing and the QPointer
    // turns null, so the next open builds a new dialog that starts from applied_.
    if (!dialog_) {
        dialog_ = new ReadingStyleDialog(applied_, area_.window());
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        // Previews only apply. Cancel makes the dialog emit Previewed with its opening choices,
        // which puts the page back the same way.
        connect(dialog_, &ReadingStyleDialog::Previewed, this,
                [this](const ReadingComfort& comfort) { Apply(comfort); });
        // The result of Keep is not used here: a failed write leaves the choices applied for this
        // run.
        connect(dialog_, &QDialog::accepted, this, [this] { (void)Keep(dialog_->Chosen()); });
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    return *dialog_;
}

ReplacementRulesDialog& ReadingComfortControls::OpenRulesDialog() {
    if (!rulesDialog_) {
        const ReadingSession& session = reader_.Session();
        // The current site and book are handed to the dialog as a BookKey.
        rulesDialog_ = new ReplacementRulesDialog(
            rules_, {session.CurrentSiteName, session.CurrentBookName}, messages_, area_.window());
        rulesDialog_->setAttribute(Qt::WA_DeleteOnClose);
        connect(rulesDialog_, &ReplacementRulesDialog::Applied, this,
                [this](const std::vector<ReplacementRule>& rules) {
                    // ApplyRules has already put the rules to work before the save is tried, so on
                    // failure they still hold for this run.
                    if (!KeepRules(rules))
                        messages_.ShowMessage(Gb("无法把替换规则存入 ") +
                                                  Utf8ToGb18030(databasePath_) +
                                                  Gb("，规则只在本次运行中有效。"),
                                              Gb("错误信息"));
                });
    }
    rulesDialog_->show();
    rulesDialog_->raise();
    rulesDialog_->activateWindow();
    return *rulesDialog_;
}

} // namespace veltrane
