/*
 * Brings local files onto the shelf through a queue. File-dialog choices and drops append to
 * waiting_, and one preview dialog is open at a time; the next one starts when the current one is
 * cancelled or its import finishes. Each reading and each import runs on the global thread pool
 * through RunInBackground, which delivers the result back on this object's thread. reading_
 * numbers the readings so only the latest outcome reaches the preview, and an import raises it so
 * that a reading still running cannot overwrite the busy dialog. An event filter on the window
 * takes drops, and on the shelf list's viewport it opens the empty-shelf menu.
 */
#include "shell/localbook/local_book_import.h"

#include "reading/reader.h"
#include "shell/localbook/import_preview_dialog.h"
#include "shell/shelf/bookshelf_panel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPromise>
#include <QThreadPool>
#include <QTreeView>
#include <QUrl>

#include <memory>

namespace veltrane {
namespace {

QString U(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Runs `work` on the shared pool and hands its result to `done` on this object's thread. The
// worker holds only the promise: the watcher, and whatever `done` touches, stay on this thread.
template <typename Result>
void RunInBackground(QObject* owner, std::function<Result()> work,
                     std::function<void(const Result&)> done) {
    // Shared ownership keeps the promise alive inside the pool task after this function returns.
    auto promise = std::make_shared<QPromise<Result>>();
    auto* watcher = new QFutureWatcher<Result>(owner);
    // The watcher is a child of owner and owner is the connection's context, so done runs on
    // owner's thread and never after owner is destroyed.
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, owner, [watcher, done] {
        // A finished future without a result is skipped, so done is called only with a real
        // result.
        if (watcher->future().resultCount() > 0)
            done(watcher->future().result());
        watcher->deleteLater();
    });
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        // Start, add the single result, finish: finishing is what lets the watcher's finished
        // signal fire.
        promise->start();
        promise->addResult(work());
        promise->finish();
    });
}

// Keeps only URLs that name local files, so a drop of web links alone gives an empty list.
QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (data)
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

