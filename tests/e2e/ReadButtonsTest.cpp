// Every read button the window shows, pressed against the simulated module over a real pty:
// each shows the module's value in its field, list or indicator.
#include <QColor>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "E2eFixture.h"
#include "pipeline/CommandTables.h"
#include "ui_qt/ShapeCircle.h"

namespace e2e {
namespace {

using Check = std::function<void()>;

std::set<std::string> VisibleReadButtons(ui_qt::QtMainWindow& window) {
  std::set<std::string> names;
  for (const pipeline::ReadCommand& row : pipeline::kReadCommands) {
    QWidget* button = window.Control(row.button);
    if (button != nullptr && button->isVisible()) names.emplace(row.button);
  }
  return names;
}

class ReadButtons : public E2eTest {
 protected:
  void ExpectTenthsWithin(const std::string& field, double lo, double hi) {
    const auto value = Tenths(field);
    ASSERT_TRUE(value.has_value()) << field << " shows \"" << Text(field) << "\"";
    EXPECT_GE(*value, lo) << field;
    EXPECT_LE(*value, hi) << field;
  }
  void ExpectWholeWithin(const std::string& field, int lo, int hi) {
    const std::string text = Text(field);
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size())
        << field << " shows \"" << text << "\"";
    EXPECT_GE(value, lo) << field;
    EXPECT_LE(value, hi) << field;
  }
};

TEST_F(ReadButtons, EveryVisibleReadButtonShowsTheModulesValue) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  const auto hardwareId = sim->HardwareId();
  ASSERT_TRUE(hardwareId.has_value()) << sim->Log();
  const auto exact = [this](const std::string& field, std::string want) {
    return [this, field, want] { EXPECT_EQ(Text(field), want) << field; };
  };
  // Button -> what its target must show for the module as it starts: station 1, 9600 8N1,
  // a K thermocouple, no corrections, auto-send off every 1.0 s with protocol 1.
  const std::map<std::string, Check> checks = {
      {"Command8", [this] { ExpectTenthsWithin("TC", kTemperatureLo, kTemperatureHi); }},
      {"Command11",
       [this] {
         ExpectTenthsWithin("Module_T", kModuleTemperatureLo, kModuleTemperatureHi);
       }},
      {"Command41",
       [this] { ExpectWholeWithin("RESDATA", kLoopResistanceLo, kLoopResistanceHi); }},
      {"Command20", exact("fhGPRSaddr", "1")},
      {"Command7", exact("bt", "9600")},
      {"Command10", exact("tadjust", "0")},
      {"Command42", exact("ntcjust", "0")},
      {"Command35", exact("sensor_type", "K")},
      {"Command65", exact("usart_stop", "1.0")},
      {"Command55", exact("usart_PS", "NONE")},
      {"Command26", exact("SNEDTIME", "10")},
      {"Command24", exact("protocol", "协议1")},
      {"Command36", exact("random_ID", std::to_string(*hardwareId))},
      {"Command2",
       [this] {
         auto* shape = dynamic_cast<ui_qt::ShapeCircle*>(window->Control("autosenden"));
         ASSERT_NE(shape, nullptr);
         EXPECT_EQ(shape->Fill(), QColor(0, 0, 0)) << "auto-send off paints the indicator black";
       }},
  };
  // The table covers what the window shows, no more and no less.
  std::set<std::string> covered;
  for (const auto& [name, check] : checks) covered.insert(name);
  ASSERT_EQ(VisibleReadButtons(*window), covered);

  // Targets a read does not clear get a value that no reply decodes to, so that a reply that
  // did not arrive cannot pass for one that did.
  window->SetText("ntcjust", "?");
  window->SetListIndex("protocol", -1);
  window->SetText("protocol", "?");

  for (const pipeline::ReadCommand& row : pipeline::kReadCommands) {
    const std::string name(row.button);
    if (!covered.contains(name)) continue;
    SCOPED_TRACE(name);
    const auto reply = PressAndAwaitReply(name);
    ASSERT_TRUE(reply.has_value()) << "no reply to " << name;
    // A one-register reply of the module's own station.
    EXPECT_EQ(reply->substr(0, 8), "01 03 02") << *reply;
    checks.at(name)();
  }
}

TEST_F(ReadButtons, TheRequestOnTheLineIsTheOneLogged) {
  ASSERT_NO_FATAL_FAILURE(StartOpen());
  ASSERT_TRUE(PressAndAwaitReply("Command8").has_value());
  // Written out by hand: station 1, read one register from 0x0000.
  const std::string request = "01 03 00 00 00 01 84 0A";
  EXPECT_NE(Monitor().find(std::string(kSentLine) + request + "\r\n"), std::string::npos);
  EXPECT_EQ(sim->LoggedFrames("rx "), std::vector<std::string>{request}) << sim->Log();
  const auto tx = sim->LoggedFrames("tx ");
  ASSERT_EQ(tx.size(), 1u);
  EXPECT_EQ(LastReceived(), tx.front()) << "the window logs the reply the module sent";
}

TEST_F(ReadButtons, AnOpenSensorShowsTheErrorMarker) {
  ASSERT_NO_FATAL_FAILURE(StartOpen({"--sensor-error"}));
  for (const auto& [button, field, shown] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Command8", "TC", "错误"},
           {"Command11", "Module_T", "错误"},
           {"Command41", "RESDATA", "65535"},
       }) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(PressAndAwaitReply(button).has_value());
    EXPECT_EQ(Text(field), shown);
  }
}

}  // namespace
}  // namespace e2e
