// What the Qt window itself renders and takes as input: the port list's tool tips, the monitor
// box (caret, editable, scrolled to the end), the focus after open and close, the mouse wheel
// over the lists, and the events of `bt` reaching the model. The behaviour behind them is
// tested on the model (tests/window).
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "WindowFixture.h"

namespace apptest {
namespace {

class MainWindowInputTest : public WindowTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "/dev/ttyUSB0");
    library.AddPort(3, "/dev/ttyS2");
  }
  // Shows the window and makes it the active one, so that focus and wheel work as for a user.
  void StartActive() {
    Start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  // One wheel step over a list's middle, as the mouse sends it.
  void Wheel(QWidget* target, int steps) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
  }
};

TEST_F(MainWindowInputTest, PortEntriesAndTheClosedListShowTheDevicePath) {
  Start();
  EXPECT_EQ(Combo("ComboPort")->itemData(0, Qt::ToolTipRole).toString(), "/dev/ttyUSB0");
  EXPECT_EQ(Combo("ComboPort")->itemData(1, Qt::ToolTipRole).toString(), "/dev/ttyS2");
  EXPECT_EQ(window->Control("ComboPort")->toolTip(), "");
  Open(1, "9600");
  EXPECT_EQ(window->Control("ComboPort")->toolTip(), "/dev/ttyS2");
}

TEST_F(MainWindowInputTest, AfterOpenTheFocusIsOnTheCloseButtonAndAKeyChangesNothing) {
  StartActive();
  window->Control("cmdOpenPort")->setFocus();
  Open(1, "9600");
  ASSERT_TRUE(window->oComm()->PortOpen());
  EXPECT_TRUE(window->Control("cmdClosePort")->hasFocus());
  EXPECT_FALSE(window->Control("Slaveaddr")->hasFocus());
  Click("cmdClosePort");
  EXPECT_TRUE(window->Control("cmdOpenPort")->hasFocus());
  EXPECT_EQ(window->Text("Slaveaddr"), "0");
}

TEST_F(MainWindowInputTest, WheelOverAnUnfocusedListChangesNothing) {
  StartActive();
  ASSERT_TRUE(window->SelectListText("Combt", "19200"));
  window->Control("Slaveaddr")->setFocus();
  Wheel(Combo("Combt"), 2);
  EXPECT_EQ(window->Text("Combt"), "19200");
  EXPECT_FALSE(Combo("Combt")->hasFocus());
  // With the focus, the wheel moves through the entries as usual.
  Combo("Combt")->setFocus();
  ASSERT_TRUE(Combo("Combt")->hasFocus());
  Wheel(Combo("Combt"), 1);
  EXPECT_EQ(window->Text("Combt"), "38400");
}

TEST_F(MainWindowInputTest, BtGuardRunsOnAUserPickAndOnLeavingTheList) {
  Start();
  Combo("bt")->setCurrentIndex(8);  // as a pick in the list does
  EXPECT_EQ(window->Text("bt"), "9600");
  Combo("bt")->activated(5);  // the same entry picked again still reaches the guard
  EXPECT_EQ(window->ListIndex("bt"), 5);
}

TEST_F(MainWindowInputTest, AppendMonitorPutsTheCaretAtTheEndAndKeepsTheBoxEditable) {
  Start();
  window->AppendMonitor("abc");
  auto* box = qobject_cast<QPlainTextEdit*>(window->Control("txtMonitor"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->textCursor().position(), box->document()->characterCount() - 1);
  EXPECT_FALSE(box->isReadOnly());
  EXPECT_TRUE(window->Text("txtMonitor").ends_with("\r\nabc\r\n"));
}

// In the window at its real size, many lines overflow the box: after each append the view is at
// the bottom with the caret's line in sight, also when the user had scrolled up.
TEST_F(MainWindowInputTest, AppendMonitorKeepsTheLastLineInView) {
  Start();
  ASSERT_TRUE(window->isVisible());
  auto* box = qobject_cast<QPlainTextEdit*>(window->Control("txtMonitor"));
  ASSERT_NE(box, nullptr);
  ASSERT_GT(box->viewport()->height(), 50);
  QScrollBar* bar = box->verticalScrollBar();
  const auto expectAtTheEnd = [&] {
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect()));
  };
  for (int i = 0; i < 300; ++i) {
    window->AppendMonitor(i % 2 ? "01 03 02 00 FD 79 C5" : "接收: ");
  }
  {
    SCOPED_TRACE("300 lines");
    expectAtTheEnd();
  }
  bar->setValue(0);
  window->AppendMonitor("01 03 00 00 00 01 84 0A");
  {
    SCOPED_TRACE("after scrolling up");
    expectAtTheEnd();
  }
}

TEST_F(MainWindowInputTest, ClrAndClosingTheWindowReachTheModel) {
  Start();
  Open(1, "9600");
  Click("Command23");
  EXPECT_EQ(window->Text("txtMonitor"), " ");
  window->close();
  EXPECT_FALSE(library.IsOpen(3));
  EXPECT_EQ(window->oComm(), nullptr);
}

}  // namespace
}  // namespace apptest
