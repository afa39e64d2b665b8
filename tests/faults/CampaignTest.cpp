// The window model's campaign: the pipeline (pipeline::Protocol on a real cComm) against a far end
// that misbehaves (support/MisbehavingPeer, the same scenarios as tw17ctl's campaign), hundreds
// of reads per scenario pressed as 全部读取 presses them (the next once the one before is answered
// or given up), with a write now and then. Counted:
//   wrong value     a field (the read's own, or 实时温度) shows a value that is not the module's
//                   reply to that read
//   false success   a field shows the right value though the module never heard the read, or
//                   "复位成功" shows for a reset the module never heard
// Both must be 0. In the automatic-sending scenario the reads are pressed first while the
// module sends (the window then sends none but the temperature's), then after 关闭自动发送.
//
// Then the whole window (frmMain behind the fake front end) over the same far end: its own
// 保存配置… (window/ProfileSave.h, which reads with 全部读取), each to a new file and each with
// the settings moved on (MisbehavingPeer::ShiftSettings), while the 温度曲线 window is open and
// polls 实时温度 every second between them (window/curve/TemperatureCurve.h); the far end's
// temperature moves on with every answer and automatic frame. Counted, the saves as tw17ctl's
// are (support/SaveAudit.h):
//   wrong value     a value in a saved file that is not what the module holds; a point of the
//                   curve that the module did not send after the point before and the last gap
//                   (in answer to a read, or while it sends on its own in an automatic frame)
//   false success   a file written, or "配置已保存到" shown, while a value in it is wrong, a
//                   setting is missing or the module answered no read of it in that save;
//                   "配置已保存到" with no file; a point plotted with nothing from the module
//                   since the sample before
// Both must be 0; a poll that fails is a gap in the curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FakeWindow.h"
#include "PipelineRig.h"
#include "device/RegisterMap.h"
#include "pipeline/CommandTables.h"
#include "pipeline/Decode.h"
#include "pipeline/Protocol.h"
#include "serial/cComm.h"
#include "support/AppFakes.h"
#include "support/MisbehavingPeer.h"
#include "support/SaveAudit.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"
#include "window/Menus.h"
#include "window/ProfileSave.h"
#include "window/curve/Plot.h"
#include "window/curve/TemperatureCurve.h"
#include "window/frmMain.h"

namespace faults {
namespace {

using pipelinetest::FakeView;
using testsupport::MisbehavingPeer;

class CountingDialogs : public platform::Dialogs {
 public:
  void MsgBox(const std::string& text, const std::string&, platform::MsgIcon,
              platform::MsgButtons) override {
    shown.push_back(text);
  }
  std::vector<std::string> shown;
};

struct Tally {
  int reads = 0, answered = 0, refused = 0, wrong = 0, falseSuccess = 0;
  int resets = 0, resetsConfirmed = 0;
};

// The reads whose field shows the register's number as text: a wrong one is seen in the text.
std::vector<const pipeline::ReadCommand*> TextReads() {
  std::vector<const pipeline::ReadCommand*> reads;
  for (const auto& row : pipeline::kReadCommands) {
    switch (row.decoding) {
      case device::Decoding::Unsigned16:
      case device::Decoding::SignedTenths:
      case device::Decoding::SignedTenthsErrorMarker:
        reads.push_back(&row);
        break;
      default:
        break;
    }
  }
  return reads;
}

std::string ShownFor(const pipeline::ReadCommand& row, const codec::Bytes& reply) {
  FakeView scratch;
  float value = 0.0F;
  pipeline::Decode(row.decoding, reply, scratch, row.target, value);
  return scratch.Text(row.target);
}

class WindowRig {
 public:
  WindowRig(const testsupport::Misbehaviour& how, std::uint32_t seed)
      : peer(time, (library.AddPort(1), library), 1, how, seed),
        protocol(view, dialogs, oComm, Timer1) {
    oComm.InitObject(pollTimer);
    Timer1.SetInterval(300);
    view.Type("Slaveaddr", "1");
    EXPECT_EQ(oComm.OpenComm(1, 9600, 0, 0), serial::cComm::kOpened);
  }
  // Presses and waits as 全部读取 does: until the request is answered or given up and taken.
  void PressAndWait(std::string_view button) {
    ASSERT_TRUE(protocol.Press(button));
    ASSERT_TRUE(time.RunUntil(
        [&] { return protocol.OutstandingRequests() == 0 && !Timer1.Enabled(); }, 8000));
  }

