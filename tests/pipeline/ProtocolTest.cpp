// The protocol on the real cComm and the simulated line, in virtual time: what each button puts
// on the line and into the window, how replies are taken and decoded, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "PipelineRig.h"
#include "pipeline/Protocol.h"

namespace pipelinetest {
namespace {

using platform::MsgIcon;

// "01 03 02 <value> <crc>": the module's reply to a read at station 1.
std::string ReadReply(std::string_view valueHex) {
  codec::Bytes frame = Hex("01 03 02 " + std::string(valueHex));
  codec::AppendCRC(frame);
  return codec::GetHEXString(frame);
}

std::vector<std::string> Received(const FakeView& view) {
  std::vector<std::string> lines;
  for (const auto& line : view.monitor) {
    if (line.starts_with("接收: \r\n")) lines.push_back(line.substr(std::string("接收: \r\n").size()));
  }
  return lines;
}

// Names of the controls whose state differs.
std::vector<std::string> Changed(const FakeView& before, const FakeView& after) {
  std::vector<std::string> names;
  for (const auto& [name, control] : before.Controls()) {
    if (!(after.Controls().at(name) == control)) names.push_back(name);
  }
  return names;
}

// ---------------------------------------------------------------------------------------------
// Read buttons: the frame at station 1 and what each clears before it sends.

struct ReadCase {
  const char* button;
  const char* frame;
  const char* target;
  const char* after;  // "" or " " (text), "none" (no selection), "keep" (untouched)
};

const ReadCase kReadCases[] = {
    {"Command8", "01 03 00 00 00 01 84 0A", "TC", ""},
    {"Command20", "01 03 00 01 00 01 D5 CA", "fhGPRSaddr", " "},
    {"Command7", "01 03 00 03 00 01 74 0A", "bt", "none"},
    {"Command10", "01 03 00 04 00 01 C5 CB", "tadjust", ""},
    {"Command11", "01 03 00 05 00 01 94 0B", "Module_T", ""},
    {"Command42", "01 03 00 06 00 01 64 0B", "ntcjust", "keep"},
    {"Command35", "01 03 00 07 00 01 35 CB", "sensor_type", "none"},
    {"Command65", "01 03 00 08 00 01 05 C8", "usart_stop", "none"},
    {"Command55", "01 03 00 09 00 01 54 08", "usart_PS", "none"},
    {"Command2", "01 03 00 0E 00 01 E5 C9", "autosenden", "keep"},
    {"Command26", "01 03 00 0F 00 01 B4 09", "SNEDTIME", ""},
    {"Command24", "01 03 00 10 00 01 85 CF", "protocol", "keep"},
    {"Command36", "01 03 00 21 00 01 D4 00", "random_ID", " "},
    {"Command41", "01 03 00 50 00 01 84 1B", "RESDATA", ""},
    {"Command16", "01 03 01 0B 00 01 F4 34", "DEP", "none"},
    {"Command15", "01 03 01 0C 00 01 45 F5", "DEAT", " "},
    {"Command18", "01 03 01 0D 00 01 14 35", "DEDT", " "},
    {"Command37", "01 03 01 0E 00 01 E4 35", "PWM_PSC", ""},
    {"Command40", "01 03 01 A4 00 01 C4 15", "PWM_DATA", ""},
    {"Command29", "01 03 02 1C 00 01 44 74", "DACOUT_Conversion_H", ""},
    {"Command31", "01 03 02 30 00 01 85 BD", "DACOUT_Conversion_L", ""},
};

class ReadButton : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadButton, SendsItsFrameAndClearsOnlyItsTarget) {
  const ReadCase& c = GetParam();
  Rig rig;
  // Give every field and list something to lose.
  for (const auto& [name, control] : rig.view.Controls()) {
    if (name == "Slaveaddr") continue;
    if (control.kind == FakeView::Kind::TextBox) rig.view.Type(name, "x");
    if (control.kind == FakeView::Kind::List) rig.view.SetIndexSilently(name, 1);
  }
  rig.view.Pick("protocol", 0);
  const FakeView before = rig.view;

  ASSERT_TRUE(rig.protocol->Press(c.button));
  EXPECT_EQ(rig.Sent(), std::vector<std::string>{c.frame});
  EXPECT_EQ(rig.view.monitor.back(), std::string("发送: \r\n") + c.frame);

  const std::string after = c.after;
  const std::vector<std::string> changed = Changed(before, rig.view);
  if (after == "keep") {
    EXPECT_TRUE(changed.empty()) << changed.front();
  } else {
    EXPECT_EQ(changed, std::vector<std::string>{c.target});
    if (after == "none") {
      EXPECT_EQ(rig.view.ListIndex(c.target), -1);
    } else {
      EXPECT_EQ(rig.view.Text(c.target), after);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All21, ReadButton, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.button); });

// ---------------------------------------------------------------------------------------------
// Write buttons: frames for the values given, and nothing in the window changes.

struct WriteCase {
  const char* button;
  const char* control;  // nullptr for fixed commands
  const char* text;     // typed into the control, or nullptr
  int pick;             // entry picked in the control, or -1
  const char* frame;
  const char* question = nullptr;  // asked first (outside the stated limit), answered yes
};

const WriteCase kWriteCases[] = {
    {"Command13", nullptr, nullptr, -1, "01 06 01 0A 00 01 69 F4"},
    {"Command12", nullptr, nullptr, -1, "01 06 01 0A 00 00 A8 34"},
    {"Command19", nullptr, nullptr, -1, "01 06 00 0E 00 01 29 C9"},
    {"Command22", nullptr, nullptr, -1, "01 06 00 0E 00 00 E8 09"},
    {"Command38", nullptr, nullptr, -1, "01 06 00 25 55 AA 27 2E"},
    {"Command25", nullptr, nullptr, -1, "01 06 01 09 AA 55 E6 AB"},
    {"Command6", "bt", nullptr, 5, "01 06 00 03 00 05 B9 C9"},
    {"Command6", "bt", nullptr, 11, "01 06 00 03 00 0B 38 0D"},
    {"Command34", "sensor_type", nullptr, 2, "01 06 00 07 00 10 39 C7"},
    {"Command34", "sensor_type", nullptr, 10, "01 06 00 07 00 1E B8 03"},
    {"Command34", "sensor_type", nullptr, 0, "01 06 00 07 00 00 38 0B"},
    {"Command64", "usart_stop", nullptr, 2, "01 06 00 08 00 02 89 C9"},
    {"Command60", "usart_PS", nullptr, 2, "01 06 00 09 00 02 D8 09"},
    {"Command17", "DEP", nullptr, 4, "01 06 01 0B 00 04 F8 37"},
    {"Command3", "protocol", nullptr, 1, "01 06 00 10 00 01 49 CF"},
    {"Command3", "protocol", nullptr, 0, "01 06 00 10 00 00 88 0F"},
    {"Command3", "protocol", "协议2", -1, "01 06 00 10 00 01 49 CF"},  // typed, equal to an entry
    {"Command21", "fhGPRSaddr", "17", -1, "01 06 00 01 00 11 18 06"},
    {"Command21", "fhGPRSaddr", "65535", -1, "01 06 00 01 FF FF D9 BA",
     "站地址设置 65535 超出范围 1 到 247。\r\n仍然写入模块吗?"},
    {"Command21", "fhGPRSaddr", "0", -1, "01 06 00 01 00 00 D8 0A",
     "站地址设置 0 超出范围 1 到 247。\r\n仍然写入模块吗?"},
    {"Command27", "SNEDTIME", "300", -1, "01 06 00 0F 01 2C B9 84",
     "自动发送时间间隔（0.1S） 300 超出范围 1 到 255。\r\n仍然写入模块吗?"},
    {"Command14", "DEAT", "10", -1, "01 06 01 0C 00 0A C8 32"},
    {"Command28", "DEDT", "20", -1, "01 06 01 0D 00 14 19 FA"},
    {"Command33", "PWM_PSC", "255", -1, "01 06 01 0E 00 FF A9 B5"},
    {"Command9", "tadjust", "-0.5", -1, "01 06 00 04 FF FB C8 78"},
    {"Command9", "tadjust", "1.25", -1, "01 06 00 04 00 0C C8 0E"},
    {"Command9", "tadjust", "1.5", -1, "01 06 00 04 00 0F 88 0F"},
    {"Command9", "tadjust", "1.75", -1, "01 06 00 04 00 12 48 06"},
    {"Command9", "tadjust", "0.15", -1, "01 06 00 04 00 02 49 CA"},
    {"Command43", "ntcjust", "12.7", -1, "01 06 00 06 00 7F 28 2B"},
    {"Command43", "ntcjust", "-12.8", -1, "01 06 00 06 FF 80 29 9B"},
    {"Command39", "PWM_DATA", "-1", -1, "01 06 01 A4 FF FF C8 65"},
    {"Command39", "PWM_DATA", "100", -1, "01 06 01 A4 00 64 C8 3E"},
    {"Command39", "PWM_DATA", "2.5", -1, "01 06 01 A4 00 02 48 14"},
    {"Command39", "PWM_DATA", "-32768", -1, "01 06 01 A4 80 00 A8 15"},
    {"Command30", "DACOUT_Conversion_H", "100", -1, "01 06 02 1C 03 E8 49 0A"},
    {"Command30", "DACOUT_Conversion_H", "3276.7", -1, "01 06 02 1C 7F FF 29 C4"},
    {"Command32", "DACOUT_Conversion_L", "-10.5", -1, "01 06 02 30 FF 97 88 23"},
};

class WriteButton : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteButton, SendsItsFrameAndChangesNothingInTheWindow) {
  const WriteCase& c = GetParam();
  Rig rig;
  if (c.text != nullptr) rig.view.Type(c.control, c.text);
  if (c.pick >= 0) rig.view.Pick(c.control, c.pick);
  // A read first (kind 2), so that the kind checked below is the one the write set; its answer
  // shows the line does not echo.
  rig.PressAndReply("Command8", ReadReply("00 FD"));
  ASSERT_EQ(rig.protocol->ReplyKind(), 2);
  const auto readFrames = rig.Sent();
  ASSERT_EQ(readFrames.size(), 1u);
  rig.view.monitor.clear();
  const FakeView before = rig.view;

