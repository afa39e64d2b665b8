// 保存配置… and 载入配置… on the model against a simulated module in virtual time: the file
// holds what the module answered, in tw17ctl's profile format, and nothing is written without
// every answer; a profile is written setting by setting through the pipeline, line settings
// last, each read back, stoppable with Esc; a refused or differing setting is named and the
// load goes on, a silent module ends it; a bad file (a value outside its limit too) sends
// nothing.
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "ModelFixture.h"
#include "codec/FrameCodec.h"
#include "device/RegisterMap.h"
#include "pipeline/Protocol.h"
#include "profile/Profile.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "window/Menus.h"
#include "window/ProfileLoad.h"
#include "window/ProfileSave.h"

namespace windowtest {
namespace {

namespace fs = std::filesystem;
namespace reg = device::registers;
using window::MenuCommand;

// Binary mode keeps line endings as they are on disk, so texts can be compared byte for byte. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// model can read it straight away. An existing file is replaced.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ProfileFilesTest : public ModelTest {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests do not share a folder. Whatever an interrupted
    // run left there is removed before the folder is made.
    dir = fs::temp_directory_path() /
          ("tw17-profile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    library.AddPort(1);
    sim::ModuleConfig config;
    config.sensorType = sim::kSensorK;
    // The interval starts at 0, so a 20 found in the register later can only have come from a
    // load.
    config.autoSendInterval = 0;
    module = std::make_unique<sim::Tw17Model>(config, 0);
    peer = std::make_unique<testsupport::SimModulePeer>(time, library, 1, *module);
    Start();
    window->SetText("Slaveaddr", "1");
    Open(0, "9600");
    ASSERT_TRUE(window->oComm()->PortOpen());
  }
  void TearDown() override { fs::remove_all(dir); }
  // A save spends its time in ReadAll and a load in ProfileLoad, so both are asked and one wait
  // serves either.
  bool Busy() {
    return window->Model().ReadAll()->Running() || window->Model().ProfileLoad()->Running();
  }
  // The limit is virtual time, two minutes by default. The ASSERT leaves only this helper, not the
  // test that called it.
  void RunToEnd(std::uint64_t ms = 120000) {
    ASSERT_TRUE(time.RunUntil([&] { return !Busy(); }, ms)) << Monitor();
  }
  // Gives the last finished line without its ending. For "a\r\nb\r\n" the final break is at 4;
  // searching back from 3 finds the one at 1, and the text from 3 up to 4 is "b".
  std::string LastLine() {
    const std::string text = Monitor();
    const auto end = text.rfind("\r\n");
    const auto start = text.rfind("\r\n", end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 2, end - (start + 2));
  }
  // The chooser's answer is set before the command, which asks for the file at once. The load is
  // only started here: the requests go out as the test advances time, usually through RunToEnd().
  void Load(const std::string& text) {
    WriteFile(dir / "p.txt", text);
    fileChooser.openAnswer = (dir / "p.txt").string();
    window->Model().Command(MenuCommand::LoadProfile);
  }

