// The window explains itself, on the model against a simulated module in virtual time: after a
// line setting is written that it takes effect at the next start, after "无应答" the usual
// causes, and a value outside its stated limit is written only when the user says yes.
#include <string>

#include "ModelFixture.h"
#include "device/RegisterMap.h"
#include "pipeline/Protocol.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"

namespace windowtest {
namespace {

class HintsTest : public ModelTest {
 protected:
  void SetUp() override {
    library.AddPort(1);
    module = std::make_unique<sim::Tw17Model>(sim::ModuleConfig{}, 0);
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, *module);
    Start();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen());
  }
  void Settle() { time.AdvanceBy(2500); }
  bool MonitorHas(const std::string& line) { return Monitor().find(line + "\r\n") != std::string::npos; }

  std::unique_ptr<sim::Tw17Model> module;
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

TEST_F(HintsTest, AStationWrittenIsFollowedByTheRestartHintAndTheModuleKeepsItsOldOneMeanwhile) {
  window->Type("fhGPRSaddr", "5");
  window->Click("Command21");
  Settle();
  EXPECT_TRUE(MonitorHas("新站号 5 在模块下次启动后生效 (重启模块); 之后\"通迅地址\"须改为 5"))
      << Monitor();
  EXPECT_EQ(module->Register(device::registers::kStationAddress), 5);
  EXPECT_EQ(module->ActiveStation(), 1);  // as the hint says
  EXPECT_FALSE(MonitorHas(std::string(pipeline::kNoAnswerHint)));
}

TEST_F(HintsTest, AWrongStationGetsNoAnswerAndTheCauses) {
  window->SetText("Slaveaddr", "7");
  window->Click("Command8");
  Settle();
  const std::string both = "无应答\r\n" + std::string(pipeline::kNoAnswerHint) + "\r\n";
  EXPECT_NE(Monitor().find(both), std::string::npos) << Monitor();
}

TEST_F(HintsTest, TwentyTypedIntoACorrectionIsNotWrittenUnlessConfirmed) {
  const auto before = module->Register(device::registers::kSensorCorrection);
  window->Type("tadjust", "20");
  dialogs.ExpectQuestion({"传感器温度校准(-12.8-12.7) 20 超出范围 -12.8 到 12.7。\r\n仍然写入模块吗?",
                          "超出范围", false});
  window->Click("Command9");
  Settle();
  EXPECT_EQ(module->Register(device::registers::kSensorCorrection), before);
  EXPECT_TRUE(peer->Sent().empty());
  EXPECT_TRUE(MonitorHas("未发送: 传感器温度校准(-12.8-12.7) 20 超出范围 -12.8 到 12.7")) << Monitor();

  dialogs.ExpectQuestion({"传感器温度校准(-12.8-12.7) 20 超出范围 -12.8 到 12.7。\r\n仍然写入模块吗?",
                          "超出范围", true});
  window->Click("Command9");
  Settle();
  EXPECT_EQ(module->Register(device::registers::kSensorCorrection), 200);
}

}  // namespace
}  // namespace windowtest