  if (c.question != nullptr) rig.dialogs.ExpectQuestion(c.question, true);
  ASSERT_TRUE(rig.protocol->Press(c.button));
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{readFrames[0], c.frame}));
  EXPECT_EQ(rig.protocol->ReplyKind(), std::string_view(c.button) == "Command25" ? 4 : 0);

  // The module's echo is only logged.
  rig.time.AdvanceBy(20);
  if (std::string_view(c.button) == "Command25") {
    rig.dialogs.Expect("复位成功", MsgIcon::None);
  }
  rig.ModuleSends(c.frame);
  rig.Settle();
  EXPECT_EQ(Received(rig.view), std::vector<std::string>{c.frame});
  const auto changed = Changed(before, rig.view);
  EXPECT_TRUE(changed.empty()) << changed.front();
}

INSTANTIATE_TEST_SUITE_P(All22, WriteButton, testing::ValuesIn(kWriteCases));

TEST(Buttons, TheWindowIsGivenExactlyTheButtonsOfTheTables) {
  std::set<std::string> tested;
  for (const auto& c : kReadCases) tested.insert(c.button);
  for (const auto& c : kWriteCases) tested.insert(c.button);
  ASSERT_EQ(tested.size(), 43u);
  const auto names = pipeline::Protocol::ButtonNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), tested);
  EXPECT_EQ(names.size(), 43u);
}

TEST(Buttons, AnUnknownNameDoesNothing) {
  Rig rig;
  ASSERT_TRUE(rig.protocol->Press("Command8"));  // a kind to keep
  EXPECT_FALSE(rig.protocol->Press("Command1"));
  EXPECT_FALSE(rig.protocol->Press("cmdOpenPort"));
  EXPECT_FALSE(rig.protocol->Press(""));
  EXPECT_EQ(rig.Sent().size(), 1u);
  EXPECT_EQ(rig.protocol->ReplyKind(), 2);
}

// ---------------------------------------------------------------------------------------------
// Decodings, from the replies the module gives.

struct TextDecodeCase {
  const char* button;
  const char* value;  // bytes 3 and 4
  const char* target;
  const char* text;
};

class TextDecoding : public testing::TestWithParam<TextDecodeCase> {};

TEST_P(TextDecoding, ShowsTheValue) {
  const auto& c = GetParam();
  Rig rig;
  const std::string reply = ReadReply(c.value);
  rig.PressAndReply(c.button, reply);
  EXPECT_EQ(rig.view.Text(c.target), c.text);
  EXPECT_EQ(Received(rig.view), std::vector<std::string>{reply});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TextDecoding,
    testing::Values(TextDecodeCase{"Command8", "00 FD", "TC", "25.3"},
                    TextDecodeCase{"Command8", "FF FB", "TC", "-0.5"},
                    TextDecodeCase{"Command8", "00 00", "TC", "0"},
                    TextDecodeCase{"Command8", "00 FA", "TC", "25"},
                    TextDecodeCase{"Command8", "01 2C", "TC", "30"},
                    TextDecodeCase{"Command8", "F8 00", "TC", "错误"},
                    TextDecodeCase{"Command8", "F8 01", "TC", "-204.7"},
                    TextDecodeCase{"Command11", "F8 00", "Module_T", "错误"},
                    TextDecodeCase{"Command11", "01 2C", "Module_T", "30"},
                    TextDecodeCase{"Command10", "F8 00", "tadjust", "-204.8"},
                    TextDecodeCase{"Command10", "7F FF", "tadjust", "3276.7"},
                    TextDecodeCase{"Command10", "80 00", "tadjust", "-3276.8"},
                    TextDecodeCase{"Command42", "FF 80", "ntcjust", "-12.8"},
                    TextDecodeCase{"Command29", "F8 00", "DACOUT_Conversion_H", "-204.8"},
                    TextDecodeCase{"Command31", "03 E8", "DACOUT_Conversion_L", "100"},
                    TextDecodeCase{"Command41", "FF FF", "RESDATA", "65535"},
                    TextDecodeCase{"Command41", "01 00", "RESDATA", "256"},
                    TextDecodeCase{"Command20", "00 11", "fhGPRSaddr", "17"},
                    TextDecodeCase{"Command36", "AB CD", "random_ID", "43981"},
                    TextDecodeCase{"Command40", "FF FF", "PWM_DATA", "65535"},
                    TextDecodeCase{"Command26", "01 0A", "SNEDTIME", "10"},
                    TextDecodeCase{"Command15", "FF 01", "DEAT", "1"},
                    TextDecodeCase{"Command18", "00 FF", "DEDT", "255"},
                    TextDecodeCase{"Command37", "12 34", "PWM_PSC", "52"}));

struct ListDecodeCase {
  const char* button;
  const char* value;
  const char* target;
  int index;
};

class ListDecoding : public testing::TestWithParam<ListDecodeCase> {};

