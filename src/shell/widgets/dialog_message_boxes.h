#pragma once
// Message boxes as the user sees them: no owner window, modal for the whole program, no icon.

#include "reading/reader_view.h"

namespace veltrane {

class DialogMessageBoxes : public MessageBoxes {
public:
    void ShowMessage(const Text& text, const Text& title) override;
    bool AskYesNo(const Text& text, const Text& title) override;
};

} // namespace veltrane
