#pragma once
// The bookshelf panel 分组框我的书架: the shelf list and its four buttons.

#include <QGroupBox>

class QPushButton;

namespace veltrane {

class ReportListView;

class BookshelfPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit BookshelfPanel(QWidget* parent);

    ReportListView& List() { return *list_; }
    QPushButton& AddButton() { return *add_; }
    QPushButton& LoadButton() { return *load_; }
    QPushButton& DeleteButton() { return *delete_; }
    QPushButton& CloseButton() { return *close_; }

private:
    ReportListView* list_;
    QPushButton* add_;
    QPushButton* load_;
    QPushButton* delete_;
    QPushButton* close_;
};

} // namespace veltrane