TEST_P(ListDecoding, SelectsTheEntryOrLeavesTheListCleared) {
  const auto& c = GetParam();
  Rig rig;
  rig.PressAndReply(c.button, ReadReply(c.value));
  EXPECT_EQ(rig.view.ListIndex(c.target), c.index);
  EXPECT_EQ(Received(rig.view).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Replies, ListDecoding,
                         testing::Values(ListDecodeCase{"Command7", "00 05", "bt", 5},
                                         ListDecodeCase{"Command7", "00 0C", "bt", -1},
                                         ListDecodeCase{"Command7", "00 08", "bt", 5},  // guard
                                         ListDecodeCase{"Command7", "FF 0B", "bt", 11},
                                         ListDecodeCase{"Command35", "00 10", "sensor_type", 2},
                                         ListDecodeCase{"Command35", "00 1E", "sensor_type", 10},
                                         ListDecodeCase{"Command35", "00 00", "sensor_type", 0},
                                         ListDecodeCase{"Command35", "00 1F", "sensor_type", -1},
                                         ListDecodeCase{"Command35", "00 02", "sensor_type", -1},
                                         ListDecodeCase{"Command65", "00 02", "usart_stop", 2},
                                         ListDecodeCase{"Command65", "00 03", "usart_stop", -1},
                                         ListDecodeCase{"Command55", "00 01", "usart_PS", 1},
                                         ListDecodeCase{"Command16", "00 04", "DEP", 4},
                                         ListDecodeCase{"Command16", "00 05", "DEP", -1}));

TEST(ProtocolListDecoding, SelectsTheEntryAndItsTextOrKeepsWhatItHad) {
  Rig rig;
  rig.PressAndReply("Command24", ReadReply("00 01"));
  EXPECT_EQ(rig.view.ListIndex("protocol"), 1);
  EXPECT_EQ(rig.view.Text("protocol"), "协议2");

  rig.view.Type("protocol", "自定义");
  rig.PressAndReply("Command24", ReadReply("00 02"));
  EXPECT_EQ(rig.view.ListIndex("protocol"), -1);
  EXPECT_EQ(rig.view.Text("protocol"), "自定义");
}

TEST(AutoSendDecoding, PaintsByteFourTimes255) {
  Rig rig;
  EXPECT_EQ(rig.view.Colour("autosenden"), 0x404040u);
  rig.PressAndReply("Command2", ReadReply("00 00"));
  EXPECT_EQ(rig.view.Colour("autosenden"), 0x000000u);  // black
  rig.PressAndReply("Command2", ReadReply("00 02"));
  EXPECT_EQ(rig.view.Colour("autosenden"), 510u);
  // Last: once it reads on, a read of it is no longer sent (its frames would pass for the reply).
  rig.PressAndReply("Command2", ReadReply("00 01"));
  EXPECT_EQ(rig.view.Colour("autosenden"), 0x0000FFu);  // red
}

TEST(Decoding, DecodedValueIsSharedAndKeptByTheSignedDecodings) {
  Rig rig;
  EXPECT_EQ(rig.protocol->DecodedValue(), 0.0F);
  rig.PressAndReply("Command10", ReadReply("FF FB"));
  EXPECT_EQ(rig.protocol->DecodedValue(), -5.0F);
  rig.PressAndReply("Command41", ReadReply("00 FD"));  // unsigned: not through DecodedValue
  EXPECT_EQ(rig.protocol->DecodedValue(), -5.0F);
  rig.PressAndReply("Command8", ReadReply("F8 00"));
  EXPECT_EQ(rig.protocol->DecodedValue(), -2048.0F);
}

TEST(Decoding, RegionalSeparatorIsUsedBothWays) {
  Rig rig;
  rig.view.separator = ",";
  rig.PressAndReply("Command8", ReadReply("00 FD"));
  EXPECT_EQ(rig.view.Text("TC"), "25,3");
  rig.PressAndReply("Command10", ReadReply("FF FB"));
  EXPECT_EQ(rig.view.Text("tadjust"), "-0,5");

  rig.view.Type("tadjust", "12,5");
  ASSERT_TRUE(rig.protocol->Press("Command9"));
  EXPECT_EQ(rig.Sent().back(), "01 06 00 04 00 7D 08 2A");

  rig.view.Type("tadjust", "12.5");  // not this user's decimal point
  rig.dialogs.Expect("输入的数值无效!", MsgIcon::Information);
  const auto sent = rig.Sent().size();
  ASSERT_TRUE(rig.protocol->Press("Command9"));
  EXPECT_EQ(rig.Sent().size(), sent);
}

// ---------------------------------------------------------------------------------------------
// The pipeline: sending, station address, closed port.

TEST(SendHexCommand, StationAddressIsReadAfreshAtEveryPress) {
  const struct {
    const char* slaveaddr;
    const char* frame;
  } cases[] = {{"1", "01 03 00 00 00 01 84 0A"},
               {"17", "11 03 00 00 00 01 86 9A"},
               {" 7 ", "07 03 00 00 00 01 84 6C"},
               {"0", "00 03 00 00 00 01 85 DB"},
               {"255", "FF 03 00 00 00 01 91 D4"}};
  Rig rig;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    rig.view.Type("Slaveaddr", c.slaveaddr);
    ASSERT_TRUE(rig.protocol->Press("Command8"));
    expected.push_back(c.frame);
  }
  EXPECT_EQ(rig.Sent(), expected);
}

TEST(SendHexCommand, LogsTheFrameAfterSendingIt) {
  Rig rig;
  EXPECT_EQ(rig.protocol->SendHexCommand("01 03 00 00 00 01"), pipeline::SendResult::Sent);
  EXPECT_EQ(rig.Sent(), std::vector<std::string>{"01 03 00 00 00 01 84 0A"});
  EXPECT_EQ(rig.view.monitor, std::vector<std::string>{"发送: \r\n01 03 00 00 00 01 84 0A"});

  rig.protocol->SetAllowMonitor(false);
  EXPECT_EQ(rig.protocol->SendHexCommand("01 03 00 05 00 01"), pipeline::SendResult::Sent);
  EXPECT_EQ(rig.view.monitor.size(), 1u);
  EXPECT_EQ(rig.Sent().size(), 2u);
}

TEST(SendHexCommand, RefusesTextThatIsNotRequestText) {
  Rig rig;
  for (const char* bad : {"01  03", "01 3G", "", "01 100"}) {
    EXPECT_EQ(rig.protocol->SendHexCommand(bad), pipeline::SendResult::BadText) << bad;
  }
  EXPECT_TRUE(rig.Sent().empty());
  EXPECT_TRUE(rig.view.monitor.empty());
}

TEST(SendHexCommand, ClosedPortShowsTheBoxAndKeepsTheKindAndTheClearedField) {
  Rig rig;
  rig.view.Type("TC", "25.3");
  rig.oComm.CloseComm();
  rig.dialogs.Expect("串口未打开!", MsgIcon::Information);
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  EXPECT_EQ(rig.view.Text("TC"), "");
  EXPECT_EQ(rig.protocol->ReplyKind(), 2);
  EXPECT_TRUE(rig.Sent().empty());
  EXPECT_TRUE(rig.view.monitor.empty());

  rig.dialogs.Expect("串口未打开!", MsgIcon::Information);
  ASSERT_TRUE(rig.protocol->Press("Command25"));
  EXPECT_EQ(rig.protocol->ReplyKind(), 4);
}

// ---------------------------------------------------------------------------------------------
// Reply intake and its timing.

class ReplyTiming : public testing::Test {
 protected:
  ReplyTiming() {
    onComm_ = rig.oComm.OnComm.Subscribe([this] { onCommAt.push_back(rig.time.Now()); });
  }
  Rig rig;
  std::vector<std::uint64_t> onCommAt;

 private:
  platform::Subscription onComm_;
};

TEST_F(ReplyTiming, ParseReplyRuns300msAfterItsOnComm) {
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  rig.time.AdvanceBy(20);
  rig.ModuleSends(ReadReply("00 FD"));
  ASSERT_TRUE(rig.time.RunUntil([&] { return !onCommAt.empty(); }, 1000));
  EXPECT_TRUE(rig.Timer1.Enabled());
  rig.time.AdvanceBy(299);
  EXPECT_EQ(rig.view.Text("TC"), "");
  rig.time.AdvanceBy(1);
  EXPECT_EQ(rig.view.Text("TC"), "25.3");
  EXPECT_FALSE(rig.Timer1.Enabled());  // one-shot
  EXPECT_EQ(rig.Timer1.TickCount(), 1u);
  EXPECT_EQ(rig.oComm.DataLen(), 0);
}

