// The main window as built from the layout table: names, kinds, captions, entries, tips, places,
// sizes, fonts and visibility; plus facts about the window checked independently of the table.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "WindowFixture.h"
#include "window/Layout.h"
#include "ui_qt/ShapeCircle.h"
#include "window/WebAddress.h"

namespace apptest {
namespace {

using window::ControlKind;

// Compares the started window with two sources: the rows of window::kMainLayout, and names, places
// and colours written out in the tests, which would also catch a wrong row in the table. Controls
// are fetched by name from the window and examined as plain Qt widgets. The later tests go beyond
// the table and measure texts in the font and style in use, open the lists, and write values
// through the window's by-name access to read them back. Q turns the table's UTF-8 views into
// QString by their length, so they need no terminating zero.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Checks the widget's class by cast, so a null widget matches no kind. The two list kinds share
// QComboBox and differ only in whether the text can be edited.
bool HasKind(QWidget* w, ControlKind kind) {
  switch (kind) {
    case ControlKind::Frame: return qobject_cast<QGroupBox*>(w) != nullptr;
    case ControlKind::Label: return qobject_cast<QLabel*>(w) != nullptr;
    case ControlKind::Button: return qobject_cast<QPushButton*>(w) != nullptr;
    case ControlKind::TextBox: return qobject_cast<QLineEdit*>(w) != nullptr;
    case ControlKind::MonitorBox: return qobject_cast<QPlainTextEdit*>(w) != nullptr;
    case ControlKind::DropDownList: {
      auto* c = qobject_cast<QComboBox*>(w);
      return c && !c->isEditable();
    }
    case ControlKind::DropDownCombo: {
      auto* c = qobject_cast<QComboBox*>(w);
      return c && c->isEditable();
    }
    case ControlKind::Shape: return dynamic_cast<ui_qt::ShapeCircle*>(w) != nullptr;
  }
  return false;
}

class LayoutTest : public WindowTest {
 protected:
  void SetUp() override {
    // Registered before Start, because the load fills ComboPort.
    library.AddPort(1);
    Start();
  }
};

TEST_F(LayoutTest, EveryRowOfTheTableIsBuiltAsWritten) {
  for (const window::ControlRow& c : window::kMainLayout) {
    SCOPED_TRACE(std::string(c.name));
    QWidget* w = window->Control(c.name);
    // Ends the test at the first control that is absent, since the checks below dereference it.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), Q(c.name));
    // A search by name must find the same widget, which fails if another widget earlier in the
    // search carries this name.
    EXPECT_EQ(window->findChild<QWidget*>(Q(c.name)), w);
    EXPECT_TRUE(HasKind(w, c.kind));
    // An empty parent in the table means the window itself, whose object name is frmMain.
    const QString parent = c.parent.empty() ? QStringLiteral("frmMain") : Q(c.parent);
    EXPECT_EQ(w->parentWidget()->objectName(), parent);
    // The table counts 15 units to a pixel, and the integer division drops the remainder: a left
    // of 240 gives pixel 16, and so does 254.
    EXPECT_EQ(w->geometry(), QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15));
    EXPECT_EQ(w->toolTip(), Q(c.tip));
    const double pt = c.fontPt > 0 ? c.fontPt : window::kWindowFontPt;
    // A point is 4/3 of a pixel at 96 dpi: 9 pt gives 12 pixels, and 10 pt gives 13.33, rounded to
    // 13. A row whose size is not above 0 takes the window's size.
    EXPECT_EQ(w->font().pixelSize(), qRound(pt * 4 / 3));
    EXPECT_EQ(w->font().bold(), c.bold);
    EXPECT_EQ(w->font().family(), QStringLiteral("宋体"));
    // Asks for the control's own visibility relative to its parent. isVisible would be false for
    // every control in a hidden frame, even where the row says visible.
    EXPECT_EQ(w->isVisibleTo(w->parentWidget()), c.visible);
    if (c.name == "ComboPort") {
      // Filled by the load.
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // The counts must agree before the loop, which uses the combo's index on the row's entries.
      ASSERT_EQ(combo->count(), static_cast<int>(c.entries.size()));
      for (int i = 0; i < combo->count(); ++i) EXPECT_EQ(combo->itemText(i), Q(c.entries[i]));
    } else if (c.kind != ControlKind::MonitorBox && c.kind != ControlKind::Shape) {
      EXPECT_EQ(QString::fromStdString(window->Text(c.name)), Q(c.text));
    }
  }
}

// Written from the window's description, not from the table.
TEST_F(LayoutTest, ControlsSitInTheirFrames) {
  const std::map<std::string, Names> frames = {
      {"Frame1", {"ComboPort", "Combt", "StopBit", "Parity", "cmdClosePort", "cmdOpenPort", "Command1"}},
      {"Frame15", {"Slaveaddr"}},
      {"Frame3", {"TC", "Command8"}},
      {"Frame2", {"Command19", "Command22", "Command2"}},
      {"Frame24", {"Command64", "usart_stop", "Command65"}},
      {"Frame5", {"Command21", "fhGPRSaddr", "Command20"}},
      {"Frame13", {"Command27", "SNEDTIME", "Command26"}},
      {"Frame23", {"Command60", "usart_PS", "Command55"}},
      {"Frame7", {"Command6", "bt", "Command7"}},
      {"Frame12", {"Command3", "protocol", "Command24"}},
      {"Frame20", {"RESDATA", "Command41"}},
      {"Frame6", {"Command9", "tadjust", "Command10"}},
      {"Frame11", {"random_ID", "Command36"}},
      {"Frame8", {"Module_T", "Command11"}},
      {"Frame21", {"Command43", "ntcjust", "Command42"}},
      {"Frame4", {"Command34", "sensor_type", "Command35"}},
      {"Frame10", {"Command17", "DEP", "Command16"}},
      {"Frame16", {"Command30", "DACOUT_Conversion_H", "Command29"}},
      {"Frame9", {"Command14", "DEAT", "Command15"}},
      {"Frame17", {"Command32", "DACOUT_Conversion_L", "Command31"}},
      {"Frame14", {"Command28", "DEDT", "Command18"}},
      {"Frame18", {"Command33", "PWM_PSC", "Command37"}},
      {"Frame19", {"Command39", "PWM_DATA", "Command40"}},
  };
  for (const auto& [frame, controls] : frames) {
    QWidget* f = window->Control(frame);
    ASSERT_NE(f, nullptr) << frame;
    Names children;
    // Direct children only, and of these only named ones, so the inner widgets that Qt makes for a
    // combo box do not count as controls of the frame.
    for (QWidget* child : f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->objectName().isEmpty()) children.insert(child->objectName().toStdString());
    }
    // Compares whole sets: a control missing from the frame fails as much as one too many.
    EXPECT_EQ(children, controls) << frame;
  }
  const Names onWindow = {"Label5", "Command13", "Command12", "Command25", "Command38",
                          "autosenden", "Command23", "txtMonitor"};
  for (const auto& name : onWindow) {
    ASSERT_NE(window->Control(name), nullptr) << name;
    EXPECT_EQ(window->Control(name)->parentWidget(), window.get()) << name;
  }
}

