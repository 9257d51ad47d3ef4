#pragma once
// Qt's own texts in Chinese: the standard buttons (确定, 取消), the file dialogs and the context
// menus of line edits and of the chapter page. The reader's own texts are Chinese whatever the
// system's language, so Qt's must be too, or a dialog mixes "OK" with 阅读样式. The catalogues
// come from Debian's qt6-translations-l10n.

namespace veltrane {

// Installs the Chinese catalogues of qtbase, qtwebengine and qtmultimedia once per process;
// returns how many were found. Missing ones leave Qt's English texts in place.
int InstallChineseQtTexts();

} // namespace veltrane
