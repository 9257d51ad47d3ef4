/*
 * Adds the check-all action to the site chooser's context menu. The action runs the veltrane-sites
 * program from beside the executable, in its own process group, to check every site in the site
 * database; only one run goes at a time. When the run ends, the panel reloads the kept results,
 * fills the dialog's table and marks failed sites in the chooser with a warning icon and a summary
 * tooltip. ShowKept also runs at construction and whenever the dialog is opened, so stored results
 * show before any new check.
 */
#include "shell/health/site_health_panel.h"

#include "reading/health/process_group.h"
#include "reading/health/site_health_log.h"
#include "store/database_files.h"
#include "text/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <ctime>
#include <map>
#include <utility>

namespace veltrane {
namespace {

constexpr char kSitesProgram[] = "veltrane-sites";
const QStringList kColumns = {"书库", "结果", "步骤", "用时", "检查时间", "依据"};

QString Q(const Text& text) {
    return TextToQString(text);
}

// Verdict, then for a failure " (step): evidence", then " - " and the check's age.
QString Summary(const SiteHealth& health, std::int64_t now) {
    QString summary = Q(SiteHealthVerdict(health));
    if (health.state == SiteHealthState::Failed)
        summary += " (" + QString::fromStdString(health.failure.step) +
                   "): " + QString::fromStdString(health.failure.evidence);
    return summary + " - " + Q(SiteHealthAge(health.checkedAt, now));
}

} // namespace

SiteHealthPanel::SiteHealthPanel(QComboBox& chooser, const SiteList& sites,
                                 const std::string& dataDirectory, QWidget* window)
    : QObject(window), chooser_(chooser), sites_(sites),
      siteDatabase_(dataDirectory + "/" + kSiteDatabaseFile),
      program_(QDir(QApplication::applicationDirPath()).filePath(kSitesProgram)) {
    menu_ = new QMenu(&chooser_);
    menu_->addAction(QString::fromUtf8(kCheckAllSitesAction), this,
                     &SiteHealthPanel::CheckAllSites);
    chooser_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&chooser_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(chooser_.mapToGlobal(at)); });
    BuildDialog(window);
    ShowKept();
}

SiteHealthPanel::~SiteHealthPanel() {
    // Disconnecting first keeps finished from reaching a panel that is being destroyed. Ending the
    // group stops the per-site checks, and the wait lasts up to one second.
    if (process_) {
        process_->disconnect(this);
        EndProcessGroup(checkLeader_);
        process_->waitForFinished(1000);
    }
}

void SiteHealthPanel::BuildDialog(QWidget* window) {
    dialog_ = new QDialog(window);
    dialog_->setObjectName(QStringLiteral("书库检查"));
    dialog_->setWindowTitle(QString::fromUtf8(kCheckAllSitesAction));
    dialog_->resize(720, 360);
    status_ = new QLabel(dialog_);
    // One table column for each header in kColumns.
    table_ = new QTableWidget(0, static_cast<int>(kColumns.size()), dialog_);
    table_->setHorizontalHeaderLabels(kColumns);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(dialog_);
    layout->addWidget(status_);
    layout->addWidget(table_);
}

void SiteHealthPanel::CheckAllSites() {
    ShowKept();
    dialog_->show();
    dialog_->raise();
    // A check already running is left alone; the dialog shows the kept results until it ends.
    if (process_)
        return;
    status_->setText(QStringLiteral("检查中…"));
    process_ = new QProcess(this);
    process_->setProgram(program_);
    process_->setArguments({"check", "--all", "--db=" + QString::fromStdString(siteDatabase_)});
    // The tool starts a check process per site: stopping it ends them all.
    StartInOwnProcessGroup(*process_);
    // The leader's process id is kept once it starts, because EndProcessGroup works from it.
    connect(process_, &QProcess::started, this, [this] { checkLeader_ = process_->processId(); });
    connect(process_, &QProcess::finished, this, [this] { OnCheckEnded({}); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Qt sends no finished signal when a start fails, so only this case ends the run here; a
        // crash does emit finished, which handles it.
        if (error == QProcess::FailedToStart)
            OnCheckEnded(process_->errorString());
    });
    process_->start();
}

void SiteHealthPanel::OnCheckEnded(const QString& problem) {
    // The tool has kept its results in site_health.db; an exit code of 1 only says a site failed.
    const bool broken = !problem.isEmpty() || process_->exitStatus() != QProcess::NormalExit ||
                        process_->exitCode() > 1;
    const QString said =
        problem.isEmpty() ? QString::fromUtf8(process_->readAllStandardError()).trimmed() : problem;
    // The group is ended with the leader, and the leader is reset to 0 at the same time.
    EndProcessGroup(std::exchange(checkLeader_, 0));
    // deleteLater, because this runs inside one of the process's own signals.
    process_->deleteLater();
    process_ = nullptr;
    ShowKept();
    status_->setText(broken ? QStringLiteral("检查未完成: ") + said : QStringLiteral("检查完成"));
    emit CheckFinished();
}

void SiteHealthPanel::ShowKept() {
    const std::vector<SiteHealth> kept = LoadKeptSiteHealth(siteDatabase_);
    FillTable(kept);
    MarkChooser(kept);
}

void SiteHealthPanel::FillTable(const std::vector<SiteHealth>& kept) {
    const std::int64_t now = std::time(nullptr);
    // setRowCount drops rows beyond the count and adds empty ones, so a shorter result list leaves
    // no stale rows.
    table_->setRowCount(static_cast<int>(kept.size()));
    for (int row = 0; row < static_cast<int>(kept.size()); ++row) {
        const SiteHealth& health = kept[static_cast<std::size_t>(row)];
        const bool failed = health.state == SiteHealthState::Failed;
        const bool checked = health.state != SiteHealthState::NotChecked;
        const QStringList cells = {
            Q(health.siteName),
            Q(SiteHealthVerdict(health)),
            failed ? QString::fromStdString(health.failure.step) : QString(),
            checked ? QString::number(health.elapsed.count()) + " ms" : QString(),
            Q(SiteHealthAge(health.checkedAt, now)),
            failed ? QString::fromStdString(health.failure.evidence) : QString()};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // On a failed row every cell's tooltip shows the evidence; otherwise each cell shows
            // its own text.
            item->setToolTip(cells[5].isEmpty() ? cells[column] : cells[5]);
            table_->setItem(row, column, item);
        }
    }
}

void SiteHealthPanel::MarkChooser(const std::vector<SiteHealth>& kept) {
    // Keyed by site name: if a name repeats, the last result wins.
    std::map<QString, const SiteHealth*> bySite;
    for (const SiteHealth& health : kept)
        bySite[Q(health.siteName)] = &health;
    const std::int64_t now = std::time(nullptr);
    const QIcon warning = chooser_.style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // Each item is matched by the site it stands for, which the reader's site list says.
    for (int i = 0; i < sites_.SiteCount() && i < chooser_.count(); ++i) {
        const auto found = bySite.find(Q(sites_.SiteName(i)));
        const bool failed =
            found != bySite.end() && found->second->state == SiteHealthState::Failed;
        // Clearing the icon and the tooltip unmarks sites that are no longer failed.
        chooser_.setItemIcon(i, failed ? warning : QIcon());
        chooser_.setItemData(i, failed ? Summary(*found->second, now) : QVariant(),
                             Qt::ToolTipRole);
    }
}

} // namespace veltrane
