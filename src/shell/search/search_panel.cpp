/*
 * Builds the search results panel as a floating group box: a full-row, grid-ruled results list
 * with its columns, and the open and cancel buttons, each at the rectangle the window layout gives
 * it.
 */
#include "shell/search/search_panel.h"

#include "shell/panel_controls.h"
#include "shell/widgets/report_list_view.h"
#include "shell/window_layout.h"

namespace veltrane {

SearchPanel::SearchPanel(QWidget* parent) : QGroupBox(QStringLiteral("搜索结果"), parent) {
    setObjectName(QStringLiteral("分组框搜索"));
    MakeFloatingPanel(this);
    results_ = new ReportListView(QStringLiteral("超级列表框搜索结果"), true, this);
    results_->setGeometry(layout::kSearchResultsList);
    results_->AddColumns(kSearchResultsListColumns);
    open_ =
        MakeButton(this, QStringLiteral("按钮确定"), QStringLiteral("确定"), layout::kOpenButton);
    cancel_ =
        MakeButton(this, QStringLiteral("按钮取消"), QStringLiteral("取消"), layout::kCancelButton);
}

} // namespace veltrane
