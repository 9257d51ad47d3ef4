/*
 * Gives the main window's controls what a screen reader speaks, looking each one up by object name
 * in a fixed table, then names the toolbar's buttons by their position. A control the window lacks
 * is skipped. A null name leaves the control's current accessible name unchanged, so only its
 * description is set.
 */
#include "shell/accessible_names.h"

#include "shell/reader_toolbar.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace veltrane {
namespace {

struct Spoken {
    const char* objectName;
    const char* name; // nullptr: the control's own caption
    const char* description;
};

constexpr Spoken kControls[] = {
    {"工具条1", "工具条", "书架、加入书架、上一章、下一章和设置"},
    {"编辑框书名", "书名", "输入要找的书名，松开回车键即搜索"},
    {"按钮搜索", nullptr, "在所选书库中搜索书名"},
    {"组合框1", "书库", "搜索和阅读所用的网站"},
    {"分组框我的书架", nullptr, "书架面板，Esc 关闭"},
    {"超级列表框书架", "书架", "书架上的书：书名、作者、书签和书库"},
    {"按钮加入书架", nullptr, "把正在读的书放上书架"},
    {"按钮载入书签", nullptr, "打开所选的书，回到书签处"},
    {"按钮删除书签", nullptr, "把所选的书从书架上拿下"},
    {"按钮关闭", nullptr, "关闭书架面板"},
    {"分组框1", "阅读区", "章节列表和章节内容"},
    {"超级列表框章节列表", "章节列表", "本书的章节，回车打开所选章节"},
    {"分隔条1", "分隔条", "拖动以改变章节列表的宽度"},
    {"超文本浏览框1", "章节内容",
     "空格或 Page Down 向下翻，到底翻到下一章；Shift+空格或 Page Up 向上翻；Ctrl+F 查找；F11 全屏"},
    {"超级列表框页面列表", "页面列表", "各章节的网页地址"},
    {"分组框设置", nullptr, "阅读设置面板，Esc 关闭"},
    {"组合框字体大小", "字体大小", "章节的字体大小"},
    {"组合框背景颜色", "背景颜色", "章节页面的背景颜色"},
    {"数值框预读章节", "预读章节", "翻页前先读好的后续章节数，0 为关闭"},
    {"按钮阅读样式", nullptr, "字体、行距、缩进、宽度、主题和简繁转换"},
    {"按钮替换规则", nullptr, "自己的替换规则：删去或改写正文里的文字，用于显示和导出"},
    {"分组框搜索", nullptr, "搜索结果面板，Esc 关闭"},
    {"超级列表框搜索结果", "搜索结果", "找到的书：书名和作者，回车或确定打开"},
    {"按钮确定", nullptr, "打开所选的书"},
    {"按钮取消", nullptr, "关闭搜索结果"},
    {"下载进度条", "下载", "正在下载的书"},
    {"进度条下载", "下载进度", "已下载的章节"},
    {"标签下载", "下载状态", "下载的进展"},
    {"按钮取消下载", nullptr, "停止下载"},
};

// Indexed by toolbar entry position, so its order must follow the toolbar's entries; a nullptr
// entry leaves that position's button as it is.
constexpr const char* kToolbarDescriptions[] = {
    "显示或隐藏书架", nullptr, "把正在读的书放上书架", nullptr, "回到上一章", nullptr,
    "翻到下一章",     nullptr, "显示或隐藏设置面板",
};

} // namespace

void NameControlsForScreenReaders(QWidget& window, ReaderToolbar& toolbar) {
    for (const Spoken& spoken : kControls) {
        auto* control = window.findChild<QWidget*>(QString::fromUtf8(spoken.objectName));
        if (!control)
            continue;
        if (spoken.name)
            control->setAccessibleName(QString::fromUtf8(spoken.name));
        control->setAccessibleDescription(QString::fromUtf8(spoken.description));
        // An editable box's edit field is a control of its own to a screen reader.
        if (auto* box = qobject_cast<QComboBox*>(control); box && box->lineEdit()) {
            // Copied after the box's own name and description are set, so the edit field speaks
            // the same words, including an unchanged name when the table gives none.
            box->lineEdit()->setAccessibleName(box->accessibleName());
            box->lineEdit()->setAccessibleDescription(box->accessibleDescription());
        }
    }
    // Advanced for every table slot, including nullptr ones, so each description stays paired with
    // its entry index.
    int entry = 0;
    for (const char* description : kToolbarDescriptions) {
        QAction* action = toolbar.Entry(entry++);
        QWidget* button = action ? toolbar.widgetForAction(action) : nullptr;
        if (description && button) {
            // The button's name is the action's own text, so only the description comes from the
            // table.
            button->setAccessibleName(action->text());
            button->setAccessibleDescription(QString::fromUtf8(description));
        }
    }
}

} // namespace veltrane
