#pragma once
// "检查全部书库" in the site chooser's context menu: checks every site of sk.mdb in the
// background, as `veltrane-sites check --all` does (it is that program, run beside the reader),
// and shows the results in a table: site, verdict, step, time taken and when it was checked. The
// results are kept in site_health.db beside sk.mdb, so the table and the chooser's markers show
// them again after a restart, with their age. A failing site's chooser entry gets an icon and a
// tooltip; its text never changes, as the profile is looked up by that text.

#include "reading/health/site_health.h"
#include "reading/site/site_list.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QProcess;
class QTableWidget;
class QWidget;

namespace veltrane {

inline constexpr char kCheckAllSitesAction[] = "检查全部书库";

class SiteHealthPanel : public QObject {
    Q_OBJECT
public:
    // `sites` says which site each of the chooser's items stands for.
    SiteHealthPanel(QComboBox& chooser, const SiteList& sites, const std::string& dataDirectory,
                    QWidget* window);
    ~SiteHealthPanel() override;

    // The checking program: veltrane-sites beside the reader unless replaced.
    void SetCheckProgram(const QString& program) { program_ = program; }

    // Shows the table with the kept results and starts a check of every site, unless one runs.
    void CheckAllSites();
    [[nodiscard]] bool IsChecking() const { return process_ != nullptr; }

    [[nodiscard]] QMenu& ContextMenu() { return *menu_; }
    [[nodiscard]] QDialog& Dialog() { return *dialog_; }
    [[nodiscard]] QTableWidget& Table() { return *table_; }
    [[nodiscard]] QLabel& Status() { return *status_; }

signals:
    void CheckFinished();

private:
    void BuildDialog(QWidget* window);
    void OnCheckEnded(const QString& problem);
    void ShowKept();
    void FillTable(const std::vector<SiteHealth>& kept);
    void MarkChooser(const std::vector<SiteHealth>& kept);

    QComboBox& chooser_;
    const SiteList& sites_;
    std::string siteDatabase_;
    QString program_;
    QMenu* menu_ = nullptr;
    QDialog* dialog_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QProcess* process_ = nullptr;
    qint64 checkLeader_ = 0; // the running check's process id: its process group
};

} // namespace veltrane