TEST_F(LayoutTest, SamplePlacesInPixels) {
  struct Place { const char* name; QRect rect; };
  // Places are relative to the parent, not to the window. Command1 at x 288 therefore lies to the
  // right of its Frame1, which is 262 wide, and Frame10 at x 1024 lies beyond the window's 695.
  const Place places[] = {
      {"Label5", {15, 8, 664, 41}},        {"Frame1", {16, 56, 262, 73}},
      {"cmdOpenPort", {96, 39, 39, 23}},    {"Command38", {600, 64, 89, 41}},
      {"autosenden", {448, 160, 25, 25}},   {"Command23", {592, 448, 55, 22}},
      {"txtMonitor", {16, 456, 670, 107}},  {"Frame23", {480, 200, 209, 59}},
      {"random_ID", {7, 21, 113, 25}},      {"Frame10", {1024, 88, 209, 59}},
      {"Command1", {288, 16, 89, 49}},      {"sensor_type", {72, 24, 65, 22}},
  };
  for (const auto& p : places) EXPECT_EQ(window->Control(p.name)->geometry(), p.rect) << p.name;
}

TEST_F(LayoutTest, EveryVisibleControlIsWholeAndTheHiddenOnesLieOutside) {
  const QRect client(0, 0, 695, 565);
  EXPECT_EQ(window->size(), client.size());
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // fixed
  int hiddenFrames = 0;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // findChildren also returns the inner parts of Qt's widgets; only names known to the layout
    // are checked.
    if (w->objectName().isEmpty() || !window::FindControl(w->objectName().toStdString())) continue;
    // Moves the place into window coordinates: cmdOpenPort at (96, 39) in Frame1 at (16, 56) comes
    // to (112, 95).
    const QRect inWindow(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    if (w->isVisible()) {
      EXPECT_TRUE(client.contains(inWindow)) << w->objectName().toStdString();
      if (w->parentWidget() != window.get()) {
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << w->objectName().toStdString();
      }
    } else if (qobject_cast<QGroupBox*>(w) && w->parentWidget() == window.get()) {
      // Counts only hidden frames that sit directly on the window. The controls inside them are
      // invisible as well but need no check, as they go where their frame goes.
      ++hiddenFrames;
      EXPECT_GE(w->x(), client.width()) << w->objectName().toStdString();
    }
  }
  EXPECT_EQ(hiddenFrames, 7);
  // Hidden inside a visible frame, so the loop passes it over; it must start at or beyond the
  // frame's right edge.
  QWidget* command1 = window->Control("Command1");
  EXPECT_FALSE(command1->isVisible());
  EXPECT_GE(command1->x(), command1->parentWidget()->width());
}

