#pragma once
// Puts the reader's comfort choices to work in the window: the style sheet on the chapter view,
// the theme on the whole window, the script on the chapter, the chapter list and the search
// results. It opens the dialog "阅读样式…" from the settings panel, previews its changes live
// and keeps the choices in comfort.db.

#include "reading/reading_comfort.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

namespace veltrane {

class ReadingArea;
class Reader;
class ReadingStyleDialog;
class ScriptConverter;

class ReadingComfortControls : public QObject {
    Q_OBJECT
public:
    // Loads the stored choices and applies them at once.
    ReadingComfortControls(Reader& reader, ReadingArea& area, const std::string& dataDirectory,
                           QObject* parent = nullptr);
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

private:
    void ApplyScript(ScriptConversion script);

    Reader& reader_;
    ReadingArea& area_;
    std::string databasePath_;
    ReadingComfort applied_;
    bool appliedOnce_ = false;
    std::shared_ptr<const ScriptConverter> converter_;
    QPointer<ReadingStyleDialog> dialog_;
};

} // namespace veltrane
