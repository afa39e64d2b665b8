// Qt's own texts in Simplified Chinese, as the rest of the window: the text boxes' standard
// context menu (撤消, 复制, 全选, ...), the file dialogs and the message boxes' buttons. Loads
// qtbase_zh_CN from Qt's translations folder (Debian's qt6-translations-l10n) whatever the
// system's language; the decimal separator and the rest of the locale stay the user's.
#pragma once

class QCoreApplication;
class QTranslator;

namespace ui_qt {

// Installs the translation into the application, which owns it; nullptr (and Qt's English
// texts) when Qt's translations are not installed.
QTranslator* InstallQtTranslations(QCoreApplication& application);

}  // namespace ui_qt