  fs::path dir;
  std::unique_ptr<sim::Tw17Model> module;
  // Declared after the module it is built on, so it is destroyed first.
  std::unique_ptr<testsupport::SimModulePeer> peer;
};

TEST_F(ProfileFilesTest, SaveWritesWhatTheModuleAnsweredInTheProfileFormat) {
  fileChooser.answer = (dir / "saved.txt").string();
  window->Model().Command(MenuCommand::SaveProfile);
  RunToEnd();
  EXPECT_EQ(LastLine(), "配置已保存到: " + *fileChooser.answer + " (" +
                            std::to_string(window::ProfileSave::Settings().size()) + " 项)");
  const std::string text = ReadFile(dir / "saved.txt");
  EXPECT_TRUE(text.starts_with("# TW17 profile saved by tw17")) << text;
  std::vector<std::string> errors;
  // The saved text goes through the profile parser itself, so the test fails if the save writes
  // something a load could not read.
  const auto entries = profile::ParseProfile(text, "saved.txt", errors);
  ASSERT_TRUE(entries.has_value()) << errors.front();
  // Every setting the window reads, each as the module holds it.
  EXPECT_EQ(entries->size(), window::ProfileSave::Settings().size());
  for (const profile::ProfileEntry& e : *entries) {
    SCOPED_TRACE(std::string(e.reg->name));
    // The file's raw value is compared with the simulated module's own register, not with what the
    // window shows.
    EXPECT_EQ(module->Register(e.reg->address), e.raw);
  }
  // The line break belongs to the search: it proves the value ends there and is not just the
  // beginning of a longer one.
  EXPECT_NE(text.find("sensor_type=K\n"), std::string::npos) << text;
  EXPECT_NE(text.find("baud=9600\n"), std::string::npos) << text;
}

TEST_F(ProfileFilesTest, SaveWithoutEveryAnswerWritesNoFileAndKeepsTheOldOne) {
  // The old file says PT100 while the module is set to K, so an overwrite, even a partial one,
  // would show in the comparison at the end.
  WriteFile(dir / "saved.txt", "sensor_type=PT100\n");
  window->SetText("Slaveaddr", "7");  // nobody answers there
  fileChooser.answer = (dir / "saved.txt").string();
  window->Model().Command(MenuCommand::SaveProfile);
  RunToEnd();
  EXPECT_TRUE(LastLine().starts_with("保存配置失败, 文件未写入: ")) << LastLine();
  EXPECT_EQ(ReadFile(dir / "saved.txt"), "sensor_type=PT100\n");
}

TEST_F(ProfileFilesTest, SaveStoppedWithEscWritesNoFile) {
  fileChooser.answer = (dir / "saved.txt").string();
  window->Model().Command(MenuCommand::SaveProfile);
  // One second is enough for the reading to have begun but not to finish, so Esc arrives with some
  // answers in and others still due.
  time.AdvanceBy(1000);
  EXPECT_TRUE(window->Model().KeyPressed("Esc", "txtMonitor"));
  RunToEnd();
  EXPECT_EQ(LastLine(), window::kProfileSaveStoppedText);
  EXPECT_FALSE(fs::exists(dir / "saved.txt"));
}

TEST_F(ProfileFilesTest, LoadWritesAndVerifiesEachSettingLineSettingsLast) {
  // The file names baud first and station third, yet they are written fifth and fourth. The other
  // three keep the order they have in the file.
  Load("# a profile\nbaud=19200\nsensor_type=PT100\nstation=5\nsensor_correction=-0.5\n"
       "autosend_interval=20\n");
  RunToEnd();
  EXPECT_EQ(LastLine(), "载入配置完成: 5/5 项已写入并核对") << Monitor();
  // The register counts tenths in 16-bit two's complement: -0.5 is -5, and 0x10000 - 5 = 0xFFFB.
  EXPECT_EQ(module->Register(reg::kSensorCorrection), 0xFFFB);
  EXPECT_EQ(module->Register(reg::kAutoSendInterval), 20);
  EXPECT_EQ(module->Register(reg::kStationAddress), 5);
  // The register holds a code for the rate, 6 for 19200, not the rate itself.
  EXPECT_EQ(module->Register(reg::kBaudRate), 6);
  const std::string text = Monitor();
  const auto at = [&](const std::string& part) { return text.find(part); };
  EXPECT_LT(at("1/5: sensor_type=PT100 已写入并核对"), at("2/5: sensor_correction=-0.5 已写入并核对"));
  EXPECT_LT(at("3/5: autosend_interval=20 已写入并核对"), at("4/5: station=5 已写入并核对"));
  EXPECT_LT(at("4/5: station=5"), at("5/5: baud=19200 已写入并核对"));
  EXPECT_NE(at("新波特率 19200 在模块下次启动后生效"), std::string::npos);
  // One request at a time: each answered before the next.
  EXPECT_EQ(peer->Sent().size(), 10u);
}

// Replaces the module's answers that match with other bytes (the CRC made again).
void Rewrite(testsupport::SimModulePeer& peer, std::function<bool(const codec::Bytes&)> match,
             codec::Bytes body) {
  // Callers pass the body without its CRC. It is completed once here and then copied into the
  // filter, which is still used after this function has returned. Only the answer is changed: the
  // module has already acted on the request.
  codec::AppendCRC(body);
  peer.SetFilter([match, body](const sim::Output& output) {
    return match(output.frame) ? body : output.frame;
  });
}

TEST_F(ProfileFilesTest, ARefusedSettingIsToldAndTheLoadGoesOnToNameItAtTheEnd) {
  // The write of sensor_correction (register 0x0004) is answered with exception 03.
  Rewrite(*peer, [](const codec::Bytes& f) { return f.size() == 8 && f[1] == 0x06 && f[3] == 0x04; },
          {0x01, 0x86, 0x03});
  // The setting to be refused stands first, so the success of the second one shows that the load
  // went on past it.
  Load("sensor_correction=-0.5\nsensor_type=PT100\n");
  RunToEnd();
  EXPECT_NE(Monitor().find("载入配置 1/2: sensor_correction=-0.5 模块拒绝"), std::string::npos)
      << Monitor();
  EXPECT_NE(Monitor().find("载入配置 2/2: sensor_type=PT100 已写入并核对"), std::string::npos);
  EXPECT_EQ(LastLine(), "载入配置结束: 1/2 项已写入并核对; 未成功: sensor_correction");
}

TEST_F(ProfileFilesTest, AValueReadBackOtherwiseIsToldAndNotCountedAsVerified) {
  // Every read is answered 0: the read-back of the value written differs.
  Rewrite(*peer, [](const codec::Bytes& f) { return f.size() == 7 && f[1] == 0x03; },
          {0x01, 0x03, 0x02, 0x00, 0x00});
  Load("sensor_correction=-0.5\n");
  RunToEnd();
  // The register is read directly from the module, past the filter. The filter matches 7-byte read
  // answers only (station, 03, count, two data bytes, CRC), so the 8-byte echo of the write
  // arrives unchanged.
  EXPECT_EQ(module->Register(reg::kSensorCorrection), 0xFFFB);  // written, but not verified
  EXPECT_NE(Monitor().find("载入配置 1/1: sensor_correction=-0.5 读回 0.0, 与文件不同"),
            std::string::npos)
      << Monitor();
  EXPECT_EQ(LastLine(), "载入配置结束: 0/1 项已写入并核对; 未成功: sensor_correction");
}

TEST_F(ProfileFilesTest, EscStopsTheLoadBetweenTwoSettings) {
  Load("sensor_type=PT100\nsensor_correction=-0.5\nautosend_interval=20\n");
  time.AdvanceBy(400);
  EXPECT_TRUE(window->Model().KeyPressed("Esc", "txtMonitor"));
  // Counted after Esc, so whatever goes out later is measured against this. The extra five seconds
  // below give a request that was still waiting the time to show itself.
  const std::size_t sent = peer->Sent().size();
  RunToEnd();
  time.AdvanceBy(5000);
  EXPECT_TRUE(LastLine().starts_with("载入配置已停止: ")) << LastLine();
  EXPECT_LE(peer->Sent().size(), sent + 1);  // at most the answer on its way
  EXPECT_NE(module->Register(reg::kAutoSendInterval), 20);
}

TEST_F(ProfileFilesTest, ASilentModuleEndsTheLoadAtItsFirstSetting) {
  window->SetText("Slaveaddr", "7");
  Load("sensor_type=PT100\nsensor_correction=-0.5\n");
  RunToEnd();
  EXPECT_NE(Monitor().find("载入配置 1/2: sensor_type=PT100 无应答"), std::string::npos) << Monitor();
  // Only the first setting is named as failed: the second was never tried, though it still counts
  // in the total of 2.
  EXPECT_EQ(LastLine(), "载入配置已停止: 0/2 项已写入并核对; 未成功: sensor_type");
}

TEST_F(ProfileFilesTest, ABadFileSendsNothingAndSaysWhy) {
  struct Case {
    std::string name;
    // A function rather than a text, because the cases need different things at the path: a file,
    // a folder or nothing at all.
    std::function<void(const fs::path&)> make;
    std::string boxStart;
  };
  // The file that is too large is one byte over the limit and consists only of "#", which makes it
  // a comment, so its size is the only thing to object to.
  const std::vector<Case> cases = {
      {"errors", [](const fs::path& p) { WriteFile(p, "baud=43000\nnonsense\n"); },
       "配置文件有误, 未发送任何设置:\n"},
      {"outside its limit", [](const fs::path& p) { WriteFile(p, "sensor_correction=20\n"); },
       "配置文件有误, 未发送任何设置:\n"},
      {"empty", [](const fs::path& p) { WriteFile(p, "# nothing\n"); }, "配置文件“"},
      {"too large",
       [](const fs::path& p) { WriteFile(p, std::string(window::kMaxProfileBytes + 1, '#')); },
       "无法读取文件“"},
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }, "无法读取文件“"},
      {"missing", [](const fs::path&) {}, "无法读取文件“"},
  };
  dialogs.AllowAnyBoxes();  // checked below by their start
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's position in the vector, taken from its address, gives each one its own path, so
    // the folder and the missing file do not meet an earlier file. This needs c to be a reference,
    // not a copy.
    const fs::path path = dir / ("bad-" + std::to_string(&c - cases.data()));
    c.make(path);
    fileChooser.openAnswer = path.string();
    window->Model().Command(MenuCommand::LoadProfile);
    // Each case adds exactly one box, and does so within the command itself, without any time
    // passing.
    ASSERT_EQ(dialogs.Shown().size(), static_cast<std::size_t>(&c - cases.data() + 1));
    EXPECT_TRUE(dialogs.Shown().back().text.starts_with(c.boxStart)) << dialogs.Shown().back().text;
    EXPECT_FALSE(window->Model().ProfileLoad()->Running());
  }
  // Both bad lines of the first file appear in the same box: reading does not stop at the first
  // error.
  EXPECT_NE(dialogs.Shown()[0].text.find("baud=43000"), std::string::npos);
  EXPECT_NE(dialogs.Shown()[0].text.find("nonsense"), std::string::npos);
  EXPECT_NE(dialogs.Shown()[1].text.find("outside the stated limit"), std::string::npos);
  EXPECT_TRUE(peer->Sent().empty());
}

}  // namespace
}  // namespace windowtest
