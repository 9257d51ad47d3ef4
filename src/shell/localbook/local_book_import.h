#pragma once
// Local books in the window: "导入本地书…" in the shelf's context menu (on a book, and on the
// shelf's empty space) and files dropped onto the window. Each file is read on a worker thread
// and previewed (import_preview_dialog.h); the import itself runs on a worker thread too, and
// the shelf is listed again when it ends. The window's thread only starts work and takes its
// results, through QFutureWatcher's queued signals: no worker touches a widget.

#include "localbook/local_file.h"
#include "localbook/local_import.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace veltrane {

class BookshelfPanel;
class ImportPreviewDialog;
class Reader;

class LocalBookImport : public QObject {
    Q_OBJECT
public:
    // `window` takes the drops and parents the dialogs; the shelf gives its menu and list.
    LocalBookImport(QWidget& window, BookshelfPanel& shelf, Reader& reader,
                    std::string dataDirectory);

    // Previews the files one after another, as a choice in the file dialog or a drop gives them.
    void ImportFiles(const QStringList& files);
    [[nodiscard]] QAction& Action() { return *action_; }
    // The dialog of the file previewed now; null when none is.
    [[nodiscard]] ImportPreviewDialog* Preview() const;

    // Asks which files to import; a file dialog unless replaced (tests answer it themselves).
    using FilesChooser = std::function<void(std::function<void(const QStringList&)> chosen)>;
    void SetFilesChooser(FilesChooser chooser) { chooseFiles_ = std::move(chooser); }

signals:
    // One file's import ended: its outcome, as the tool prints it.
    void Imported(const localbook::ImportOutcome& outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseFiles();
    void PreviewNext();
    void Read(const localbook::ReadOptions& options);
    void Import(const localbook::ReadOptions& options);
    void Finish(const localbook::ImportOutcome& outcome,
                const QPointer<ImportPreviewDialog>& dialog);

    QWidget& window_;
    BookshelfPanel& shelf_;
    Reader& reader_;
    std::string dataDirectory_;
    QAction* action_ = nullptr;
    QMenu* emptyShelfMenu_ = nullptr;
    FilesChooser chooseFiles_;
    std::deque<QString> waiting_;
    QString current_;
    QPointer<ImportPreviewDialog> preview_;
    unsigned reading_ = 0; // the latest reading asked for; older ones are dropped
};

} // namespace veltrane
