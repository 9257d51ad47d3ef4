/*
 * Builds the reading style dialog as a form of combo boxes and spin boxes, one per style choice
 * plus theme and script. Show writes stored choices into the controls and Chosen reads them back,
 * each passing the style through ClampedReadingStyle. Show runs before the controls' change
 * signals are connected, so filling them emits no preview. After that, every edit emits Previewed
 * with Chosen(), and rejecting emits the opening choices.
 */
#include "shell/preferences/reading_style_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QSpinBox>

namespace veltrane {
namespace {

// The line-spacing box's lowest step stands for "the page's own spacing" (stored as 0).
constexpr double kOwnLineSpacing = 0.9;

// Returns the same box so it can be created, named and assigned in one expression.
template <typename Box> Box* Named(Box* box, const char* name, const char* description) {
    box->setObjectName(QString::fromUtf8(name));
    box->setAccessibleDescription(QString::fromUtf8(description));
    return box;
}

QComboBox* ChoiceOf(QWidget* parent, std::initializer_list<const char*> items) {
    auto* box = new QComboBox(parent);
    for (const char* item : items)
        box->addItem(QString::fromUtf8(item));
    return box;
}

} // namespace

// Families that cover Simplified Chinese come first, then Traditional ones not already listed,
// then every other family. The contains checks keep each family listed once.
QStringList ChineseFirstFontFamilies() {
    QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& family : QFontDatabase::families(QFontDatabase::TraditionalChinese))
        if (!families.contains(family))
            families << family;
    for (const QString& family : QFontDatabase::families())
        if (!families.contains(family))
            families << family;
    return families;
}

