#pragma once
// The search results panel 分组框搜索: the books found, and the buttons to open one or cancel.

#include <QGroupBox>

class QPushButton;

namespace veltrane {

class ReportListView;

class SearchPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit SearchPanel(QWidget* parent);

    ReportListView& Results() { return *results_; }
    QPushButton& OpenButton() { return *open_; }
    QPushButton& CancelButton() { return *cancel_; }

private:
    ReportListView* results_;
    QPushButton* open_;
    QPushButton* cancel_;
};

} // namespace veltrane
