#pragma once
// What a screen reader says for each control of the main window: a name and a description, by
// the control's object name. Controls with a caption of their own (buttons, group boxes) keep it
// as their name and gain a description.

class QWidget;

namespace veltrane {

class ReaderToolbar;

void NameControlsForScreenReaders(QWidget& window, ReaderToolbar& toolbar);

} // namespace veltrane