TEST_F(ReplyTiming, ASecondOnCommWithin300msDoesNotRestartTheDelayAndBothFramesAreLogged) {
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  rig.time.AdvanceBy(20);
  rig.ModuleSends(ReadReply("00 FD"));
  ASSERT_TRUE(rig.time.RunUntil([&] { return onCommAt.size() == 1; }, 1000));
  rig.time.AdvanceBy(40);
  rig.ModuleSends(ReadReply("00 FA"));
  ASSERT_TRUE(rig.time.RunUntil([&] { return onCommAt.size() == 2; }, 1000));
  ASSERT_LT(onCommAt[1] - onCommAt[0], 300u);

  // Taken 300 ms after the first OnComm, both frames in one take.
  rig.time.AdvanceBy(onCommAt[0] + 299 - rig.time.Now());
  EXPECT_EQ(rig.oComm.DataLen(), 14);
  rig.time.AdvanceBy(1);
  EXPECT_EQ(rig.oComm.DataLen(), 0);
  EXPECT_EQ(rig.protocol->ReplyData().size(), 14u);
  EXPECT_EQ(rig.Timer1.TickCount(), 1u);
  // Each frame on its own line: the first answers the read; the second, which would have
  // answered it too, is a repeat and decoded nowhere (automatic sending was never seen on).
  EXPECT_EQ(Received(rig.view), (std::vector<std::string>{ReadReply("00 FD"), ReadReply("00 FA")}));
  EXPECT_EQ(rig.view.Text("TC"), "25.3");
  EXPECT_EQ(rig.view.monitor.back(), "重复的应答");
}

TEST_F(ReplyTiming, ALateReplyWithinTwoSecondsIsDecodedByTheKindOfItsRequest) {
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  rig.Settle();  // no answer yet
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  rig.ModuleSends(ReadReply("00 FD"));  // the first request's answer, at last
  rig.Settle();
  EXPECT_EQ(rig.view.Text("TC"), "25.3");
  EXPECT_EQ(rig.view.Text("RESDATA"), "");
  // The second read never gets its answer: two seconds after it went out, "无应答".
  rig.Settle();
  ASSERT_GE(rig.view.monitor.size(), 2u);
  EXPECT_EQ(rig.view.monitor[rig.view.monitor.size() - 2], "无应答");
  EXPECT_EQ(rig.view.monitor.back(), pipeline::kNoAnswerHint);
  EXPECT_EQ(rig.protocol->OutstandingRequests(), 0u);
}

TEST_F(ReplyTiming, ARequestUnansweredForTwoSecondsGivesNoAnswerOnceAndAReplyAfterItIsUnasked) {
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  const std::uint64_t sentAt = rig.time.Now();
  std::optional<std::uint64_t> noAnswerAt;
  while (!noAnswerAt && rig.time.Now() < sentAt + 5000) {
    rig.time.AdvanceBy(1);
    if (std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "无应答") > 0) noAnswerAt = rig.time.Now();
  }
  ASSERT_TRUE(noAnswerAt.has_value());
  EXPECT_GE(*noAnswerAt - sentAt, 2000u);
  EXPECT_LT(*noAnswerAt - sentAt, 2050u);  // at the first poll after the two seconds
  rig.ModuleSends(ReadReply("00 FD"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("RESDATA"), "");  // too late: it answers nothing
  EXPECT_EQ(Received(rig.view), std::vector<std::string>{ReadReply("00 FD")});
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "无应答"), 1);
}

TEST_F(ReplyTiming, AnUnaskedFrameOfTheAutomaticSendingGoesIntoTCAndNowhereElse) {
  rig.PressAndReply("Command41", ReadReply("00 34"));
  ASSERT_EQ(rig.view.Text("RESDATA"), "52");
  // The window has reason to think automatic sending is on: 自动发送功能 read 1.
  rig.PressAndReply("Command2", ReadReply("00 01"));
  const int kind = rig.protocol->ReplyKind();
  rig.ModuleSends(ReadReply("00 FA"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("RESDATA"), "52");
  EXPECT_EQ(rig.view.Text("TC"), "25");
  // Protocol 2: registers 0 to 4, the temperature first.
  codec::Bytes five = Hex("01 03 0A 00 FB 01 06 00 34 00 00 00 00");
  codec::AppendCRC(five);
  rig.ModuleSends(codec::GetHEXString(five));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("TC"), "25.1");
  EXPECT_EQ(rig.view.Text("RESDATA"), "52");
  EXPECT_EQ(Received(rig.view).size(), 4u);
  EXPECT_EQ(rig.protocol->ReplyKind(), kind);
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "未请求的帧"), 0);
}

// While the module may send on its own in "协议1", its frames have the shape of a one-register
// reply: a read of any register but the temperature is not sent, its field stays cleared and the
// monitor box says why. Each reason, and what ends it.
struct MimicStep {
  std::string button;  // pressed; empty: the module sends frame unasked
  std::string frame;   // the reply (empty: a write's copy) or the unasked frame, hex
};
struct MimicCase {
  std::string name;
  std::vector<MimicStep> steps;
  bool blocked;
};
void PrintTo(const MimicCase& c, std::ostream* os) { *os << c.name; }

class AutoSendMimic : public testing::TestWithParam<MimicCase> {};

TEST_P(AutoSendMimic, AOneRegisterReadIsSentOnlyWhenNoAutomaticFrameCanPassForItsReply) {
  const MimicCase& c = GetParam();
  Rig rig;
  for (const MimicStep& step : c.steps) {
    if (step.button.empty()) {
      rig.ModuleSends(step.frame);
      rig.Settle();
    } else if (!step.frame.empty()) {
      rig.PressAndReply(step.button, step.frame);
    } else {
      ASSERT_TRUE(rig.protocol->Press(step.button));
      rig.ModuleSends(rig.Sent().back());  // a write's answer is its copy
      rig.Settle();
    }
  }
  rig.view.Type("RESDATA", "old");
  const std::size_t sentBefore = rig.Sent().size();
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  EXPECT_EQ(rig.view.Text("RESDATA"), "");
  if (c.blocked) {
    EXPECT_EQ(rig.Sent().size(), sentBefore);
    EXPECT_EQ(rig.view.monitor.back(), pipeline::kAutoSendBlocksReadText);
    // The temperature is what either frame carries: its read still goes out.
    ASSERT_TRUE(rig.protocol->Press("Command8"));
    EXPECT_EQ(rig.Sent().size(), sentBefore + 1);
  } else {
    EXPECT_EQ(rig.Sent().size(), sentBefore + 1);
    rig.ModuleSends(ReadReply("00 34"));
    rig.Settle();
    EXPECT_EQ(rig.view.Text("RESDATA"), "52");
  }
  EXPECT_TRUE(rig.dialogs.Shown().empty());
}

std::string Framed(std::string_view hex) {
  codec::Bytes frame = Hex(hex);
  codec::AppendCRC(frame);
  return codec::GetHEXString(frame);
}

