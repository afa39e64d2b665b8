// The view rules of window::WidgetView, which both front ends inherit: a selection raises the
// list's click event (the guard of "bt" runs), text on a pick-only list selects its entry or
// nothing, typed text that is not the selected entry's is no selection, the port list's tip
// follows its selection.
#include "ModelFixture.h"

namespace windowtest {
namespace {

class ViewRulesTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1, "/dev/ttyUSB0");
    library.AddPort(4, "/dev/ttyS3");
    Start();
  }
};

TEST_F(ViewRulesTest, TheProgramsSelectionRaisesTheListsClickEvent) {
  ASSERT_TRUE(window->SetListIndex("bt", 8));  // "43000": the guard moves it to "9600"
  EXPECT_EQ(window->Text("bt"), "9600");
  ASSERT_TRUE(window->SelectListText("bt", "43000"));
  EXPECT_EQ(window->ListIndex("bt"), 5);
  window->SetText("bt", "43000");
  EXPECT_EQ(window->ListIndex("bt"), 5);
  EXPECT_FALSE(window->SetListIndex("bt", 99));
  EXPECT_FALSE(window->SetListIndex("Slaveaddr", 0));  // not a list
}

TEST_F(ViewRulesTest, TextOnAPickOnlyListSelectsItsEntryOrChangesNothing) {
  window->SetText("usart_PS", "ODD");
  EXPECT_EQ(window->ListIndex("usart_PS"), 1);
  window->SetText("usart_PS", "odd");
  window->SetText("usart_PS", "");
  EXPECT_EQ(window->ListIndex("usart_PS"), 1);
  EXPECT_EQ(window->Text("usart_PS"), "ODD");
  EXPECT_FALSE(window->SelectListText("usart_PS", "MARK"));
  EXPECT_EQ(window->ListIndex("usart_PS"), 1);
}

TEST_F(ViewRulesTest, TypedTextThatIsNotTheSelectedEntryIsNoSelection) {
  EXPECT_EQ(window->ListIndex("protocol"), -1);
  EXPECT_EQ(window->Text("protocol"), "请选择");
  ASSERT_TRUE(window->SetListIndex("protocol", 1));
  EXPECT_EQ(window->Text("protocol"), "协议2");
  window->Type("protocol", "协议");
  EXPECT_EQ(window->ListIndex("protocol"), -1);
  window->Type("protocol", "协议2");
  EXPECT_EQ(window->ListIndex("protocol"), 1);
  window->SetText("protocol", "协议1");  // the text of another entry selects nothing by itself
  EXPECT_EQ(window->ListIndex("protocol"), -1);
}

TEST_F(ViewRulesTest, ThePortListsTipFollowsItsSelection) {
  EXPECT_EQ(window->At("ComboPort").tip, "");
  window->Pick("ComboPort", 1);
  EXPECT_EQ(window->At("ComboPort").tip, window->EntryTip("ComboPort", 1));
  EXPECT_FALSE(window->At("ComboPort").tip.empty());
  ASSERT_TRUE(window->SetListIndex("ComboPort", 0));
  EXPECT_EQ(window->At("ComboPort").tip, window->EntryTip("ComboPort", 0));
  ASSERT_TRUE(window->SetListIndex("ComboPort", -1));
  EXPECT_EQ(window->At("ComboPort").tip, "");
  // Lists whose entries have no tips keep the table's tip.
  window->Pick("Combt", 2);
  EXPECT_EQ(window->At("Combt").tip, "");
}

}  // namespace
}  // namespace windowtest