  testsupport::VirtualTime time{0xFFFF0000u};
  testsupport::SimSerialLibrary library{time};
  MisbehavingPeer peer;
  testsupport::VirtualTimer pollTimer{time};
  testsupport::VirtualTimer Timer1{time};
  serial::cComm oComm{library, time};
  FakeView view;
  CountingDialogs dialogs;
  pipeline::Protocol protocol;
};

void Print(const char* what, const testsupport::Misbehaviour& how, const Tally& t, const WindowRig& rig) {
  std::printf("%s %s%s: %d reads, %d answered, %d not sent, %d wrong values; %d resets, %d "
              "confirmed; %d false successes; %llu line collisions\n",
              what, how.name, how.halfDuplex ? " (half duplex)" : "", t.reads, t.answered,
              t.refused, t.wrong, t.resets, t.resetsConfirmed, t.falseSuccess,
              static_cast<unsigned long long>(rig.library.Collisions(1)));
}

void RunReads(WindowRig& rig, std::mt19937& rng, int count, Tally& t) {
  static const auto reads = TextReads();
  const std::string temperature = ShownFor(*reads.front(), MisbehavingPeer::ReplyOf(0));
  for (int i = 0; i < count; ++i) {
    if (i % 5 == 0) {
      // Now and then the reset, whose answer is the one write the window confirms; the first
      // press of all, before any read has shown whether the line echoes.
      const std::uint64_t heard = rig.peer.Answered();
      const std::size_t boxes = rig.dialogs.shown.size();
      rig.PressAndWait("Command25");
      ++t.resets;
      const bool confirmed = rig.dialogs.shown.size() > boxes;
      if (confirmed) ++t.resetsConfirmed;
      if (confirmed && rig.peer.Answered() == heard) ++t.falseSuccess;
      rig.time.AdvanceBy(rng() % 200);
      continue;
    }
    const pipeline::ReadCommand& row = *reads[rng() % reads.size()];
    const std::string expected = ShownFor(row, MisbehavingPeer::ReplyOf(row.reg));
    const std::uint64_t heard = rig.peer.Answered();
    const std::size_t lines = rig.view.monitor.size();
    rig.PressAndWait(row.button);
    ++t.reads;
    const std::string shown = rig.view.Text(row.target);
    const bool refused = std::find(rig.view.monitor.begin() + static_cast<std::ptrdiff_t>(lines),
                                   rig.view.monitor.end(),
                                   pipeline::kAutoSendBlocksReadText) != rig.view.monitor.end();
    if (refused) ++t.refused;
    if (shown == expected) {
      ++t.answered;
      // 实时温度 also shows the module's automatic frames: there a right value needs no reply.
      const bool automatic = row.target == "TC" && rig.peer.AutoSending();
      if (rig.peer.Answered() == heard && !automatic) ++t.falseSuccess;
    } else if (!shown.empty() && shown != " ") {
      ++t.wrong;
      ADD_FAILURE() << row.button << " shows " << shown << ", the module's reply is " << expected;
    }
    const std::string tc = rig.view.Text("TC");
    if (!tc.empty() && tc != temperature) {
      ++t.wrong;
      ADD_FAILURE() << "实时温度 shows " << tc;
    }
    rig.time.AdvanceBy(rng() % 200);
  }
}

class WindowCampaign : public testing::TestWithParam<testsupport::Misbehaviour> {};

TEST_P(WindowCampaign, NoWrongValueAndNoFalseSuccess) {
  const testsupport::Misbehaviour& how = GetParam();
  WindowRig rig(how, 20261231);
  std::mt19937 rng(7);
  rig.time.AdvanceBy(500);  // the port has been open a moment
  Tally t;
  RunReads(rig, rng, 300, t);
  if (how.autoSendMs > 0) {
    // Switched off as the monitor box asks; a frame garbled on the way is pressed again.
    for (int i = 0; i < 20 && rig.peer.AutoSending(); ++i) rig.PressAndWait("Command22");
    ASSERT_FALSE(rig.peer.AutoSending());
    rig.time.AdvanceBy(500);
    RunReads(rig, rng, 300, t);
  }
  Print("window campaign", how, t, rig);
  RecordProperty("reads", t.reads);
  RecordProperty("answered", t.answered);
  RecordProperty("wrong", t.wrong);
  RecordProperty("false_successes", t.falseSuccess);
  EXPECT_EQ(t.wrong, 0);
  EXPECT_EQ(t.falseSuccess, 0);
  // The campaign reached the field at all, except where nothing can answer.
  if (how.echoNoModule) {
    EXPECT_EQ(t.answered, 0);
    EXPECT_EQ(t.resetsConfirmed, 0);
  } else {
    EXPECT_GT(t.answered, t.reads / 4);
  }
}

// Beyond the two seconds the window waits for a reply: every reply comes 2.1 to 3.8 s after its
// request, after "无应答". Each late reply must be told as late, never taken by the read pressed
// after the give-up (it waits for that reply); nearly nothing is answered, and nothing wrongly.
TEST(WindowCampaignBeyondTheWait, RepliesLaterThanTheWindowWaitsGiveNoWrongValue) {
  for (const bool half : {false, true}) {
    const testsupport::Misbehaviour how{.name = "late 2.1 to 3.8 s", .lateMinMs = 2100,
                                        .lateMaxMs = 3800, .halfDuplex = half};
    WindowRig rig(how, 20261231);
    std::mt19937 rng(7);
    rig.time.AdvanceBy(500);
    Tally t;
    RunReads(rig, rng, 200, t);
    Print("window campaign", how, t, rig);
    EXPECT_EQ(t.wrong, 0);
    EXPECT_EQ(t.falseSuccess, 0);
    // The replies came, and were told as late.
    EXPECT_GT(std::count(rig.view.monitor.begin(), rig.view.monitor.end(), std::string(pipeline::kLateNote)),
              100);
  }
}

namespace fs = std::filesystem;

// The whole window on the misbehaving far end: frmMain behind the fake front end, its port
// opened from the panel as a user opens it.
class WholeWindowRig {
 public:
  WholeWindowRig(const testsupport::Misbehaviour& how, std::uint32_t seed)
      : peer(time, (library.AddPort(1), library), 1, how, seed) {
    window = std::make_unique<windowtest::FakeWindow>(window::frmMainSeams{
        .library = library,
        .clock = time,
        .makeTimer = [this] { return std::make_unique<testsupport::VirtualTimer>(time); },
        .dialogs = dialogs,
        .settings = store,
        .pump = pump,
        .appName = "tw17",
        .fileChooser = &chooser,
        .localClock = &localClock,
        .wallClock = &wallClock,
    });
    window->ShowWindow();
    window->SetText("Slaveaddr", "1");
    EXPECT_TRUE(window->SetListIndex("ComboPort", 0));
    EXPECT_TRUE(window->SelectListText("Combt", "9600"));
    window->Click("cmdOpenPort");
    EXPECT_TRUE(window->oComm()->PortOpen());
  }
  window::frmMain& Model() { return window->Model(); }
  bool Saving() { return Model().ProfileSave()->Running() || Model().ReadAll()->Running(); }
  // Clicks and waits until the request is answered or given up and taken.
  void ClickAndWait(std::string_view button) {
    window->Click(button);
    ASSERT_TRUE(time.RunUntil(
        [&] { return Model().Protocol()->OutstandingRequests() == 0 && !Model().Timer1().Enabled(); },
        8000));
  }
  std::string LastMonitorLine() {
    std::string text = window->Text("txtMonitor");
    while (text.ends_with("\r\n")) text.resize(text.size() - 2);
    const auto start = text.rfind("\r\n");
    return start == std::string::npos ? text : text.substr(start + 2);
  }

