// The window's menu tables and the indicator's circle: what a front end draws comes from here.
#include <gtest/gtest.h>

#include "window/Layout.h"
#include "window/Menus.h"

namespace windowtest {
namespace {

using window::MenuCommand;

// Checks two things a front end draws from: which monitor menu entries are enabled for a given
// edit state, and the square that holds the indicator's circle. Each case passes plain values to
// the window functions, with no window built.
TEST(MenusTest, MonitorMenuEndsWithSaveToFileAndEnablesByTheBoxsState) {
  ASSERT_EQ(std::size(window::kMonitorMenu), 7u);
  EXPECT_EQ(std::end(window::kMonitorMenu)[-1].command, MenuCommand::SaveMonitor);
  EXPECT_EQ(std::end(window::kMonitorMenu)[-1].text, "保存到文件…");
  struct Case {
    window::EditState state;
    std::vector<MenuCommand> enabled;
  };
  const Case cases[] = {
      {{}, {MenuCommand::SaveMonitor}},
      {{.selection = true},
       {MenuCommand::Cut, MenuCommand::Copy, MenuCommand::Delete, MenuCommand::SaveMonitor}},
      {{.canUndo = true, .canPaste = true, .hasText = true},
       {MenuCommand::Undo, MenuCommand::Paste, MenuCommand::SelectAll, MenuCommand::SaveMonitor}},
  };
  for (const Case& c : cases) {
    std::vector<MenuCommand> enabled;
    for (const window::MenuEntry& entry : window::kMonitorMenu) {
      if (window::MonitorEntryEnabled(entry.command, c.state)) enabled.push_back(entry.command);
    }
    // Entries are gathered in table order, so moving a menu entry can fail this as well as
    // enabling the wrong one.
    EXPECT_EQ(enabled, c.enabled);
  }
}

TEST(MenusTest, TheIndicatorsCircleIsTheCentredSquareOfItsPlace) {
  EXPECT_EQ(window::CircleIn({10, 20, 35, 45}), (window::PixelRect{10, 20, 35, 45}));
  EXPECT_EQ(window::CircleIn({0, 0, 30, 20}), (window::PixelRect{5, 0, 25, 20}));
  // The side is the shorter one, 10; the spare height of 21 is halved and rounded down, so the top
  // is 10.
  EXPECT_EQ(window::CircleIn({100, 0, 110, 31}), (window::PixelRect{100, 10, 110, 20}));
}

}  // namespace
}  // namespace windowtest