std::vector<MimicCase> MimicCases() {
  const MimicStep readOn{"Command2", ReadReply("00 01")};
  const MimicStep readOff{"Command2", ReadReply("00 00")};
  const MimicStep switchOn{"Command19", ""};
  const MimicStep switchOff{"Command22", ""};
  const MimicStep autoFrame{"", ReadReply("00 FA")};
  const MimicStep five{"", Framed("01 03 0A 00 FB 01 06 00 34 00 00 00 00")};
  return {
      {"nothing_known", {}, false},
      {"read_on", {readOn}, true},
      {"switched_on", {switchOn}, true},
      {"one_unasked_frame", {autoFrame}, true},
      {"another_stations_frame", {{"", Framed("02 03 02 00 FA")}}, false},
      {"read_on_then_switched_off", {readOn, switchOff}, false},
      {"read_off", {readOff}, false},
      {"frame_then_switched_off", {autoFrame, switchOff}, false},
      {"switched_on_in_protocol_2", {{"Command24", ReadReply("00 01")}, switchOn}, false},
      {"frames_of_protocol_2", {five, five, five}, false},
      {"switched_on_in_protocol_1", {{"Command24", ReadReply("00 00")}, switchOn}, true},
      {"protocol_2_then_a_one_register_frame", {five, five, five, autoFrame}, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Reasons, AutoSendMimic, testing::ValuesIn(MimicCases()),
                         [](const auto& info) { return info.param.name; });

// --- Only the reply to its own request lands in a field ----------------------------------------

std::size_t CountOf(const FakeView& view, std::string_view line) {
  return static_cast<std::size_t>(std::count(view.monitor.begin(), view.monitor.end(), std::string(line)));
}

// The module is slow: 电阻值's reply comes 2.5 s after its request, after "无应答". A read of the
// station pressed meanwhile waits until that reply has come, so it cannot take it.
TEST_F(ReplyTiming, AReadPressedAfterNoAnswerWaitsForTheLateReplyAndGetsItsOwn) {
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  const std::uint64_t sentAt = rig.time.Now();
  ASSERT_TRUE(rig.time.RunUntil([&] { return CountOf(rig.view, "无应答") == 1; }, 2100));
  ASSERT_TRUE(rig.protocol->Press("Command20"));
  EXPECT_EQ(rig.Sent().size(), 1u);  // held back
  EXPECT_EQ(rig.view.monitor.back(),
            std::string(pipeline::kHeldLog) + "\r\n01 03 00 01 00 01 D5 CA");
  EXPECT_EQ(rig.protocol->OutstandingRequests(), 1u);
  rig.time.AdvanceBy(sentAt + 2500 - rig.time.Now());
  rig.ModuleSends(ReadReply("00 34"));  // 电阻值's reply, at last
  ASSERT_TRUE(rig.time.RunUntil([&] { return rig.Sent().size() == 2; }, 1000));
  EXPECT_EQ(CountOf(rig.view, "迟到的应答"), 1u);
  EXPECT_EQ(rig.view.Text("RESDATA"), "");
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), " ");
  EXPECT_EQ(rig.Sent().back(), "01 03 00 01 00 01 D5 CA");
  rig.time.AdvanceBy(20);
  rig.ModuleSends(ReadReply("00 07"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), "7");
  EXPECT_EQ(rig.protocol->OutstandingRequests(), 0u);
}

// When the late reply never comes, what waits goes out once its wait is over, in the order
// pressed; the same read asked again does not wait (either reply answers it).
TEST_F(ReplyTiming, WhatWaitsGoesOutInOrderOnceALateReplyCanNoLongerCome) {
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  ASSERT_TRUE(rig.time.RunUntil([&] { return CountOf(rig.view, "无应答") == 1; }, 2100));
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  EXPECT_EQ(rig.Sent().size(), 2u);
  rig.Settle();
  rig.Settle();
  ASSERT_EQ(CountOf(rig.view, "无应答"), 2u);
  const std::uint64_t secondGivenUpAt = rig.time.Now();
  ASSERT_TRUE(rig.protocol->Press("Command20"));
  rig.view.Type("Slaveaddr", "2");  // a read of another station need not wait, but keeps its turn
  ASSERT_TRUE(rig.protocol->Press("Command20"));
  EXPECT_EQ(rig.Sent().size(), 2u);
  ASSERT_TRUE(rig.time.RunUntil([&] { return rig.Sent().size() == 4; }, 5000));
  EXPECT_GE(rig.time.Now(), secondGivenUpAt + pipeline::ReplyMatcher::kLateWaitMs);
  EXPECT_LT(rig.time.Now(), secondGivenUpAt + pipeline::ReplyMatcher::kLateWaitMs + 50);
  EXPECT_EQ(rig.Sent()[2], "01 03 00 01 00 01 D5 CA");
  EXPECT_EQ(rig.Sent()[3], "02 03 00 01 00 01 D5 F9");
}

// Two reads pressed before either is answered; the module answers the first twice.
TEST_F(ReplyTiming, ASecondCopyOfOneReadsReplyDoesNotAnswerTheReadWaitingBehindIt) {
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  ASSERT_TRUE(rig.protocol->Press("Command20"));
  rig.time.AdvanceBy(20);
  rig.ModuleSends(ReadReply("00 34"));
  rig.ModuleSends(ReadReply("00 34"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("RESDATA"), "52");
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), " ");
  EXPECT_EQ(rig.view.monitor.back(), "重复的应答");
  rig.ModuleSends(ReadReply("00 07"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), "7");
}

// An automatic frame (the temperature, 250) comes between a read of the station and its reply,
// before anything showed the module sends on its own: either could be the reply, so the read
// shows nothing, in one take or in two.
TEST_F(ReplyTiming, AReadAnsweredByTwoDifferentFramesShowsNeither) {
  for (const int gapMs : {2, 500}) {
    SCOPED_TRACE(gapMs);
    Rig fresh;
    ASSERT_TRUE(fresh.protocol->Press("Command20"));
    fresh.time.AdvanceBy(5);
    fresh.ModuleSends(ReadReply("00 FA"));
    fresh.time.AdvanceBy(static_cast<std::uint64_t>(gapMs));
    fresh.ModuleSends(ReadReply("00 07"));
    fresh.Settle();
    EXPECT_EQ(fresh.view.Text("fhGPRSaddr"), " ");
    EXPECT_EQ(fresh.view.monitor.back(), pipeline::kContradictedNote);
    EXPECT_EQ(Received(fresh.view).size(), 2u);
    // Such a frame may be automatic sending: the next read of a setting is not sent.
    const std::size_t sent = fresh.Sent().size();
    ASSERT_TRUE(fresh.protocol->Press("Command41"));
    EXPECT_EQ(fresh.Sent().size(), sent);
  }
  // The temperature's read: either frame carries it, and it stays.
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  rig.time.AdvanceBy(5);
  rig.ModuleSends(ReadReply("00 FA"));
  rig.ModuleSends(ReadReply("00 FB"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("TC"), "25");
}

// Nothing says the module sends on its own: an unasked frame is logged with a note and decoded
// nowhere, until such frames have come three times (then they show it on).
TEST_F(ReplyTiming, WithoutReasonToThinkAutomaticSendingOnAnUnaskedFrameIsOnlyLogged) {
  rig.ModuleSends(ReadReply("00 FA"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("TC"), "");
  EXPECT_EQ(rig.view.monitor.back(), "未请求的帧");
  rig.ModuleSends(ReadReply("00 FB"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("TC"), "");
  rig.ModuleSends(ReadReply("00 FC"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("TC"), "25.2");
  // Another station's frame never goes there.
  codec::Bytes other = Hex("02 03 02 01 00");
  codec::AppendCRC(other);
  rig.ModuleSends(codec::GetHEXString(other));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("TC"), "25.2");
  EXPECT_EQ(rig.view.monitor.back(), "未请求的帧");
}

// An adapter that adds a 0x00 at turnaround: the reply still counts, the byte is logged.
TEST_F(ReplyTiming, AReplyFollowedByAStrayByteIsThatReply) {
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  rig.ModuleSends(ReadReply("00 34") + " 00");
  rig.Settle();
  EXPECT_EQ(rig.view.Text("RESDATA"), "52");
  EXPECT_EQ(rig.view.monitor.back(), "多余的字节: 00");
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "无应答"), 0);
}

TEST_F(ReplyTiming, BytesGatheredBeforeAPressCannotAnswerItButLaterTakesCan) {
  // Noise is in and waits for its take when the read goes out; the take is dropped.
  rig.ModuleSends("55 AA 13 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A");
  ASSERT_TRUE(rig.time.RunUntil([&] { return !onCommAt.empty(); }, 1000));
  rig.time.AdvanceBy(100);
  ASSERT_TRUE(rig.protocol->Press("Command20"));
  rig.time.AdvanceBy(400);
  ASSERT_EQ(rig.protocol->ReplyData().size(), 20u);
  // The reply, in a take of its own, is shorter than what came before the press.
  rig.ModuleSends(ReadReply("00 07"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), "7");
  EXPECT_EQ(rig.protocol->OutstandingRequests(), 0u);
}

TEST_F(ReplyTiming, TwoQuickPressesOfOneButtonTakeTwoReplies) {
  ASSERT_TRUE(rig.protocol->Press("Command20"));
  ASSERT_TRUE(rig.protocol->Press("Command20"));
  rig.ModuleSends(ReadReply("00 07"));
  rig.ModuleSends(ReadReply("00 07"));
  rig.Settle();
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), "7");
  EXPECT_EQ(Received(rig.view).size(), 2u);
  EXPECT_EQ(rig.protocol->OutstandingRequests(), 0u);
  rig.Settle();
  rig.Settle();
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "无应答"), 0);
}