  testsupport::VirtualTime time{0xFFFF0000u};
  testsupport::SimSerialLibrary library{time};
  MisbehavingPeer peer;
  apptest::RecordingDialogs dialogs;
  apptest::MemoryStore store;
  testsupport::VirtualPump pump{time};
  testsupport::VirtualLocalClock localClock{time};
  testsupport::VirtualWallClock wallClock{time};
  apptest::ScriptedFileChooser chooser;
  std::unique_ptr<windowtest::FakeWindow> window;  // last: destroyed first
};

// A folder of this run's own: other runs of the suite may share the machine's temporary folder.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path = fs::temp_directory_path() /
           ("tw17-window-campaign-" + std::to_string(std::random_device{}()) + "-" + std::to_string(stamp));
    fs::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

struct SaveTally {
  int saves = 0, savesDone = 0, filesOfFailedSaves = 0, wrong = 0, falseSuccess = 0;
  int points = 0, pointsOfAutoFrames = 0, gaps = 0, pointWrong = 0, pointFalse = 0;
  std::vector<std::string> notes;  // what went wrong, for the failure message
};

std::vector<std::uint16_t> WindowSaveRegisters() {
  std::vector<std::uint16_t> required;
  for (const device::Register* r : window::ProfileSave::Settings()) required.push_back(r->address);
  return required;
}

// One 保存配置… to a new file, from the menu, and what it left checked against the module.
void SaveOnce(WholeWindowRig& rig, const fs::path& folder, SaveTally& t) {
  const fs::path path = folder / ("save-" + std::to_string(t.saves) + ".txt");
  const testsupport::SaveAudit audit(rig.peer);
  rig.chooser.answer = path.string();
  rig.Model().Command(window::MenuCommand::SaveProfile);
  ASSERT_TRUE(rig.time.RunUntil([&] { return !rig.Saving(); }, 120000));
  ++t.saves;
  const std::string outcome = rig.LastMonitorLine();
  const bool reported = outcome.starts_with(window::kProfileSavedText);
  if (!reported && !outcome.starts_with(window::kProfileSaveFailedText)) {
    t.notes.push_back(path.string() + ": the save ended with \"" + outcome + "\"");
  }
  const bool written = fs::exists(path);
  if (reported && written) ++t.savesDone;
  if (!reported && written) ++t.filesOfFailedSaves;
  if (!written) {
    if (reported) {
      ++t.falseSuccess;
      t.notes.push_back(path.string() + ": " + outcome + ", nothing written");
    }
    return;
  }
  // A file written is a profile offered as the module's, whatever the monitor said.
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  static const std::vector<std::uint16_t> required = WindowSaveRegisters();
  const testsupport::SavedFileCheck check = audit.Check(text, path.string(), required);
  t.wrong += check.wrongValues;
  if (check.Bad()) ++t.falseSuccess;
  t.notes.insert(t.notes.end(), check.faults.begin(), check.faults.end());
}

// The 温度曲线 window, open, its samples checked one by one as it takes them (it redraws at
// each). The far end's temperature varies (MisbehavingPeer::VaryTemperature), so a point is
// known by its value: it must be a temperature the module sent, in answer to a read or in an
// automatic frame, after the one the point before took and after the last gap (a poll that
// failed: what came for it later is no answer to the next); each taken by one point at most.
class CheckedCurve final : public window::curve::CurveView {
 public:
  CheckedCurve(WholeWindowRig& rig, SaveTally& t) : rig_(rig), t_(t) {
    asked_ = rig_.peer.ReadsAnswered(device::registers::kTemperature);
    autoFrames_ = rig_.peer.AutoFrames();
    rig_.Model().Curve()->Attach(this);
  }
  ~CheckedCurve() override { rig_.Model().Curve()->Attach(nullptr); }
  void Redraw() override { CheckNew(); }
  std::optional<std::string> EncodePicture(std::string& why) override {
    why = "not drawn here";
    return std::nullopt;
  }

