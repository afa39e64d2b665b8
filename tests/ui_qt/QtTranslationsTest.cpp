// Qt's own texts in Chinese: the monitor box's standard context menu and a file dialog, with
// the translation the program installs at its start.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <gtest/gtest.h>

#include <memory>

#include "ui_qt/MonitorBox.h"
#include "ui_qt/QtTranslations.h"

namespace {

// Checks texts that Qt supplies itself, with the Chinese translator installed on the shared
// application before each test creates its widget. The menu's actions and the dialog's buttons are
// read directly, so nothing has to be shown.
class QtTranslationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    translator = ui_qt::InstallQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "qtbase_zh_CN not found (Debian's qt6-translations-l10n)";
  }
  // The rest of the run sees Qt's texts as before.
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the pointer can be null
    // here.
    if (translator != nullptr) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
  QTranslator* translator = nullptr;
};

// One character from U+4E00 to U+9FFF is enough: "复制(&C)" passes, "Copy" and an empty text do not.
bool HasChinese(const QString& text) {
  return text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
}

TEST_F(QtTranslationsTest, TheMonitorBoxsStandardContextMenuIsInChinese) {
  ui_qt::MonitorBox box;
  box.SetText("01 03 00 00 00 01 84 0A");
  // Declared after the box, so the menu is destroyed before it.
  const std::unique_ptr<QMenu> menu(box.CreateContextMenu({5, 5}));
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    // A separator normally has no text and would fail the check below.
    if (action->isSeparator()) continue;
    texts << action->text();
    EXPECT_TRUE(HasChinese(action->text())) << action->text().toStdString();
  }
  const QString all = texts.join(QLatin1Char('|'));
  // Matched as substrings of the joined texts, so a mnemonic or shortcut after the word does no
  // harm.
  for (const char* entry : {"撤消", "复制", "粘贴", "全选"}) {
    EXPECT_TRUE(all.contains(QString::fromUtf8(entry))) << entry << " in " << all.toStdString();
  }
  EXPECT_GE(texts.size(), 7) << all.toStdString();  // the standard entries and ours
}

TEST_F(QtTranslationsTest, QtsOwnFileDialogIsInChinese) {
  QFileDialog dialog(nullptr, QStringLiteral("保存"));
  // A native dialog would have no Qt button box to find.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Save mode provides the Save button looked up below; open mode has Open instead.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  const QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(HasChinese(cancel->text())) << cancel->text().toStdString();
  const QPushButton* save = buttons->button(QDialogButtonBox::Save);
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(HasChinese(save->text())) << save->text().toStdString();
}

}  // namespace