TEST_F(ReplyTiming, BeforeAnyPressAFrameIsOnlyLogged) {
  const FakeView before = rig.view;
  rig.ModuleSends("01 06 00 0E 00 01 29 C9");
  rig.Settle();
  EXPECT_EQ(Received(rig.view), std::vector<std::string>{"01 06 00 0E 00 01 29 C9"});
  EXPECT_TRUE(Changed(before, rig.view).empty());
}

TEST_F(ReplyTiming, BadCrcShortTakesAndNoReplyAreDroppedSilently) {
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  for (const char* take : {"01 03 02 00 FD 79 C6", "01 03 02 01 FD 79 C5", "01", "01 03"}) {
    rig.ModuleSends(take);
    rig.Settle();
    EXPECT_EQ(rig.oComm.DataLen(), 0) << take;  // taken, then dropped
    EXPECT_EQ(codec::GetHEXString(rig.protocol->ReplyData()), take);
  }
  rig.Settle();
  EXPECT_EQ(rig.view.Text("TC"), "");
  EXPECT_TRUE(Received(rig.view).empty());
}

TEST_F(ReplyTiming, KindMinusOneTurnsTheIntakeOff) {
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  rig.protocol->SetReplyKind(-1);
  rig.ModuleSends(ReadReply("00 FD"));
  ASSERT_TRUE(rig.time.RunUntil([&] { return !onCommAt.empty(); }, 1000));
  EXPECT_FALSE(rig.Timer1.Enabled());
  rig.Settle();
  EXPECT_EQ(rig.oComm.DataLen(), 7);  // the bytes wait in cComm's buffer

  // A tick (the detector's timer) only stops the timer.
  rig.Timer1.SetEnabled(true);
  rig.time.AdvanceBy(300);
  EXPECT_FALSE(rig.Timer1.Enabled());
  EXPECT_EQ(rig.oComm.DataLen(), 7);
  EXPECT_EQ(rig.view.Text("TC"), "");
  EXPECT_TRUE(Received(rig.view).empty());

  // The next button turns it on again; the waiting bytes come with the next take.
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  rig.ModuleSends(ReadReply("00 FD"));
  rig.Settle();
  EXPECT_EQ(rig.protocol->ReplyData().size(), 14u);
}

TEST_F(ReplyTiming, BytesLeftWaitingWhileTheIntakeWasOffDoNotHoldOffNoAnswer) {
  rig.protocol->SetReplyKind(-1);
  rig.ModuleSends(ReadReply("00 FD"));
  rig.Settle();
  ASSERT_EQ(rig.oComm.DataLen(), 7);  // nobody takes them until the next burst
  ASSERT_TRUE(rig.protocol->Press("Command20"));
  rig.time.AdvanceBy(2100);
  ASSERT_GE(rig.view.monitor.size(), 2u);
  EXPECT_EQ(rig.view.monitor[rig.view.monitor.size() - 2], "无应答");
}

TEST_F(ReplyTiming, TheWindowsTickHandlerRunsBeforeALaterSubscriber) {
  // A detector subscribes after the protocol and re-arms the timer on its tick.
  auto detector = rig.Timer1.Tick.Subscribe([this] { rig.Timer1.SetEnabled(true); });
  rig.protocol->SetReplyKind(-1);
  rig.Timer1.SetEnabled(true);
  rig.time.AdvanceBy(300);
  EXPECT_TRUE(rig.Timer1.Enabled());
  EXPECT_EQ(rig.Timer1.TickCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The guard of "bt".

TEST(BaudGuard, PickingFortyThreeThousandShows9600) {
  Rig rig;
  rig.view.Pick("bt", 8);
  EXPECT_EQ(rig.view.ListIndex("bt"), 5);
  for (int index : {-1, 0, 7, 9, 11}) {
    rig.view.Pick("bt", index);
    EXPECT_EQ(rig.view.ListIndex("bt"), index);
  }
}

TEST(BaudGuard, Command6NeverWritesEight) {
  Rig rig;
  rig.view.Pick("bt", 8);
  ASSERT_TRUE(rig.protocol->Press("Command6"));
  // Even when the window missed the change event, leaving the list runs the guard.
  rig.view.SetIndexSilently("bt", 8);
  ASSERT_TRUE(rig.protocol->Press("Command6"));
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"01 06 00 03 00 05 B9 C9",
                                                  "01 06 00 03 00 05 B9 C9"}));
  EXPECT_EQ(rig.view.ListIndex("bt"), 5);
}

// ---------------------------------------------------------------------------------------------
// Refusals: each with its message, nothing on the line and nothing logged.

TEST(StationAddressRefusal, ReadAndWriteButtonsSendNothing) {
  for (const char* bad : {"", " ", "abc", "256", "-1", "1000", "1.5", "99999999999"}) {
    SCOPED_TRACE(std::string("Slaveaddr \"") + bad + "\"");
    Rig rig;
    rig.view.Type("Slaveaddr", bad);
    rig.view.Type("TC", "25.3");
    rig.dialogs.Expect("站地址无效，请输入0-255之间的整数!", MsgIcon::Information);
    ASSERT_TRUE(rig.protocol->Press("Command8"));
    EXPECT_EQ(rig.protocol->ReplyKind(), 2);
    EXPECT_EQ(rig.view.Text("TC"), "");  // as for a closed port

    rig.view.Type("tadjust", "1");
    rig.dialogs.Expect("站地址无效，请输入0-255之间的整数!", MsgIcon::Information);
    ASSERT_TRUE(rig.protocol->Press("Command9"));
    EXPECT_EQ(rig.protocol->ReplyKind(), 0);  // set before the address is judged
    rig.dialogs.Expect("站地址无效，请输入0-255之间的整数!", MsgIcon::Information);
    ASSERT_TRUE(rig.protocol->Press("Command25"));
    EXPECT_EQ(rig.protocol->ReplyKind(), 4);

    EXPECT_TRUE(rig.Sent().empty());
    EXPECT_TRUE(rig.view.monitor.empty());
  }
}

TEST(ValueRefusal, UnencodableValuesSendNothing) {
  const struct {
    const char* button;
    const char* control;
    const char* text;
  } cases[] = {
      {"Command21", "fhGPRSaddr", ""},       {"Command21", "fhGPRSaddr", " "},
      {"Command21", "fhGPRSaddr", "65536"},  {"Command21", "fhGPRSaddr", "70000"},
      {"Command21", "fhGPRSaddr", "-1"},     {"Command27", "SNEDTIME", "abc"},
      {"Command14", "DEAT", "1e2"},          {"Command28", "DEDT", "0x10"},
      {"Command33", "PWM_PSC", "1,000"},     {"Command9", "tadjust", "3276.8"},
      {"Command43", "ntcjust", "-3276.9"},   {"Command30", "DACOUT_Conversion_H", "１２"},
      {"Command32", "DACOUT_Conversion_L", ""}, {"Command39", "PWM_DATA", "32768"},
      {"Command39", "PWM_DATA", "-32769"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " with \"" + c.text + "\"");
    Rig rig;
    rig.view.Type(c.control, c.text);
    ASSERT_TRUE(rig.protocol->Press("Command8"));  // kind 2, which the refused write replaces
    rig.view.monitor.clear();
    const FakeView before = rig.view;
    rig.dialogs.Expect("输入的数值无效!", MsgIcon::Information);
    ASSERT_TRUE(rig.protocol->Press(c.button));
    EXPECT_EQ(rig.Sent().size(), 1u);
    EXPECT_TRUE(rig.view.monitor.empty());
    EXPECT_TRUE(Changed(before, rig.view).empty());
    EXPECT_EQ(rig.protocol->ReplyKind(), 0);
  }
}