 private:
  void CheckNew() {
    using window::curve::SampleKind;
    const auto samples = rig_.Model().Curve()->Temperature().Samples();
    const auto& sent = rig_.peer.TemperaturesSent();
    for (; checked_ < samples.size(); ++checked_) {
      const window::curve::Sample& sample = samples[checked_];
      if (sample.kind == SampleKind::NoValue) {
        ++t_.gaps;
        from_ = sent.size();
      } else if (sample.kind == SampleKind::SensorError) {
        ++t_.pointWrong;  // the far end never sends the error marker
        t_.notes.push_back("温度曲线 plots the error marker");
      } else {
        Point(sample, sent);
      }
      asked_ = rig_.peer.ReadsAnswered(device::registers::kTemperature);
      autoFrames_ = rig_.peer.AutoFrames();
    }
  }
  void Point(const window::curve::Sample& sample,
             const std::vector<MisbehavingPeer::TemperatureSent>& sent) {
    ++t_.points;
    std::size_t i = from_;
    while (i < sent.size() && static_cast<std::int16_t>(sent[i].value) != sample.tenths) ++i;
    if (i < sent.size()) {
      if (sent[i].automatic) ++t_.pointsOfAutoFrames;
      from_ = i + 1;
      return;
    }
    ++t_.pointWrong;
    t_.notes.push_back("温度曲线 plots " + std::to_string(sample.tenths) +
                       " tenths, which the module did not send for it");
    // Plotted with nothing at all from the module since the sample before.
    if (rig_.peer.ReadsAnswered(device::registers::kTemperature) == asked_ &&
        rig_.peer.AutoFrames() == autoFrames_) {
      ++t_.pointFalse;
    }
  }

