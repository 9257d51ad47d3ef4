#include "shell/bookshelf_panel.h"

#include "shell/panel_controls.h"
#include "shell/report_list_view.h"
#include "web/codepage.h"

namespace veltrane {

BookshelfPanel::BookshelfPanel(QWidget* parent) : QGroupBox(QStringLiteral("我的书架"), parent) {
    setObjectName(QStringLiteral("分组框我的书架"));
    MakeFloatingPanel(this);
    list_ = new ReportListView(QStringLiteral("超级列表框书架"), true, this);
    list_->setGeometry(0, 16, 472, 272);
    list_->AddColumn(Gb("书籍名称"), 100, Qt::AlignLeft);
    list_->AddColumn(Gb("作者"), 100, Qt::AlignHCenter);
    list_->AddColumn(Gb("书签"), 200, Qt::AlignHCenter);
    list_->AddColumn(Gb("书库"), 70, Qt::AlignLeft);
    add_ = MakeButton(this, QStringLiteral("按钮加入书架"), QStringLiteral("加入书架"),
                      {24, 296, 72, 24});
    load_ = MakeButton(this, QStringLiteral("按钮载入书签"), QStringLiteral("载入书签"),
                       {136, 296, 72, 24});
    delete_ = MakeButton(this, QStringLiteral("按钮删除书签"), QStringLiteral("删除书签"),
                         {248, 296, 72, 24});
    close_ =
        MakeButton(this, QStringLiteral("按钮关闭"), QStringLiteral("关闭"), {368, 296, 72, 24});
}

} // namespace veltrane