TEST_F(LayoutTest, WindowCaptionFlagsAndIcon) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("TW17 调试软件 https://www.quarnex.example"));
  EXPECT_EQ(window::kWebAddress, "https://www.quarnex.example");
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window->windowIcon().isNull());
  // An icon that is not null can still fail to give a picture, so one is rendered.
  EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull());
}

TEST_F(LayoutTest, InitialStateOfTheControls) {
  EXPECT_EQ(window->Text("Slaveaddr"), "0");
  for (const char* name : {"TC", "fhGPRSaddr", "SNEDTIME", "RESDATA", "tadjust", "random_ID",
                           "Module_T", "ntcjust", "DACOUT_Conversion_H", "DEAT",
                           "DACOUT_Conversion_L", "DEDT", "PWM_PSC", "PWM_DATA"}) {
    EXPECT_EQ(window->Text(name), "") << name;
  }
  for (const char* name : {"usart_stop", "usart_PS", "bt", "sensor_type", "DEP"}) {
    EXPECT_EQ(window->ListIndex(name), -1) << name;
  }
  EXPECT_EQ(window->Text("protocol"), "请选择");
  // The prompt is only text in the edit field, not a chosen entry, so the index stays -1 while
  // Text is not empty.
  EXPECT_EQ(window->ListIndex("protocol"), -1);
  EXPECT_EQ(dynamic_cast<ui_qt::ShapeCircle*>(window->Control("autosenden"))->Fill(),
            QColor(64, 64, 64));
  auto* title = qobject_cast<QLabel*>(window->Control("Label5"));
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(qobject_cast<QLineEdit*>(window->Control("TC"))->alignment() & Qt::AlignHCenter);
  for (const char* name : {"Combt", "bt"}) {
    // findText gives -1 for an absent entry, so 0 or more means that the rate is offered.
    EXPECT_GE(Combo(name)->findText("43000"), 0) << name;
    EXPECT_GE(Combo(name)->findText("56000"), 0) << name;
  }
  // CLR is drawn above the monitor box.
  const auto children = window->children();
  // Qt paints later siblings over earlier ones, so the higher index is on top. The order matters
  // because the two overlap: the button covers y 448 to 469 and the monitor box begins at 456.
  EXPECT_GT(children.indexOf(window->Control("Command23")),
            children.indexOf(window->Control("txtMonitor")));
}