TEST(SelectionRefusal, ListButtonsWithoutSelectionAskForOne) {
  for (const char* button : {"Command6", "Command34", "Command64", "Command60", "Command17",
                             "Command3"}) {
    SCOPED_TRACE(button);
    Rig rig;
    ASSERT_TRUE(rig.protocol->Press("Command8"));  // a kind to keep
    rig.dialogs.Expect("请先选择\r\n", MsgIcon::None);
    ASSERT_TRUE(rig.protocol->Press(button));
    EXPECT_EQ(rig.protocol->ReplyKind(), 2);
    EXPECT_EQ(rig.Sent().size(), 1u);
    EXPECT_EQ(rig.view.monitor.size(), 1u);
  }
}

TEST(SelectionRefusal, ProtocolTextCountsOnlyWhenItEqualsAnEntry) {
  Rig rig;
  rig.view.Type("protocol", "协议1");
  ASSERT_TRUE(rig.protocol->Press("Command3"));
  EXPECT_EQ(rig.Sent(), std::vector<std::string>{"01 06 00 10 00 00 88 0F"});
  for (const char* typed : {"请选择", "协议3", " 协议1", ""}) {
    rig.view.Type("protocol", typed);
    rig.dialogs.Expect("请先选择\r\n", MsgIcon::None);
    ASSERT_TRUE(rig.protocol->Press("Command3"));
  }
  EXPECT_EQ(rig.Sent().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Replies that must not be decoded.

TEST(ExceptionReply, IsLoggedButNotDecoded) {
  Rig rig;
  rig.view.Type("tadjust", "x");
  rig.PressAndReply("Command8", "01 83 02 C0 F1");
  EXPECT_EQ(rig.view.Text("TC"), "");  // not -1614.3
  EXPECT_EQ(Received(rig.view), std::vector<std::string>{"01 83 02 C0 F1"});
  EXPECT_EQ(rig.protocol->DecodedValue(), 0.0F);

  rig.PressAndReply("Command2", "01 83 02 C0 F1");
  EXPECT_EQ(rig.view.Colour("autosenden"), 0x404040u);
  rig.PressAndReply("Command25", "01 86 02 C3 A1");  // no "复位成功"
  EXPECT_EQ(Received(rig.view).size(), 3u);
}

class MissingBytes : public testing::TestWithParam<ReadCase> {};

TEST_P(MissingBytes, AValidFourByteFrameChangesNoField) {
  const ReadCase& c = GetParam();
  Rig rig;
  rig.PressAndReply("Command10", ReadReply("F8 00"));  // DecodedValue -2048
  rig.view.Pick("protocol", 1);
  ASSERT_TRUE(rig.protocol->Press(c.button));
  const FakeView before = rig.view;
  rig.ModuleSends("01 03 40 21");  // right CRC, no value
  rig.Settle();
  const auto changed = Changed(before, rig.view);
  EXPECT_TRUE(changed.empty()) << changed.front();
  EXPECT_EQ(Received(rig.view).back(), "01 03 40 21");
}

INSTANTIATE_TEST_SUITE_P(All21, MissingBytes, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.button); });

// ---------------------------------------------------------------------------------------------
// Reset confirmation.

TEST(ResetConfirmation, TheAnswerShowsTheBoxBeforeItsLogLineAndOnlyOnce) {
  Rig rig;
  rig.PressAndReply("Command20", ReadReply("00 01"));  // the line does not echo
  rig.view.monitor.clear();
  std::vector<std::size_t> logLinesWhileOpen;
  rig.dialogs.whileOpen = [&](const RecordingDialogs::Box&) {
    logLinesWhileOpen.push_back(Received(rig.view).size());
  };
  rig.dialogs.Expect("复位成功", MsgIcon::None);
  rig.PressAndReply("Command25", "01 06 01 09 AA 55 E6 AB");
  EXPECT_EQ(Received(rig.view).size(), 1u);

  rig.ModuleSends("01 06 00 0E 00 00 E8 09");  // another echo: no box
  rig.Settle();
  rig.ModuleSends("01 06 01 09 AA 55 E6 AB");  // the same echo again, unasked: no box either
  rig.Settle();
  EXPECT_EQ(logLinesWhileOpen, (std::vector<std::size_t>{0}));
  EXPECT_EQ(rig.dialogs.Shown().size(), 1u);
  EXPECT_EQ(Received(rig.view).size(), 3u);
  EXPECT_EQ(rig.protocol->ReplyKind(), 4);
}

TEST(ResetConfirmation, ATakeDuringTheOpenBoxDoesNotReplaceTheLoggedReply) {
  // A modal box lets timers run; a frame that arrives meanwhile is taken inside it.
  Rig rig;
  rig.PressAndReply("Command20", ReadReply("00 01"));  // the line does not echo
  bool once = false;
  rig.dialogs.whileOpen = [&](const RecordingDialogs::Box&) {
    if (std::exchange(once, true)) return;
    rig.ModuleSends("01 06 00 0E 00 00 E8 09");
    rig.Settle();
  };
  rig.dialogs.Expect("复位成功", MsgIcon::None);
  rig.PressAndReply("Command25", "01 06 01 09 AA 55 E6 AB");
  EXPECT_EQ(Received(rig.view), (std::vector<std::string>{ReadReply("00 01"), "01 06 00 0E 00 00 E8 09",
                                                          "01 06 01 09 AA 55 E6 AB"}));
}

// On a line whose echo nothing has shown, 复位 first reads the station address: the reset
// goes out once that read is answered, and its copy is then the module's answer.
TEST(ResetConfirmation, OnALineNotKnownAReadGoesFirstAndTheResetWaitsForItsAnswer) {
  Rig rig;
  rig.dialogs.Expect("复位成功", MsgIcon::None);
  ASSERT_TRUE(rig.protocol->Press("Command25"));
  EXPECT_EQ(rig.Sent(), std::vector<std::string>{"01 03 00 01 00 01 D5 CA"});
  EXPECT_EQ(rig.protocol->OutstandingRequests(), 2u);
  rig.time.AdvanceBy(20);
  rig.ModuleSends(ReadReply("00 01"));
  ASSERT_TRUE(rig.time.RunUntil([&] { return rig.Sent().size() == 2; }, 1000));
  EXPECT_EQ(rig.Sent().back(), "01 06 01 09 AA 55 E6 AB");
  EXPECT_EQ(rig.view.Text("fhGPRSaddr"), "");  // the read's reply is only logged
  rig.time.AdvanceBy(20);
  rig.ModuleSends("01 06 01 09 AA 55 E6 AB");
  rig.Settle();
  EXPECT_EQ(rig.dialogs.Shown().size(), 1u);
}

// An echoing adapter and no module: the read's echo shows the line echoes, the reset's lone
// copy is its echo. Where the read went unanswered and nothing showed the echo, a lone copy is
// not taken as the module's answer either.
TEST(ResetConfirmation, AnEchoAloneNeverShowsTheBox) {
  for (const bool readEchoed : {true, false}) {
    SCOPED_TRACE(readEchoed);
    Rig rig;
    ASSERT_TRUE(rig.protocol->Press("Command25"));
    if (readEchoed) rig.ModuleSends("01 03 00 01 00 01 D5 CA");
    ASSERT_TRUE(rig.time.RunUntil([&] { return rig.Sent().size() == 2; }, 3000));
    rig.ModuleSends("01 06 01 09 AA 55 E6 AB");
    rig.Settle();
    rig.Settle();
    rig.Settle();
    EXPECT_TRUE(rig.dialogs.Shown().empty());
    if (!readEchoed) {
      EXPECT_NE(std::find(rig.view.monitor.begin(), rig.view.monitor.end(), std::string(pipeline::kUnsureCopyNote)),
                rig.view.monitor.end());
    }
  }
}


