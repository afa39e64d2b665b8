// tw17ctl's saves and log samples against the misbehaving far end of support/MisbehavingPeer, in
// each scenario of the client's campaign (tests/client/RtuClientTest, `ClientCampaign`): the
// commands run whole (cli::Run, as main.cpp runs them) in virtual time, one run after another as
// a script would start them, a save to a new file each time and `log --csv` of three
// measurements, stopped with Ctrl-C after its samples. Register a reads 0x1000 + a, so a value
// taken from another register's reply, a late reply (of this run or of the run before), an
// automatic frame or an echo shows at once. Counted:
//   wrong value     a value in a saved profile (its settings and the hardware ID of its header)
//                   or in a log row that is not what the module holds
//   false success   a save that reported ok or wrote a file while a value in it is wrong, a
//                   setting is missing, or the module answered no read of one of them in that
//                   run; a log value the module answered no read of since the row before; a row
//                   written as a good reading (no reason) with a value missing
// Both must be 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FakeEnvironment.h"
#include "cli/Commands.h"
#include "device/Catalogue.h"
#include "device/RegisterMap.h"
#include "profile/Profile.h"
#include "support/MisbehavingPeer.h"
#include "support/SaveAudit.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace clitest {
namespace {

using testsupport::MisbehavingPeer;

constexpr int kRounds = 40;
constexpr int kSavesPerRound = 5;
constexpr int kSamplesPerLog = 15;
// The measurements logged: three registers of the same reply shape, so that one's value taken
// for another's shows.
constexpr const char* kLogged[] = {"temperature", "module_temperature", "resistance"};

// The environment that tells the test of each row a log appends, as it is appended.
class CampaignEnvironment : public FakeEnvironment {
 public:
  using FakeEnvironment::FakeEnvironment;
  bool AppendFile(const std::string& path, const std::string& text, std::string& why) override {
    if (!FakeEnvironment::AppendFile(path, text, why)) return false;
    if (onAppend) onAppend(text);
    return true;
  }
  std::function<void(const std::string&)> onAppend;
};

std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\n') {
      fields.back() += c;
    }
  }
  return fields;
}

// The 16 bits a logged field stands for: tenths for the temperatures, a whole number for the
// resistance; nullopt for text that is no number.
std::optional<std::uint16_t> LoggedRaw(const device::Register& r, const std::string& text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size()) return std::nullopt;
    const bool tenths = r.address != device::registers::kResistance;
    const long whole = std::lround(tenths ? value * 10 : value);
    return static_cast<std::uint16_t>(whole);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct Tally {
  int saves = 0, savesDone = 0, filesOfFailedSaves = 0;
  int samples = 0, samplesLogged = 0, values = 0;
  int saveWrong = 0, saveFalse = 0, logWrong = 0, logFalse = 0;
  std::vector<std::string> notes;  // what went wrong, for the failure message
};

class CtlCampaign : public ::testing::TestWithParam<testsupport::Misbehaviour> {
 protected:
  CtlCampaign() { library.AddPort(1); }

  int Run(std::vector<std::string> args) {
    env.out.str("");
    env.err.str("");
    env.interruptAtMs.reset();
    return cli::Run(args, env);
  }

  // One save to a new file, and what it left checked against the module (support/SaveAudit.h).
  void Save(int n) {
    const std::string path = "/campaign/save-" + std::to_string(n) + ".tw17";
    const testsupport::SaveAudit audit(*peer);
    const int status = Run({"save", path});
    ++t.saves;
    const bool written = env.files.count(path) != 0;
    if (status == cli::kExitOk && written) ++t.savesDone;
    if (status != cli::kExitOk && written) ++t.filesOfFailedSaves;
    if (!written) {
      if (status == cli::kExitOk) {
        ++t.saveFalse;
        t.notes.push_back(path + ": reported ok, nothing written");
      }
      return;
    }
    // A file written is a profile offered as the module's, whatever the run's status said.
    const testsupport::SavedFileCheck check = audit.Check(env.files[path], path, SavedRegisters());
    t.saveWrong += check.wrongValues;
    if (check.Bad()) ++t.saveFalse;
    t.notes.insert(t.notes.end(), check.faults.begin(), check.faults.end());
  }

  // What a save must write: every profile setting, and the hardware ID in its header.
  static std::vector<std::uint16_t> SavedRegisters() {
    std::vector<std::uint16_t> required{device::registers::kHardwareId};
    for (const auto& r : device::kRegisters) {
      if (profile::IsProfileSetting(r)) required.push_back(r.address);
    }
    return required;
  }

