/*
 * Shows modal message boxes with no icon, one with OK only and one asking yes or no. Text is
 * converted from Text and shown as plain text, so markup characters appear as written.
 */
#include "shell/dialog_message_boxes.h"

#include "web/codepage.h"

#include <QMessageBox>

namespace veltrane {
namespace {

int RunBox(const Text& text, const Text& title, QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, TextToQString(title), TextToQString(text), buttons);
    // Application-modal: the other windows take no input while exec runs its own event loop until
    // the box closes.
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void DialogMessageBoxes::ShowMessage(const Text& text, const Text& title) {
    RunBox(text, title, QMessageBox::Ok);
}

bool DialogMessageBoxes::AskYesNo(const Text& text, const Text& title) {
    // Closing the box any way other than Yes counts as No.
    return RunBox(text, title, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace veltrane
