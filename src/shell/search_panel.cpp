/*
 * Builds the search results panel as a floating group box: a full-row, grid-ruled list with a
 * 145-pixel book-name column and a 100-pixel author column, and the open and cancel buttons below
 * it, all at fixed coordinates.
 */
#include "shell/search_panel.h"

#include "shell/panel_controls.h"
#include "shell/report_list_view.h"
#include "text/codepage.h"

namespace veltrane {

SearchPanel::SearchPanel(QWidget* parent) : QGroupBox(QStringLiteral("搜索结果"), parent) {
    setObjectName(QStringLiteral("分组框搜索"));
    MakeFloatingPanel(this);
    results_ = new ReportListView(QStringLiteral("超级列表框搜索结果"), true, this);
    results_->setGeometry(8, 16, 248, 176);
    results_->AddColumn(Gb("书籍名称"), 145, Qt::AlignLeft);
    results_->AddColumn(Gb("作者"), 100, Qt::AlignLeft);
    open_ = MakeButton(this, QStringLiteral("按钮确定"), QStringLiteral("确定"), {40, 200, 72, 32});
    cancel_ =
        MakeButton(this, QStringLiteral("按钮取消"), QStringLiteral("取消"), {152, 200, 72, 32});
}

} // namespace veltrane
