// The 温度曲线 window's model on virtual time against a simulated module: the polling rate at
// each interval, values only from the module's answer to the window's own read (never from an
// unasked frame or a refusal), the error marker as a gap, automatic sending as the source
// instead of polling, pause, clear, closing, a closed port and a busy line, the exports, and
// the menu entry and its key.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ModelFixture.h"
#include "codec/FrameCodec.h"
#include "device/RegisterMap.h"
#include "pipeline/CommandTables.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "window/Menus.h"
#include "window/curve/TemperatureCurve.h"

namespace windowtest {
namespace {

using namespace window::curve;

class FakeCurveView final : public CurveView {
 public:
  void Redraw() override { ++redraws; }
  std::optional<std::string> EncodePicture(std::string& why) override {
    if (!picture) why = "no memory";
    return picture;
  }
  int redraws = 0;
  std::optional<std::string> picture = std::string("\x89PNG picture");
};

class CurveTest : public ModelTest {
 protected:
  void AttachModule(sim::ModuleConfig config = {}) {
    library.AddPort(1);
    module = std::make_unique<sim::Tw17Model>(config, 0);
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, *module);
  }
  void StartOpen() {
    Start();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen());
  }
  TemperatureCurve& Curve() { return *window->Model().Curve(); }
  std::vector<Sample> Values(const Series& series, SampleKind kind = SampleKind::Value) {
    std::vector<Sample> out;
    for (const Sample& s : series.Samples()) {
      if (s.kind == kind) out.push_back(s);
    }
    return out;
  }
  // Requests of the tool for register reg seen by the module.
  int ReadsOf(std::uint16_t reg) {
    int n = 0;
    for (const codec::Bytes& b : library.Peer(1)->Received()) {
      if (b.size() == 8 && b[1] == 0x03 && ((b[2] << 8) | b[3]) == reg) ++n;
    }
    return n;
  }