  // A log run of kSamplesPerLog samples, each row checked as it is appended.
  void Log() {
    std::vector<const device::Register*> regs;
    std::vector<std::string> args{"log"};
    for (const char* name : kLogged) {
      regs.push_back(device::FindRegister(name));
      args.push_back(name);
    }
    args.insert(args.end(), {"--every", "1", "--csv", "/campaign/log.csv"});
    std::vector<std::uint64_t> asked;
    for (const auto* r : regs) asked.push_back(peer->ReadsAnswered(r->address));
    int rows = 0;
    env.onAppend = [&](const std::string& row) {
      ++t.samples;
      bool bad = false;
      const auto fault = [&](const std::string& what) {
        bad = true;
        t.notes.push_back(what + ": " + row);
      };
      const auto fields = CsvFields(row);
      if (fields.size() != regs.size() + 2) {
        fault("a row of " + std::to_string(fields.size()) + " fields");
        ++t.logFalse;
        return;
      }
      const bool good = fields.back().empty();
      if (good) ++t.samplesLogged;
      for (std::size_t i = 0; i < regs.size(); ++i) {
        const std::string& field = fields[i + 1];
        const std::uint64_t now = peer->ReadsAnswered(regs[i]->address);
        const bool answered = now > asked[i];
        asked[i] = now;
        if (field.empty()) {
          if (good) fault("a good row without " + std::string(regs[i]->name));
          continue;
        }
        ++t.values;
        const auto raw = LoggedRaw(*regs[i], field);
        if (!raw || *raw != peer->Holds(regs[i]->address)) {
          ++t.logWrong;
          // Not its reply: the row is a false success too.
          fault("logged " + std::string(regs[i]->name) + "=" + field);
        }
        if (!answered) fault("logged " + std::string(regs[i]->name) + ", its read unanswered");
      }
      if (bad) ++t.logFalse;
      // Ctrl-C once the run has its samples: it ends in its pause before the next.
      if (++rows == kSamplesPerLog) env.interruptAtMs = time.Now();
    };
    Run(args);
    env.onAppend = nullptr;
    if (rows != kSamplesPerLog) {
      t.notes.push_back("a log run ended after " + std::to_string(rows) + " samples: " +
                        env.err.str());
    }
  }

  testsupport::VirtualTime time{0xFFFF0000u};
  testsupport::SimSerialLibrary library{time};
  CampaignEnvironment env{time, library};
  std::unique_ptr<MisbehavingPeer> peer;
  Tally t;
};

TEST_P(CtlCampaign, SavesAndLogSamplesGiveNoWrongValueAndNoFalseSuccess) {
  const testsupport::Misbehaviour& how = GetParam();
  peer = std::make_unique<MisbehavingPeer>(time, library, 1, how, 20261231);
  time.AdvanceBy(500);
  std::mt19937 rng(7);
  int n = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kSavesPerRound; ++i) {
      Save(n++);
      // The next run starts as soon as a script would start it, or a while later.
      time.AdvanceBy(rng() % 500);
    }
    Log();
    time.AdvanceBy(rng() % 500);
  }
  std::printf("tw17ctl saves and log %s%s: %d saves, %d done (%d files of failed saves), %d wrong "
              "values, %d false successes; %d samples, %d logged (%d values), %d wrong values, "
              "%d false successes\n",
              how.name, how.halfDuplex ? " (half duplex)" : "", t.saves, t.savesDone,
              t.filesOfFailedSaves, t.saveWrong, t.saveFalse, t.samples, t.samplesLogged,
              t.values, t.logWrong, t.logFalse);
  std::string notes;
  for (std::size_t i = 0; i < t.notes.size() && i < 10; ++i) notes += t.notes[i] + "\n";
  EXPECT_EQ(t.saveWrong, 0) << notes;
  EXPECT_EQ(t.saveFalse, 0) << notes;
  EXPECT_EQ(t.logWrong, 0) << notes;
  EXPECT_EQ(t.logFalse, 0) << notes;
  EXPECT_EQ(t.samples, kRounds * kSamplesPerLog) << notes;
  // Every row is in the record, under its one header.
  const std::string& record = env.files["/campaign/log.csv"];
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1 + t.samples);
  if (how.echoNoModule) {
    EXPECT_EQ(t.savesDone + t.filesOfFailedSaves + t.samplesLogged + t.values, 0);
  } else {
    EXPECT_GT(t.savesDone, t.saves / 4);
    EXPECT_GT(t.samplesLogged, t.samples / 4);
  }
  // Automatic sending held off for each run is on again at its end.
  if (how.autoSendMs > 0) {
    EXPECT_TRUE(peer->AutoSending());
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CtlCampaign,
                         ::testing::ValuesIn(testsupport::CampaignScenarios()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + (info.param.halfDuplex ? "_half_duplex" : "_full_duplex");
                         });

}  // namespace
}  // namespace clitest
