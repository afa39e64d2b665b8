// The set buttons and the setting-mode commands against the simulated module over a real pty:
// each write is echoed, and reading the register back through the window shows the new value.
#include <QComboBox>
#include <charconv>
#include <set>

#include "E2eFixture.h"
#include "pipeline/CommandTables.h"

namespace e2e {
namespace {

struct WriteCase {
  const char* name;
  const char* setButton;
  const char* control;  // field or list the value comes from
  const char* value;    // text typed, or the entry chosen; '.' stands for the decimal separator
  const char* readButton;
  // A reading that the new setting changes: button, field and the range it must show.
  const char* effectButton = nullptr;
  const char* effectField = nullptr;
  double effectLo = 0;
  double effectHi = 0;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// Values other than the module's defaults, so that a write that did not land shows.
const WriteCase kCases[] = {
    {"StationAddress", "Command21", "fhGPRSaddr", "7", "Command20"},
    {"BaudRate", "Command6", "bt", "19200", "Command7"},
    {"SensorCorrection", "Command9", "tadjust", "1.5", "Command10", "Command8", "TC",
     kTemperatureLo + 1.5, kTemperatureHi + 1.5},
    {"ColdJunctionCorrection", "Command43", "ntcjust", "-0.5", "Command42", "Command11",
     "Module_T", kModuleTemperatureLo - 0.5, kModuleTemperatureHi - 0.5},
    {"SensorType", "Command34", "sensor_type", "RES", "Command35", "Command41", "RESDATA",
     kResResistanceLo, kResResistanceHi},
    {"StopBits", "Command64", "usart_stop", "2.0", "Command65"},
    {"Parity", "Command60", "usart_PS", "EVEN", "Command55"},
    {"AutoSendInterval", "Command27", "SNEDTIME", "25", "Command26"},
    {"AutoSendProtocol", "Command3", "protocol", "协议2", "Command24"},
};

class SetButton : public E2eTest, public ::testing::WithParamInterface<WriteCase> {
 protected:
  // The case's value with this locale's decimal separator.
  std::string Localised(std::string value) const {
    const auto dot = value.find('.');
    const bool isListEntry = qobject_cast<QComboBox*>(window->Control(GetParam().control));
    if (dot != std::string::npos && !isListEntry) value.replace(dot, 1, Sep());
    return value;
  }
  // Leaves the target showing nothing a reply could decode to.
  void Blank(const std::string& control) {
    if (auto* list = qobject_cast<QComboBox*>(window->Control(control))) {
      window->SetListIndex(control, -1);
      if (list->isEditable()) window->SetText(control, "?");
    } else {
      window->SetText(control, "?");
    }
  }
};

TEST_P(SetButton, TheModuleStoresTheValueAndReadsItBack) {
  const WriteCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  const std::string value = Localised(c.value);
  if (qobject_cast<QComboBox*>(window->Control(c.control))) {
    ASSERT_TRUE(window->SelectListText(c.control, value)) << value;
  } else {
    window->SetText(c.control, value);
  }
  const auto echo = PressAndAwaitReply(c.setButton);
  ASSERT_TRUE(echo.has_value()) << "no echo to " << c.setButton;
  // The module echoes a write it stored; a refusal would be an exception reply (01 86 ...).
  const std::string sent = Monitor().substr(Monitor().rfind(kSentLine) + kSentLine.size());
  EXPECT_EQ(*echo, sent.substr(0, sent.find("\r\n")));
  EXPECT_EQ(echo->substr(0, 5), "01 06");

  Blank(c.control);
  ASSERT_TRUE(PressAndAwaitReply(c.readButton).has_value()) << "no reply to " << c.readButton;
  EXPECT_EQ(Text(c.control), value) << "read back by " << c.readButton;

  if (c.effectButton != nullptr) {
    ASSERT_TRUE(PressAndAwaitReply(c.effectButton).has_value());
    const std::string shown = Text(c.effectField);
    double number = 0;
    if (const auto tenths = Tenths(c.effectField)) number = *tenths;
    else ADD_FAILURE() << c.effectField << " shows \"" << shown << "\"";
    EXPECT_GE(number, c.effectLo) << c.effectField << " " << shown;
    EXPECT_LE(number, c.effectHi) << c.effectField << " " << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, SetButton, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SetButtonTable : public E2eTest {};

TEST_F(SetButtonTable, CoversEverySetButtonWithAValueThatTheWindowShows) {
  ASSERT_NO_FATAL_FAILURE(StartSim());
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  std::set<std::string> visible;
  for (const pipeline::WriteCommand& row : pipeline::kWriteCommands) {
    QWidget* button = window->Control(row.button);
    if (row.source != device::ValueSource::Fixed && button != nullptr && button->isVisible()) {
      visible.emplace(row.button);
    }
  }
  std::set<std::string> covered;
  for (const WriteCase& c : kCases) covered.emplace(c.setButton);
  EXPECT_EQ(visible, covered);
}

class SettingMode : public E2eTest {};

TEST_F(SettingMode, IsEnteredAndLeft) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  // Written out by hand: the echoes of 06 to 0x010A with 1 and with 0.
  EXPECT_EQ(PressAndAwaitReply("Command13"), "01 06 01 0A 00 01 69 F4");
  EXPECT_EQ(PressAndAwaitReply("Command12"), "01 06 01 0A 00 00 A8 34");
  // The module goes on answering after leaving the mode.
  ASSERT_TRUE(PressAndAwaitReply("Command20").has_value());
  EXPECT_EQ(Text("fhGPRSaddr"), "1");
}

}  // namespace
}  // namespace e2e
