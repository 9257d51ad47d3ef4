#include "shell/widgets/dialog_message_boxes.h"

#include "text/codepage.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QMessageBox>

namespace veltrane {
namespace {

// Wide enough that a window system's caption shows the whole title beside its buttons.
constexpr int kMinimumWidth = 220;

void NameButton(QMessageBox& box, QMessageBox::StandardButton which, const char* text) {
    if (QAbstractButton* button = box.button(which))
        button->setText(QString::fromUtf8(text));
}

int RunBox(const Text& text, const Text& title, QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, TextToQString(title), TextToQString(text), buttons);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    // A message is not a window to minimize or maximize: caption and close box only.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    // The box takes its width from its text; a spacer across its grid keeps a short text's box
    // wide enough for the caption.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(kMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // The buttons speak the program's language.
    NameButton(box, QMessageBox::Ok, "确定");
    NameButton(box, QMessageBox::Yes, "是(&Y)");
    NameButton(box, QMessageBox::No, "否(&N)");
    return box.exec();
}

} // namespace

void DialogMessageBoxes::ShowMessage(const Text& text, const Text& title) {
    RunBox(text, title, QMessageBox::Ok);
}

bool DialogMessageBoxes::AskYesNo(const Text& text, const Text& title) {
    return RunBox(text, title, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace veltrane
