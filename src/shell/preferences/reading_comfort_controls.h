#pragma once
// Puts the reader's comfort choices to work in the window: the style sheet on the chapter view,
// the theme on the whole window, the replacement rules and then the script on the chapter (and
// on exports), the script on the chapter list and the search results. It opens the dialogs
// "阅读样式…" (previewing its changes live) and "替换规则…" from the settings panel, and keeps
// the choices in comfort.db.

#include "reading/preferences/reading_comfort.h"
#include "reading/preferences/replacement_rules.h"
#include "reading/site/chapter_cut.h"
#include "store/offline_book.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

class MessageBoxes;
class ReadingArea;
class ReadingNotice;
class Reader;
class ReadingStyleDialog;
class ReplacementRulesDialog;
class ScriptConverter;

class ReadingComfortControls : public QObject {
    Q_OBJECT
public:
    // Loads the stored choices and rules and applies them at once.
    ReadingComfortControls(Reader& reader, ReadingArea& area, MessageBoxes& messages,
                           const std::string& dataDirectory, QObject* parent = nullptr);
    ~ReadingComfortControls() override;

    [[nodiscard]] const ReadingComfort& Comfort() const { return applied_; }
    // Applies the choices everywhere at once; the chapter shown is drawn again when the script
    // changed. Nothing is stored.
    void Apply(const ReadingComfort& comfort);
    // Applies and stores; false when comfort.db could not be written.
    [[nodiscard]] bool Keep(const ReadingComfort& comfort);
    // Opens the dialog (or brings the open one forward); it is not modal to the page.
    ReadingStyleDialog& OpenDialog();
    // The text as the chosen script shows it.
    [[nodiscard]] QString Shown(const QString& text) const;

    [[nodiscard]] const std::vector<ReplacementRule>& Rules() const { return rules_; }
    // Puts the rules to work and draws the chapter shown again with them. Nothing is stored.
    void ApplyRules(std::vector<ReplacementRule> rules);
    // Applies and stores them; false when comfort.db could not be written. A list equal to the
    // one in force writes nothing, so comfort.db is made only by a change.
    [[nodiscard]] bool KeepRules(std::vector<ReplacementRule> rules);
    ReplacementRulesDialog& OpenRulesDialog();
    // A downloaded book as an export gives it: every chapter through the rules and the script.
    // What to tell the reader about rules left out of chapters; empty when there is nothing.
    [[nodiscard]] Text ShapeForExport(OfflineBook& book) const;
    [[nodiscard]] ReadingNotice& Notice() { return *notice_; }

private:
    void ApplyScript(ScriptConversion script);
    // The chapter's way to the page: rules, then the script; none when neither is chosen.
    void InstallChapterShaping();

    Reader& reader_;
    ReadingArea& area_;
    MessageBoxes& messages_;
    std::string databasePath_;
    ReadingComfort applied_;
    bool appliedOnce_ = false;
    std::shared_ptr<const ScriptConverter> converter_;
    std::vector<ReplacementRule> rules_;
    std::shared_ptr<const ChapterRules> chapterRules_;
    ReadingNotice* notice_;
    QPointer<ReadingStyleDialog> dialog_;
    QPointer<ReplacementRulesDialog> rulesDialog_;
};

} // namespace veltrane