LocalBookImport::LocalBookImport(QWidget& window, BookshelfPanel& shelf, Reader& reader,
                                 std::string dataDirectory)
    : QObject(&window), window_(window), shelf_(shelf), reader_(reader),
      dataDirectory_(std::move(dataDirectory)) {
    action_ = new QAction(QStringLiteral("导入本地书…"), this);
    action_->setObjectName(QStringLiteral("菜单导入本地书"));
    shelf_.ContextMenu().addSeparator();
    shelf_.ContextMenu().addAction(action_);
    // The shelf's own menu opens on a book only; an empty shelf still imports.
    emptyShelfMenu_ = new QMenu(&shelf_);
    emptyShelfMenu_->setObjectName(QStringLiteral("菜单空书架"));
    emptyShelfMenu_->addAction(action_);
    // The list is found by object name; without a match, right-clicks on empty space are not
    // caught.
    if (auto* list = shelf_.findChild<QTreeView*>(QStringLiteral("超级列表框书架")))
        list->viewport()->installEventFilter(this);
    connect(action_, &QAction::triggered, this, &LocalBookImport::ChooseFiles);
    // The default chooser opens a non-modal file dialog that deletes itself on close and passes
    // every selected existing file to `chosen`.
    chooseFiles_ = [this](std::function<void(const QStringList&)> chosen) {
        auto* dialog = new QFileDialog(&window_, QStringLiteral("导入本地书"), QString(),
                                       QStringLiteral("本地书 (*.txt *.epub);;所有文件 (*)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        connect(dialog, &QFileDialog::filesSelected, this, std::move(chosen));
        dialog->open();
    };
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
}

bool LocalBookImport::eventFilter(QObject* watched, QEvent* event) {
    // Accepting the drag only when local files come with it is what lets a Drop arrive; returning
    // false still lets the window see the event.
    if (watched == &window_ && event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (!LocalFiles(enter->mimeData()).isEmpty())
            enter->acceptProposedAction();
        return false;
    }
    if (watched == &window_ && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFiles(drop->mimeData());
        // A drop without local files is left to the window.
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        ImportFiles(files);
        return true;
    }
    // Any other watched object is the list's viewport, the only other object this filter is
    // installed on.
    if (watched != &window_ && event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        auto* viewport = static_cast<QWidget*>(watched);
        auto* list = qobject_cast<QTreeView*>(viewport->parentWidget());
        // A right-click on a book goes on to the shelf's own menu; only empty space, where there
        // is no valid index, shows the menu holding just the import action.
        if (list && !list->indexAt(request->pos()).isValid()) {
            emptyShelfMenu_->popup(viewport->mapToGlobal(request->pos()));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

ImportPreviewDialog* LocalBookImport::Preview() const {
    return preview_.data();
}

void LocalBookImport::ChooseFiles() {
    chooseFiles_([this](const QStringList& files) { ImportFiles(files); });
}

void LocalBookImport::ImportFiles(const QStringList& files) {
    // Files join the queue. A preview already open reaches them when it ends, so a second drop
    // never opens a second dialog.
    for (const QString& file : files)
        waiting_.push_back(file);
    if (!preview_)
        PreviewNext();
}

void LocalBookImport::PreviewNext() {
    if (waiting_.empty())
        return;
    current_ = waiting_.front();
    waiting_.pop_front();
    const localbook::ReadOptions options =
        localbook::OptionsForFile(dataDirectory_, QFile::encodeName(current_).toStdString(), {});
    preview_ = new ImportPreviewDialog(current_, options, &window_);
    preview_->setAttribute(Qt::WA_DeleteOnClose);
    connect(preview_, &ImportPreviewDialog::ReadAgainAsked, this, &LocalBookImport::Read);
    connect(preview_, &ImportPreviewDialog::ImportAsked, this, &LocalBookImport::Import);
    // Cancelling moves the queue on. Finish disconnects this before it closes the dialog itself,
    // so its own PreviewNext call is the only one.
    connect(preview_, &QDialog::rejected, this, &LocalBookImport::PreviewNext);
    preview_->open();
    Read(options);
}

void LocalBookImport::Read(const localbook::ReadOptions& options) {
    if (!preview_)
        return;
    preview_->ShowBusy(QStringLiteral("正在读取…"));
    // Each reading takes a new number, and its outcome is shown only if no later reading or import
    // has been asked for since. For example, two quick rereadings get 1 and 2, and outcome 1 is
    // dropped when it arrives.
    const unsigned reading = ++reading_;
    // The worker gets a copy of the path, never current_, which changes when the queue moves on.
    const std::string file = QFile::encodeName(current_).toStdString();
    RunInBackground<localbook::ReadOutcome>(
        this, [file, options] { return localbook::ReadLocalFile(file, options); },
        [this, reading](const localbook::ReadOutcome& outcome) {
            if (preview_ && reading == reading_)
                preview_->ShowRead(outcome);
        });
}

void LocalBookImport::Import(const localbook::ReadOptions& options) {
    if (!preview_)
        return;
    preview_->ShowBusy(QStringLiteral("正在导入…"));
    // Raising the count drops any reading still running, so its outcome cannot replace the
    // importing state.
    ++reading_;
    const std::string file = QFile::encodeName(current_).toStdString();
    const std::string dir = dataDirectory_;
    // The dialog of this import: closed meanwhile, the queue has moved on without it.
    const QPointer<ImportPreviewDialog> dialog = preview_;
    RunInBackground<localbook::ImportOutcome>(
        this, [dir, file, options] { return localbook::ImportLocalFile(dir, file, options); },
        [this, dialog](const localbook::ImportOutcome& outcome) { Finish(outcome, dialog); });
}

// The dialog closes with the import, the shelf lists the book, and a box that waits for no one
// says how it went.
void LocalBookImport::Finish(const localbook::ImportOutcome& outcome,
                             const QPointer<ImportPreviewDialog>& dialog) {
    // A dialog closed meanwhile has already moved the queue on, so neither the close nor
    // PreviewNext is repeated for it.
    const bool stillOpen = !dialog.isNull();
    if (stillOpen) {
        disconnect(dialog, &QDialog::rejected, this, &LocalBookImport::PreviewNext);
        dialog->close();
    }
    // The shelf is listed again even when the import failed.
    reader_.RefreshBookshelf();
    const QString text =
        outcome.error.empty()
            ? QStringLiteral("已导入《%1》，共 %2 章。")
                  .arg(U(outcome.book))
                  .arg(outcome.titles.size())
            : QStringLiteral("无法导入 %1：%2").arg(U(outcome.file), U(outcome.error));
    // The box is non-modal and deletes itself, so the next preview opens without waiting on it.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("导入本地书"), text,
                                QMessageBox::Ok, &window_);
    box->setObjectName(QStringLiteral("导入结果"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit Imported(outcome);
    if (stillOpen)
        PreviewNext();
}

} // namespace veltrane