ReadingStyleDialog::ReadingStyleDialog(const ReadingComfort& current, QWidget* parent)
    : QDialog(parent), opening_(current) {
    setObjectName(QStringLiteral("对话框阅读样式"));
    setWindowTitle(QStringLiteral("阅读样式"));
    auto* form = new QFormLayout(this);

    font_ = Named(new QComboBox(this), "组合框阅读字体", "正文的字体，能显示中文的字体在前");
    AddFontFamilies();
    form->addRow(QStringLiteral("字体："), font_);

    lineSpacing_ = Named(new QDoubleSpinBox(this), "数值框行距", "行与行的距离，1.0 到 3.0 倍");
    // The range starts at 0.9, one step below 1.0. With one decimal that lowest value shows the
    // special text 默认, and Chosen turns it into 0.
    lineSpacing_->setRange(kOwnLineSpacing, 3.0);
    lineSpacing_->setSingleStep(0.1);
    lineSpacing_->setDecimals(1);
    lineSpacing_->setSpecialValueText(QStringLiteral("默认"));
    form->addRow(QStringLiteral("行距："), lineSpacing_);

    paragraphSpacing_ = Named(new QDoubleSpinBox(this), "数值框段间距", "段落之间的空白，以字高计");
    paragraphSpacing_->setRange(0, 3.0);
    paragraphSpacing_->setSingleStep(0.25);
    paragraphSpacing_->setSuffix(QStringLiteral(" 字"));
    form->addRow(QStringLiteral("段间距："), paragraphSpacing_);

    indent_ = Named(ChoiceOf(this, {"不缩进", "缩进两字"}), "组合框首行缩进", "段落首行缩进");
    form->addRow(QStringLiteral("首行缩进："), indent_);

    maxWidth_ = Named(new QSpinBox(this), "数值框最大宽度", "正文栏最宽的像素数，0 为不限");
    maxWidth_->setRange(0, 4000);
    maxWidth_->setSingleStep(20);
    maxWidth_->setSuffix(QStringLiteral(" 像素"));
    maxWidth_->setSpecialValueText(QStringLiteral("不限"));
    form->addRow(QStringLiteral("最大宽度："), maxWidth_);

    margin_ = Named(new QSpinBox(this), "数值框页边距", "正文栏左右两边的空白像素数");
    margin_->setRange(0, 400);
    margin_->setSingleStep(4);
    margin_->setSuffix(QStringLiteral(" 像素"));
    form->addRow(QStringLiteral("左右边距："), margin_);

    theme_ = Named(ChoiceOf(this, {"日间", "护眼", "羊皮纸", "夜间"}), "组合框主题",
                   "页面和窗口的配色；夜间使整个窗口变暗");
    form->addRow(QStringLiteral("主题："), theme_);

    script_ = Named(ChoiceOf(this, {"不转换", "转为简体", "转为繁体"}), "组合框简繁",
                    "显示和导出时的简繁转换；书库里存的原文不变");
    form->addRow(QStringLiteral("简繁："), script_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("按钮组阅读样式"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    Show(current);
    const auto preview = [this] { emit Previewed(Chosen()); };
    connect(font_, &QComboBox::currentIndexChanged, this, preview);
    connect(lineSpacing_, &QDoubleSpinBox::valueChanged, this, preview);
    connect(paragraphSpacing_, &QDoubleSpinBox::valueChanged, this, preview);
    connect(indent_, &QComboBox::currentIndexChanged, this, preview);
    connect(maxWidth_, &QSpinBox::valueChanged, this, preview);
    connect(margin_, &QSpinBox::valueChanged, this, preview);
    connect(theme_, &QComboBox::currentIndexChanged, this, preview);
    connect(script_, &QComboBox::currentIndexChanged, this, preview);
    // Going back shows the page as it was when the dialog opened.
    connect(this, &QDialog::rejected, this, [this] { emit Previewed(opening_); });
}

// The first item keeps the page's own font.
void ReadingStyleDialog::AddFontFamilies() {
    // The first item carries an empty string as data, so choosing it stores an empty family.
    font_->addItem(QStringLiteral("默认"), QString());
    for (const QString& family : ChineseFirstFontFamilies())
        font_->addItem(family, family);
}

void ReadingStyleDialog::Show(const ReadingComfort& comfort) {
    const ReadingStyle style = ClampedReadingStyle(comfort.style);
    const QString family = QString::fromStdString(style.fontFamily);
    int font = font_->findData(family);
    if (font < 0) { // a family no longer installed is still offered, so OK keeps it
        font_->addItem(family, family);
        font = font_->count() - 1;
    }
    // An empty family selects the first item.
    font_->setCurrentIndex(family.isEmpty() ? 0 : font);
    // A stored 0 is shown as 0.9, the 默认 step. A stored 1.5 is shown as 1.5.
    lineSpacing_->setValue(style.lineSpacing == 0 ? kOwnLineSpacing : style.lineSpacing);
    paragraphSpacing_->setValue(style.paragraphSpacingEm);
    // Any nonzero indent shows as the second item. Chosen maps it back to 2, so a stored 4, for
    // example, comes back as 2.
    indent_->setCurrentIndex(style.indentCharacters == 0 ? 0 : 1);
    maxWidth_->setValue(style.maxWidthPx);
    margin_->setValue(style.sideMarginPx);
    // These casts need the item order in ChoiceOf to match the enum values. Chosen casts the index
    // back the same way.
    theme_->setCurrentIndex(static_cast<int>(style.theme));
    script_->setCurrentIndex(static_cast<int>(comfort.script));
}

ReadingComfort ReadingStyleDialog::Chosen() const {
    ReadingComfort comfort;
    ReadingStyle& style = comfort.style;
    style.fontFamily = font_->currentData().toString().toStdString();
    // Anything below 1.0, which in practice is only the 0.9 step, is stored as 0, meaning the
    // page's own spacing.
    style.lineSpacing = lineSpacing_->value() < 1.0 ? 0 : lineSpacing_->value();
    style.paragraphSpacingEm = paragraphSpacing_->value();
    style.indentCharacters = indent_->currentIndex() == 1 ? 2 : 0;
    style.maxWidthPx = maxWidth_->value();
    style.sideMarginPx = margin_->value();
    style.theme = static_cast<ReadingTheme>(theme_->currentIndex());
    comfort.script = static_cast<ScriptConversion>(script_->currentIndex());
    // The clamped style is what Previewed and Keep receive, whatever the controls allow.
    style = ClampedReadingStyle(style);
    return comfort;
}

} // namespace veltrane