  WholeWindowRig& rig_;
  SaveTally& t_;
  std::size_t checked_ = 0;
  std::size_t from_ = 0;  // the first temperature sent that a point may still take
  std::uint64_t asked_ = 0;
  std::uint64_t autoFrames_ = 0;
};

// How the monitor box logs a read of the temperature going out.
constexpr const char* kTemperatureReadSent = "发送: \r\n01 03 00 00 00 01 84 0A\r\n";

void RunSavesAndSamples(WholeWindowRig& rig, std::mt19937& rng, const fs::path& folder, int saves,
                        SaveTally& t) {
  for (int i = 0; i < saves; ++i) {
    // Each save finds other settings than the one before: a value it kept from before, or a late
    // reply of the save before taken for its own, is a wrong value. A step of 0x100 never gives
    // one register another's value.
    rig.peer.ShiftSettings(0x100);
    SaveOnce(rig, folder, t);
    // The curve polls on between the saves (every second), and its polls wait while one runs.
    rig.time.AdvanceBy(3000 + rng() % 500);
  }
}

TEST_P(WindowCampaign, SavesAndCurveOfTheWholeWindowGiveNoWrongValueAndNoFalseSuccess) {
  const testsupport::Misbehaviour& how = GetParam();
  const ScratchFolder folder;
  WholeWindowRig rig(how, 20261231);
  rig.peer.VaryTemperature();
  int taken = 0;  // answers the window took, of those the far end sent
  const auto counting = rig.Model().Protocol()->Answered.Subscribe([&](const pipeline::Answer&) { ++taken; });
  std::mt19937 rng(7);
  rig.time.AdvanceBy(500);
  SaveTally t;
  const CheckedCurve curve(rig, t);
  RunSavesAndSamples(rig, rng, folder.path, 100, t);
  if (how.autoSendMs > 0) {
    // No save can read the settings while the module sends; switched off, as the box asks.
    for (int i = 0; i < 20 && rig.peer.AutoSending(); ++i) rig.ClickAndWait("Command22");
    ASSERT_FALSE(rig.peer.AutoSending());
    rig.time.AdvanceBy(500);
    RunSavesAndSamples(rig, rng, folder.path, 100, t);
  }
  // The reads of the temperature that went out: the curve's polls and one of each save's.
  const std::string monitor = rig.window->Text("txtMonitor");
  int temperatureReads = 0;
  for (std::size_t at = monitor.find(kTemperatureReadSent); at != std::string::npos;
       at = monitor.find(kTemperatureReadSent, at + 1)) {
    ++temperatureReads;
  }
  std::printf("window saves and curve %s%s: %d saves, %d done (%d files of failed saves), %d "
              "wrong values, %d false successes; curve %d points (%d from automatic frames), %d "
              "gaps, %d wrong values, %d false successes, %d reads of the temperature sent; "
              "%llu answers sent, %d taken\n",
              how.name, how.halfDuplex ? " (half duplex)" : "", t.saves, t.savesDone,
              t.filesOfFailedSaves, t.wrong, t.falseSuccess, t.points, t.pointsOfAutoFrames,
              t.gaps, t.pointWrong, t.pointFalse, temperatureReads,
              static_cast<unsigned long long>(rig.peer.Answered()), taken);
  RecordProperty("saves", t.saves);
  RecordProperty("saves_done", t.savesDone);
  RecordProperty("points", t.points);
  RecordProperty("gaps", t.gaps);
  std::string notes;
  for (std::size_t i = 0; i < t.notes.size() && i < 10; ++i) notes += t.notes[i] + "\n";
  EXPECT_TRUE(t.notes.empty()) << notes;
  EXPECT_EQ(t.wrong, 0) << notes;
  EXPECT_EQ(t.falseSuccess, 0) << notes;
  EXPECT_EQ(t.pointWrong, 0) << notes;
  EXPECT_EQ(t.pointFalse, 0) << notes;
  // The campaign reached the files and the curve at all, except where nothing can answer.
  EXPECT_GT(temperatureReads, t.saves);  // the curve polled
  if (how.echoNoModule) {
    EXPECT_EQ(t.savesDone + t.filesOfFailedSaves + t.points, 0);
  } else {
    // A save needs an answer to each of its reads, and 全部读取 asks each once: on the noisy
    // line few saves get them all.
    EXPECT_GT(t.savesDone, how.noise ? 0 : t.saves / 4);
    EXPECT_GT(t.points, 3 * t.saves / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WindowCampaign, testing::ValuesIn(testsupport::CampaignScenarios()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + (info.param.halfDuplex ? "_half_duplex" : "_full_duplex");
                         });

}  // namespace
}  // namespace faults