  FakeCurveView curveView;
  std::unique_ptr<sim::Tw17Model> module;
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

struct RateCase {
  int interval;  // index into kIntervals
  std::uint64_t runMs;
};

class CurveRateTest : public CurveTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(CurveRateTest, PollsAtTheChosenIntervalOneSamplePerAnsweredRead) {
  const RateCase c = GetParam();
  const std::int64_t every = kIntervals[c.interval].ms;
  AttachModule();
  StartOpen();
  Curve().Choose(CurveCommand::Interval, c.interval);
  const std::uint64_t begin = time.Now();
  Curve().Attach(&curveView);
  time.AdvanceBy(c.runMs);
  const std::vector<Sample> values = Values(Curve().Temperature());
  // The first read at once, then one per interval; the last read's answer may be on its way.
  const auto expected = static_cast<std::size_t>(static_cast<std::int64_t>(c.runMs) / every);
  EXPECT_GE(values.size(), expected);
  EXPECT_LE(values.size(), expected + 1);
  const auto reads = static_cast<std::size_t>(ReadsOf(0x0000));
  EXPECT_GE(reads, values.size());
  EXPECT_LE(reads, values.size() + 1);
  for (std::size_t i = 1; i < values.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(values[i].at - values[i - 1].at), static_cast<double>(every), 60.0);
  }
  // Each value is the answer's: it lands after its read has been answered and taken.
  ASSERT_FALSE(values.empty());
  EXPECT_GE(values.front().at - testsupport::VirtualWallClock::kStartUnixMs,
            static_cast<std::int64_t>(begin) + 300);
  EXPECT_EQ(Values(Curve().Temperature(), SampleKind::NoValue).size(), 0u);
  EXPECT_NE(Curve().Status().find("数据来源: 读取, 每 " + std::string(kIntervals[c.interval].text)),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Intervals, CurveRateTest,
                         ::testing::Values(RateCase{0, 60000}, RateCase{1, 60000},
                                           RateCase{3, 120000}, RateCase{6, 600000},
                                           RateCase{10, 3 * 3600000}));

TEST_F(CurveTest, ModuleTemperatureIsReadBesideWhenChosen) {
  AttachModule();
  StartOpen();
  Curve().Command(CurveCommand::ModuleTemperature);
  Curve().Attach(&curveView);
  time.AdvanceBy(10000);
  EXPECT_GE(Values(Curve().ModuleTemperature()).size(), 10u);
  EXPECT_GE(Values(Curve().Temperature()).size(), 10u);
  for (const Sample& s : Values(Curve().ModuleTemperature())) {
    EXPECT_NEAR(s.tenths, 262, 6);  // the module's cold junction, not the sensor's 25 °C
  }
}

// A line driven by hand: what answers each read of the temperature.
class ScriptedCurveTest : public CurveTest {
 protected:
  static codec::Bytes Frame(codec::Bytes bytes) {
    codec::AppendCRC(bytes);
    return bytes;
  }
  struct Reply {
    std::uint64_t afterMs;
    codec::Bytes frame;
  };
  // What answers each request, by the request and how many came before it.
  void StartScripted(std::function<std::vector<Reply>(const codec::Bytes& request, int read)> answer) {
    library.AddPort(1);
    testsupport::SimPeer& line = library.Attach(1);
    line.OnReceive([this, &line, answer = std::move(answer)](const codec::Bytes& request) {
      for (const Reply& r : answer(request, reads++)) line.SendAfter(r.afterMs, r.frame);
    });
    StartOpen();
  }
  void StartScripted(std::function<codec::Bytes(int read)> answer) {
    StartScripted([answer = std::move(answer)](const codec::Bytes&, int read) {
      codec::Bytes reply = answer(read);
      return reply.empty() ? std::vector<Reply>{} : std::vector<Reply>{{5, std::move(reply)}};
    });
  }
  static std::uint16_t RegisterOf(const codec::Bytes& request) {
    return request.size() >= 4 ? static_cast<std::uint16_t>((request[2] << 8) | request[3]) : 0xFFFF;
  }
  int reads = 0;
};

TEST_F(ScriptedCurveTest, OnlyTheAnswerToTheReadIsPlotted) {
  StartScripted([](int read) -> codec::Bytes {
    switch (read % 4) {
      case 0: return Frame({0x01, 0x03, 0x02, 0x00, 0xFD});        // 25.3, the answer
      case 1: return Frame({0x02, 0x03, 0x02, 0x03, 0xE7});        // another station: 99.9
      case 2: return Frame({0x01, 0x83, 0x02});                    // refused
      default: return {};                                          // silence
    }
  });
  Curve().Attach(&curveView);
  time.AdvanceBy(40000);
  const std::vector<Sample> values = Values(Curve().Temperature());
  ASSERT_FALSE(values.empty());
  for (const Sample& s : values) EXPECT_EQ(s.tenths, 253);
  // Each unanswered read left a gap before the next read.
  EXPECT_GE(Values(Curve().Temperature(), SampleKind::NoValue).size(), values.size() - 1);
  EXPECT_NE(Monitor().find("未请求的帧"), std::string::npos);
}

TEST_F(ScriptedCurveTest, AnUnaskedFrameBetweenReadsIsNotASample) {
  StartScripted([](int) { return Frame({0x01, 0x03, 0x02, 0x00, 0xFD}); });
  Curve().Choose(CurveCommand::Interval, 5);  // every 30 s
  Curve().Attach(&curveView);
  time.AdvanceBy(15000);
  ASSERT_EQ(Values(Curve().Temperature()).size(), 1u);
  // A frame of the shape of an answer while no read is outstanding (a repeat, another
  // master's traffic): logged, not plotted.
  library.Peer(1)->Send(Frame({0x01, 0x03, 0x02, 0x03, 0xE7}));
  time.AdvanceBy(2000);
  EXPECT_EQ(Values(Curve().Temperature()).size(), 1u);
  EXPECT_NE(Monitor().find("01 03 02 03 E7"), std::string::npos) << "logged, as every frame is";
}

TEST_F(ScriptedCurveTest, ATakenBackValueIsAGap) {
  // 模块温度's read answered twice, differently, within its time: neither value is sure.
  StartScripted([](const codec::Bytes& request, int) -> std::vector<Reply> {
    if (RegisterOf(request) == device::registers::kModuleTemperature) {
      return {{5, Frame({0x01, 0x03, 0x02, 0x01, 0x06})}, {800, Frame({0x01, 0x03, 0x02, 0x03, 0xE7})}};
    }
    return {{5, Frame({0x01, 0x03, 0x02, 0x00, 0xFD})}};
  });
  Curve().Choose(CurveCommand::Interval, 5);  // every 30 s: no read waits when the second comes
  Curve().Command(CurveCommand::ModuleTemperature);
  Curve().Attach(&curveView);
  time.AdvanceBy(500);
  ASSERT_EQ(Values(Curve().ModuleTemperature()).size(), 1u) << "the first answer, as a field takes it";
  time.AdvanceBy(2000);
  EXPECT_NE(Monitor().find(std::string(pipeline::kContradictedNote)), std::string::npos);
  EXPECT_TRUE(Values(Curve().ModuleTemperature()).empty());
  EXPECT_EQ(Curve().ModuleTemperature().Samples().back().kind, SampleKind::NoValue);
  ASSERT_EQ(Values(Curve().Temperature()).size(), 1u) << "the temperature's answer stands";
  EXPECT_EQ(Values(Curve().Temperature()).front().tenths, 253);
}

TEST_F(ScriptedCurveTest, ModuleTemperatureIsNotPressedWhileTheHoldForAutomaticSendingLasts) {
  StartScripted([](const codec::Bytes& request, int) -> std::vector<Reply> {
    if (RegisterOf(request) == device::registers::kModuleTemperature) {
      return {{5, Frame({0x01, 0x03, 0x02, 0x01, 0x06})}};
    }
    return {{5, Frame({0x01, 0x03, 0x02, 0x00, 0xFD})}};
  });
  // One unasked frame of a one-register reply's shape: the module may be sending on its own.
  library.Peer(1)->Send(Frame({0x01, 0x03, 0x02, 0x00, 0xFC}));
  time.AdvanceBy(1000);
  ASSERT_TRUE(window->Protocol()->ReadWithheld(device::registers::kModuleTemperature));
  ASSERT_FALSE(window->Protocol()->AutoSendBelievedOn());
  Curve().Command(CurveCommand::ModuleTemperature);
  Curve().Attach(&curveView);
  time.AdvanceBy(10000);
  EXPECT_EQ(ReadsOf(device::registers::kModuleTemperature), 0);
  EXPECT_EQ(Monitor().find(std::string(pipeline::kAutoSendBlocksReadText)), std::string::npos)
      << "a line each poll";
  EXPECT_GE(Values(Curve().Temperature()).size(), 9u) << "the temperature is read as ever";
  EXPECT_TRUE(Values(Curve().ModuleTemperature()).empty());
  EXPECT_NE(Curve().Status().find(std::string(kModuleWithheldStatus)), std::string::npos);
  // The hold is over once no such frame came for its time.
  time.AdvanceBy(pipeline::Protocol::kAutoSendRecurrenceMs);
  EXPECT_GT(ReadsOf(device::registers::kModuleTemperature), 0);
  EXPECT_FALSE(Values(Curve().ModuleTemperature()).empty());
  EXPECT_EQ(Curve().Status().find(std::string(kModuleWithheldStatus)), std::string::npos);
}

// What takes the line when an hour's poll falls due.
struct BusyCase {
  const char* name;
  std::function<void(FakeWindow&)> take;
  int readsOfTemperature;  // that it makes itself
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class CurveDeferredPollTest : public CurveTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(CurveDeferredPollTest, APollThatFallsWhileTheLineIsTakenGoesOutOnceItIsFreeNeverBeside) {
  const BusyCase& c = GetParam();
  AttachModule();
  StartOpen();
  Curve().Choose(CurveCommand::Interval, 10);  // every hour
  Curve().Attach(&curveView);
  const std::uint64_t firstPoll = time.Now();
  time.AdvanceBy(1000);
  ASSERT_EQ(ReadsOf(0x0000), 1);
  time.AdvanceBy(firstPoll + 3600000 - 30 - time.Now());
  c.take(*window);
  ASSERT_GT(window->Protocol()->OutstandingRequests(), 0u);
  std::size_t mostOutstanding = 0;
  for (int step = 0; step < 1500; ++step) {  // 15 s
    time.AdvanceBy(10);
    mostOutstanding = std::max(mostOutstanding, window->Protocol()->OutstandingRequests());
  }
  EXPECT_EQ(mostOutstanding, 1u) << "the poll went out beside " << c.name;
  EXPECT_EQ(ReadsOf(0x0000), 2 + c.readsOfTemperature) << "the poll waited for the next hour";
  EXPECT_EQ(Values(Curve().Temperature(), SampleKind::NoValue).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Takers, CurveDeferredPollTest,
    ::testing::Values(
        BusyCase{"a read button",
                 [](FakeWindow& w) {
                   for (const pipeline::ReadCommand& r : pipeline::kReadCommands) {
                     if (r.reg == device::registers::kStationAddress) w.Click(r.button);
                   }
                 },
                 0},
        BusyCase{"a typed frame",
                 [](FakeWindow& w) { w.Model().SendTypedFrame("01 03 00 01 00 01", true); },
                 0},
        BusyCase{"全部读取",
                 [](FakeWindow& w) { w.Model().Command(window::MenuCommand::ReadAll); },
                 1}),
    [](const ::testing::TestParamInfo<BusyCase>& info) {
      return std::string(info.index == 0 ? "ReadButton" : info.index == 1 ? "TypedFrame" : "ReadAll");
    });

TEST_F(CurveTest, ThePictureFollowsTheClockBetweenSamples) {
  AttachModule();
  StartOpen();
  Curve().Choose(CurveCommand::Interval, 10);  // an hour between samples
  Curve().Choose(CurveCommand::Span, 0);       // a minute shown
  Curve().Attach(&curveView);
  time.AdvanceBy(1000);
  const int redraws = curveView.redraws;
  time.AdvanceBy(10000);
  EXPECT_GE(curveView.redraws - redraws, 10000 / TemperatureCurve::kRefreshMs);
  EXPECT_LE(curveView.redraws - redraws, 10000 / TemperatureCurve::kRefreshMs + 1);
  Curve().Command(CurveCommand::Pause);
  const int paused = curveView.redraws;
  time.AdvanceBy(10000);
  EXPECT_EQ(curveView.redraws, paused) << "a paused picture stays as it is";
}

TEST_F(CurveTest, TheErrorMarkerIsAGapNotAValue) {
  sim::ModuleConfig config;
  config.sensorError = true;
  AttachModule(config);
  StartOpen();
  Curve().Attach(&curveView);
  time.AdvanceBy(5000);
  EXPECT_EQ(Values(Curve().Temperature()).size(), 0u);
  EXPECT_GE(Values(Curve().Temperature(), SampleKind::SensorError).size(), 5u);
  module->SetSensorError(false);
  time.AdvanceBy(5000);
  EXPECT_GE(Values(Curve().Temperature()).size(), 4u);
  bool currentError = false, drawnLow = false;
  const std::vector<DrawCommand> picture = Curve().Picture(700, 400);
  for (const DrawCommand& c : picture) {
    if (c.kind == DrawKind::Text && c.text.find("-204") != std::string::npos) drawnLow = true;
    if (c.kind == DrawKind::Text && c.text.find("当前 错误") != std::string::npos) currentError = true;
  }
  EXPECT_FALSE(drawnLow) << "the marker's -204.8 became part of the scale";
  EXPECT_FALSE(currentError);
}

TEST_F(CurveTest, AutomaticSendingIsTheSourceAndNothingIsPolled) {
  sim::ModuleConfig config;
  config.autoSendInterval = 5;  // every 0.5 s
  AttachModule(config);
  StartOpen();
  time.AdvanceBy(3000);  // the window learns it from the frames that keep coming
  ASSERT_TRUE(window->Protocol()->AutoSendBelievedOn());
  const std::size_t requestsBefore = library.Peer(1)->Received().size();
  Curve().Attach(&curveView);
  time.AdvanceBy(10000);
  EXPECT_EQ(library.Peer(1)->Received().size(), requestsBefore);
  const std::vector<Sample> values = Values(Curve().Temperature());
  EXPECT_GE(values.size(), 19u);
  EXPECT_LE(values.size(), 21u);
  EXPECT_NE(Curve().Status().find("数据来源: 模块自动发送"), std::string::npos);
  // The port closed: a gap.
  Click("cmdClosePort");
  time.AdvanceBy(6000);
  EXPECT_EQ(Curve().Temperature().Samples().back().kind, SampleKind::NoValue);
}

TEST_F(CurveTest, AClosedPortOrABusyLineIsNoPollAndNoBox) {
  AttachModule();
  Start();
  window->SetText("Slaveaddr", "1");
  Curve().Attach(&curveView);
  time.AdvanceBy(5000);  // a box each poll would fail here (RecordingDialogs)
  EXPECT_NE(Curve().Status().find("串口未打开"), std::string::npos);
  Open(0, "9600");
  window->SetText("Slaveaddr", "x");
  time.AdvanceBy(3000);
  EXPECT_NE(Curve().Status().find("站地址无效"), std::string::npos);
  EXPECT_EQ(ReadsOf(0x0000), 0);
  window->SetText("Slaveaddr", "1");
  window->Model().Command(window::MenuCommand::ReadAll);
  std::size_t mostOutstanding = 0;
  ASSERT_TRUE(time.RunUntil(
      [&] {
        mostOutstanding = std::max(mostOutstanding, window->Protocol()->OutstandingRequests());
        return !window->Model().ReadAll()->Running();
      },
      30000));
  EXPECT_EQ(mostOutstanding, 1u) << "the curve's reads went out beside 全部读取's";
  EXPECT_EQ(Monitor().find("无应答"), std::string::npos);
}

TEST_F(CurveTest, PauseFreezesTheWindowAndClosingStopsTheReads) {
  AttachModule();
  StartOpen();
  Curve().Attach(&curveView);
  time.AdvanceBy(5000);
  Curve().Command(CurveCommand::Pause);
  EXPECT_EQ(Curve().Caption(CurveCommand::Pause), "继续");
  time.AdvanceBy(50);  // a read already on its way arrives
  const int readsAtPause = ReadsOf(0x0000);
  const std::size_t samplesAtPause = Curve().Temperature().Samples().size();
  const PlotInput frozen = Curve().PlotOf(700, 400);
  time.AdvanceBy(10000);
  EXPECT_EQ(ReadsOf(0x0000), readsAtPause);
  EXPECT_EQ(Curve().Temperature().Samples().size(), samplesAtPause);
  EXPECT_EQ(Curve().PlotOf(700, 400).to, frozen.to);
  Curve().Command(CurveCommand::Pause);
  time.AdvanceBy(3000);
  EXPECT_GT(ReadsOf(0x0000), readsAtPause);
  EXPECT_EQ(Curve().Caption(CurveCommand::Pause), "暂停");

  Curve().Attach(nullptr);  // the window closed
  time.AdvanceBy(50);
  const int readsAtClose = ReadsOf(0x0000);
  const int redrawsAtClose = curveView.redraws;
  time.AdvanceBy(10000);
  EXPECT_EQ(ReadsOf(0x0000), readsAtClose);
  EXPECT_EQ(curveView.redraws, redrawsAtClose);
  EXPECT_FALSE(Curve().Temperature().Empty()) << "closing keeps the samples";
  Curve().Command(CurveCommand::Clear);
  EXPECT_TRUE(Curve().Temperature().Empty());
}

TEST_F(CurveTest, ExportsWriteTheCsvAndThePictureOrSayWhyNot) {
  AttachModule();
  StartOpen();
  Curve().Attach(&curveView);
  time.AdvanceBy(3000);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tw17-curve-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::create_directories(folder);
  // Read whole and closed again: Windows removes no file that is open.
  const auto contents = [&](const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    return read.str();
  };
  fileChooser.answer = (folder / "curve.csv").string();
  Curve().Command(CurveCommand::ExportCsv);
  const std::string text = contents("curve.csv");
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF时间,实时温度 (°C)\n2026-12-31T08:00:0")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
            static_cast<long>(Curve().Temperature().Samples().size()) + 1);

  fileChooser.answer = (folder / "curve.png").string();
  Curve().Command(CurveCommand::ExportPng);
  EXPECT_EQ(contents("curve.png"), "\x89PNG picture");

  curveView.picture.reset();
  dialogs.Expect({"无法导出到文件“" + (folder / "curve.png").string() + "”: no memory", "导出 PNG",
                  platform::MsgIcon::Warning});
  Curve().Command(CurveCommand::ExportPng);
  EXPECT_EQ(contents("curve.png"), "\x89PNG picture") << "the old picture stays";
  fileChooser.answer = folder.string();  // a folder cannot be replaced
  dialogs.Expect({"无法导出到文件“" + folder.string() + "”: " +
                      window::FileCause(std::make_error_code(std::errc::is_a_directory)),
                  "导出 CSV", platform::MsgIcon::Warning});
  Curve().Command(CurveCommand::ExportCsv);
  std::filesystem::remove_all(folder);
}

TEST_F(CurveTest, TheMenuEntryAndItsKeyOpenTheWindow) {
  library.AddPort(1);
  Start();
  using window::ToolWindow;
  window->Model().Command(window::MenuCommand::TemperatureCurve);
  EXPECT_EQ(window->toolWindows, std::vector<ToolWindow>{ToolWindow::TemperatureCurve});
  EXPECT_TRUE(window->Model().KeyPressed("Ctrl+T", "txtMonitor"));
  EXPECT_EQ(window->toolWindows, (std::vector<ToolWindow>{ToolWindow::TemperatureCurve, ToolWindow::TemperatureCurve}));
  window->close();
  EXPECT_EQ(window->Model().Curve(), nullptr);
}

}  // namespace
}  // namespace windowtest