// The Song-style fonts stand in for SimSun, and every visible text fits its control in them, in
// the classic style the window is laid out for (the tests' main applies it as the program does).
TEST_F(LayoutTest, TextsRenderInASongStyleFontAndFit) {
  EXPECT_EQ(QApplication::style()->name().toLower(), "windows");
  // QFontInfo names the font that is really used, while the font itself would only repeat the
  // family asked for.
  const QString family = QFontInfo(window->Control("Command8")->font()).family();
  EXPECT_TRUE(family == "SimSun" || family == "宋体" || family.startsWith("AR PL UMing") ||
              family.startsWith("WenQuanYi Zen Hei"))
      << family.toStdString();
  for (const window::ControlRow& c : window::kMainLayout) {
    QWidget* w = window->Control(c.name);
    if (!w->isVisible()) continue;
    const QFontMetrics metrics(w->font());
    // The width that the text needs, plus room for the edges: 6 pixels for a button, 8 for a
    // frame, none for a label.
    int needed = 0;
    switch (c.kind) {
      case ControlKind::Button: needed = metrics.horizontalAdvance(Q(c.text)) + 6; break;
      case ControlKind::Label: needed = metrics.horizontalAdvance(Q(c.text)); break;
      case ControlKind::Frame: needed = metrics.horizontalAdvance(Q(c.text)) + 8; break;
      case ControlKind::DropDownList:
      case ControlKind::DropDownCombo: {
        // Each entry must fit the part of the closed list that shows it, in the style in use.
        auto* combo = qobject_cast<QComboBox*>(w);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        // The style works out the edit field, which leaves out the arrow button and the border, so
        // the whole widget's width would be too generous a limit.
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        for (std::string_view entry : c.entries) {
          EXPECT_LE(metrics.horizontalAdvance(Q(entry)), field.width()) << c.name << " " << entry;
        }
        EXPECT_LE(metrics.height(), field.height()) << c.name;
        // Goes on to the next row of the table: a list has been measured against its field, and
        // the width check after the switch is for the other kinds.
        continue;
      }
      default: continue;
    }
    EXPECT_LE(needed, w->width()) << c.name;
    // A frame's caption takes up only the top of its box, so the height is compared just for
    // buttons and labels.
    if (c.kind == ControlKind::Button || c.kind == ControlKind::Label) {
      EXPECT_LE(metrics.height(), w->height()) << c.name;
    }
  }
}

// The open list shows every entry whole too: its scroll bar must not eat the room of the widest
// entry ("PT1000" once showed as "P…0").
TEST_F(LayoutTest, EveryEntryFitsTheOpenList) {
  // Counts the lists really measured, so the test cannot pass by skipping them all.
  int checked = 0;
  for (const window::ControlRow& c : window::kMainLayout) {
    auto* combo = qobject_cast<QComboBox*>(window->Control(c.name));
    if (combo == nullptr || !combo->isVisible() || combo->count() == 0) continue;
    // The list must be open before it is measured, because its viewport has its final width, with
    // any scroll bar taken off, only once it is laid out and shown.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible()) << c.name;
    for (int row = 0; row < combo->count(); ++row) {
      const QModelIndex index = list->model()->index(row, combo->modelColumn());
      // The size hint is the width the row asks for, and the viewport is what is left beside the
      // scroll bar.
      EXPECT_LE(list->sizeHintForIndex(index).width(), list->viewport()->width())
          << c.name << " " << combo->itemText(row).toStdString();
    }
    combo->hidePopup();
    ++checked;
  }
  EXPECT_GE(checked, 6);  // the port panel's and the module's lists
}

TEST_F(LayoutTest, ViewReadsAndWritesControlsByName) {
  window->SetText("TC", "12.5");
  EXPECT_EQ(window->Text("TC"), "12.5");
  EXPECT_TRUE(window->SetListIndex("sensor_type", 2));
  EXPECT_EQ(window->Text("sensor_type"), "K");
  // A refused index returns false and leaves the earlier choice, 2, in place. In contrast, -1 is
  // accepted and clears the choice.
  EXPECT_FALSE(window->SetListIndex("sensor_type", 11));
  EXPECT_EQ(window->ListIndex("sensor_type"), 2);
  EXPECT_TRUE(window->SetListIndex("sensor_type", -1));
  EXPECT_EQ(window->ListIndex("sensor_type"), -1);
  // The combo: an entry replaces typed text; typed text that differs is no selection.
  EXPECT_TRUE(window->SetListIndex("protocol", 1));
  EXPECT_EQ(window->Text("protocol"), "协议2");
  EXPECT_EQ(window->ListIndex("protocol"), 1);
  // Typed text that equals no entry is kept as it is, and the earlier selection of entry 1 is
  // lost.
  window->SetText("protocol", "abc");
  EXPECT_EQ(window->ListIndex("protocol"), -1);
  EXPECT_EQ(window->Text("protocol"), "abc");
  window->SetFillColor("autosenden", 0x0000FF00);  // green
  EXPECT_EQ(dynamic_cast<ui_qt::ShapeCircle*>(window->Control("autosenden"))->Fill(),
            QColor(0, 255, 0));
  // An unknown name reads as empty text, and choosing an index on a text box is refused with
  // false; neither ends the program.
  EXPECT_EQ(window->Text("no such control"), "");
  EXPECT_FALSE(window->SetListIndex("TC", 0));
}

}  // namespace
}  // namespace apptest