// ---------------------------------------------------------------------------------------------
// The window explains itself: the restart a line setting needs, the causes of "无应答", and a
// question before a value outside its stated limit goes out.

namespace hints {

// "01 06 <reg> <value> <crc>": a write request and its answer.
std::string WriteFrame(std::string_view regAndValueHex) {
  codec::Bytes frame = Hex("01 06 " + std::string(regAndValueHex));
  codec::AppendCRC(frame);
  return codec::GetHEXString(frame);
}

struct RestartCase {
  const char* button;
  const char* control;
  const char* text;  // typed, or nullptr
  int pick;          // picked, or -1
  const char* regAndValue;
  const char* hint;
};

const RestartCase kRestartCases[] = {
    {"Command21", "fhGPRSaddr", "5", -1, "00 01 00 05",
     "新站号 5 在模块下次启动后生效 (重启模块); 之后\"通迅地址\"须改为 5"},
    {"Command6", "bt", nullptr, 6, "00 03 00 06",
     "新波特率 19200 在模块下次启动后生效 (重启模块); 之后串口面板的波特率须改为 19200"},
    {"Command60", "usart_PS", nullptr, 2, "00 09 00 02",
     "新校验 EVEN 在模块下次启动后生效 (重启模块); 之后串口面板的校验须改为 EVEN"},
    {"Command64", "usart_stop", nullptr, 2, "00 08 00 02",
     "新停止位 2.0 在模块下次启动后生效 (重启模块); 之后串口面板的停止位须改为 2.0"},
};

TEST(RestartHint, FollowsTheAnswerToAWriteOfEachLineSettingOnce) {
  for (const RestartCase& c : kRestartCases) {
    SCOPED_TRACE(c.button);
    Rig rig;
    if (c.text != nullptr) rig.view.Type(c.control, c.text);
    if (c.pick >= 0) rig.view.Pick(c.control, c.pick);
    ASSERT_TRUE(rig.protocol->Press(c.button));
    // Nothing before the module has answered.
    EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), c.hint), 0);
    rig.time.AdvanceBy(20);
    rig.ModuleSends(WriteFrame(c.regAndValue));
    rig.Settle();
    ASSERT_GE(rig.view.monitor.size(), 2u);
    EXPECT_EQ(rig.view.monitor.back(), c.hint);
    EXPECT_EQ(rig.view.monitor[rig.view.monitor.size() - 2], "接收: \r\n" + WriteFrame(c.regAndValue));
    EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), c.hint), 1);
  }
}

TEST(RestartHint, NotForOtherWritesNorForAnUnansweredOrRefusedOne) {
  Rig rig;
  rig.view.Type("tadjust", "1.5");
  rig.PressAndReply("Command9", WriteFrame("00 04 00 0F"));
  rig.view.Type("fhGPRSaddr", "5");
  ASSERT_TRUE(rig.protocol->Press("Command21"));
  rig.time.AdvanceBy(3000);  // no answer
  rig.view.Pick("bt", 6);
  ASSERT_TRUE(rig.protocol->Press("Command6"));
  codec::Bytes refusal = Hex("01 86 02");
  codec::AppendCRC(refusal);
  rig.ModuleSends(codec::GetHEXString(refusal));
  rig.Settle();
  for (const auto& line : rig.view.monitor) EXPECT_EQ(line.find("下次启动"), std::string::npos) << line;
}

TEST(NoAnswerHint, FollowsEachBatchOfNoAnswerLines) {
  Rig rig;
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  ASSERT_TRUE(rig.protocol->Press("Command41"));
  // Past the wait for their late replies too, so that the next read goes out at once.
  rig.time.AdvanceBy(pipeline::ReplyMatcher::kExpiryMs + pipeline::ReplyMatcher::kLateWaitMs + 100);
  EXPECT_EQ(rig.view.monitor.back(), pipeline::kNoAnswerHint);
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), "无应答"), 2);
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), pipeline::kNoAnswerHint),
            1);
  // An answered request gives no hint.
  rig.PressAndReply("Command41", ReadReply("00 34"));
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), pipeline::kNoAnswerHint),
            1);
  EXPECT_EQ(rig.view.monitor.back().rfind("接收: ", 0), 0u);
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  rig.time.AdvanceBy(3000);
  EXPECT_EQ(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), pipeline::kNoAnswerHint),
            2);
}

struct LimitCase {
  const char* button;
  const char* control;
  const char* text;
  const char* question;  // nullptr: inside the limit, sent without a question
  const char* regAndValue;  // what a yes sends
};

const LimitCase kLimitCases[] = {
    {"Command9", "tadjust", "20", "传感器温度校准(-12.8-12.7) 20 超出范围 -12.8 到 12.7",
     "00 04 00 C8"},
    {"Command9", "tadjust", "-12.9", "传感器温度校准(-12.8-12.7) -12.9 超出范围 -12.8 到 12.7",
     "00 04 FF 7F"},
    {"Command9", "tadjust", "12.7", nullptr, "00 04 00 7F"},
    {"Command43", "ntcjust", "12.8", "冷端温度校准(-12.8-12.7) 12.8 超出范围 -12.8 到 12.7",
     "00 06 00 80"},
    {"Command43", "ntcjust", "-12.8", nullptr, "00 06 FF 80"},
    {"Command21", "fhGPRSaddr", "248", "站地址设置 248 超出范围 1 到 247", "00 01 00 F8"},
    {"Command21", "fhGPRSaddr", "247", nullptr, "00 01 00 F7"},
    {"Command27", "SNEDTIME", "0", "自动发送时间间隔（0.1S） 0 超出范围 1 到 255",
     "00 0F 00 00"},
    {"Command27", "SNEDTIME", "1", nullptr, "00 0F 00 01"},
};

TEST(LimitQuestion, AValueOutsideTheLimitIsSentOnlyOnYes) {
  for (const LimitCase& c : kLimitCases) {
    for (bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.button) + " \"" + c.text + "\" answered " + (yes ? "yes" : "no"));
      Rig rig;
      rig.view.Type(c.control, c.text);
      if (c.question != nullptr) {
        rig.dialogs.ExpectQuestion(std::string(c.question) + "。\r\n仍然写入模块吗?", yes);
      }
      ASSERT_TRUE(rig.protocol->Press(c.button));
      if (c.question == nullptr || yes) {
        EXPECT_EQ(rig.Sent(), std::vector<std::string>{WriteFrame(c.regAndValue)});
        continue;
      }
      EXPECT_TRUE(rig.Sent().empty());
      EXPECT_EQ(rig.view.monitor, std::vector<std::string>{std::string("未发送: ") + c.question});
    }
  }
}

TEST(LimitQuestion, TheRegionalSeparatorIsUsedInTheQuestion) {
  Rig rig;
  rig.view.separator = ",";
  rig.view.Type("tadjust", "-20,5");
  rig.dialogs.ExpectQuestion(
      "传感器温度校准(-12.8-12.7) -20,5 超出范围 -12,8 到 12,7。\r\n仍然写入模块吗?", false);
  ASSERT_TRUE(rig.protocol->Press("Command9"));
  EXPECT_TRUE(rig.Sent().empty());
}

TEST(LimitQuestion, NotAskedWhenThePortIsClosedOrTheStationIsBad) {
  Rig rig;
  rig.view.Type("tadjust", "20");
  rig.view.Type("Slaveaddr", "300");
  rig.dialogs.Expect("站地址无效，请输入0-255之间的整数!", MsgIcon::Information);
  ASSERT_TRUE(rig.protocol->Press("Command9"));
  rig.view.Type("Slaveaddr", "1");
  rig.oComm.CloseComm();
  rig.dialogs.Expect("串口未打开!", MsgIcon::Information);
  ASSERT_TRUE(rig.protocol->Press("Command9"));
  EXPECT_TRUE(rig.Sent().empty());
}

}  // namespace hints

}  // namespace
}  // namespace pipelinetest
