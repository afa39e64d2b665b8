#include "serial/posix/PortMap.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace serial {
namespace {

namespace fs = std::filesystem;

struct ParseCase {
  const char* text;
  std::vector<PortEntry> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PortMapParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PortMapParse, GivesTheEntries) {
  EXPECT_EQ(PortMap::Parse(GetParam().text).Entries(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortMapParse,
    ::testing::Values(
        ParseCase{"", {}},
        ParseCase{"/dev/ttyUSB0", {{1, "/dev/ttyUSB0"}}},
        ParseCase{"/dev/a,/dev/b", {{1, "/dev/a"}, {2, "/dev/b"}}},
        ParseCase{"3=/dev/a,/dev/b", {{3, "/dev/a"}, {4, "/dev/b"}}},
        // Listed by number whatever the order given; a bare path follows its predecessor.
        ParseCase{"5=/dev/a,2=/dev/b,/dev/c", {{2, "/dev/b"}, {3, "/dev/c"}, {5, "/dev/a"}}},
        ParseCase{" 2 = /dev/a , /dev/b ", {{2, "/dev/a"}, {3, "/dev/b"}}},
        ParseCase{",,/dev/a,,", {{1, "/dev/a"}}},
        // A path may hold '=': an entry starting with '/' is a bare path.
        ParseCase{"/dev/serial/by-id/x=y", {{1, "/dev/serial/by-id/x=y"}}},
        // Malformed entries are skipped and do not move the count on.
        ParseCase{"x=/dev/a,/dev/b", {{1, "/dev/b"}}},
        ParseCase{"4=/dev/a,ttyUSB0,/dev/b", {{4, "/dev/a"}, {5, "/dev/b"}}},
        ParseCase{"0=/dev/a", {}},
        ParseCase{"-1=/dev/a", {}},
        ParseCase{"+2=/dev/a", {}},
        ParseCase{"2x=/dev/a", {}},
        ParseCase{"=/dev/a", {}},
        ParseCase{"2=", {}},
        ParseCase{"2=dev/ttyUSB0", {}},
        ParseCase{"99999999999=/dev/a", {}},
        ParseCase{"2147483647=/dev/a,/dev/b", {{1, "/dev/b"}}},
        ParseCase{"101=/dev/a", {}},
        ParseCase{"100=/dev/a,/dev/b", {{100, "/dev/a"}}},
        ParseCase{"99=/dev/a,/dev/b,/dev/c", {{99, "/dev/a"}, {100, "/dev/b"}}},
        // Duplicates: the first wins, whether the number or the path repeats.
        ParseCase{"1=/dev/a,1=/dev/b", {{1, "/dev/a"}}},
        ParseCase{"/dev/a,/dev/a,/dev/b", {{1, "/dev/a"}, {3, "/dev/b"}}},
        ParseCase{"2=/dev/a,1=/dev/b,/dev/c", {{1, "/dev/b"}, {2, "/dev/a"}}}));

TEST(PortMap, PathOfAnswersOnlyMappedNumbers) {
  const PortMap map = PortMap::Parse("1=/dev/ttyUSB0,7=/dev/ttyS0");
  EXPECT_EQ(map.PathOf(1), "/dev/ttyUSB0");
  EXPECT_EQ(map.PathOf(7), "/dev/ttyS0");
  for (int unmapped : {0, -1, 2, 6, 8, 100}) EXPECT_EQ(map.PathOf(unmapped), std::nullopt) << unmapped;
}

TEST(PortMap, TheVariableReplacesTheScanEvenWhenEmpty) {
  int scans = 0;
  const auto scan = [&] {
    ++scans;
    return PortMap({{1, "/dev/ttyUSB0"}});
  };
  EXPECT_EQ(PortMap::FromVariable(nullptr, scan).Entries(), (std::vector<PortEntry>{{1, "/dev/ttyUSB0"}}));
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(PortMap::FromVariable("2=/dev/pts/4", scan).Entries(), (std::vector<PortEntry>{{2, "/dev/pts/4"}}));
  EXPECT_TRUE(PortMap::FromVariable("", scan).Empty());
  EXPECT_EQ(scans, 1);
}

// A fake /dev and /sys in a temporary directory.
class FakeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tw17-portmap-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dev_ = root_ / "dev";
    sys_ = root_ / "sys";
    fs::create_directories(dev_);
    fs::create_directories(sys_ / "class" / "tty");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void Device(const std::string& name) { std::ofstream(dev_ / name).put('\0'); }
  // A class entry whose device link points at target (relative, as in a real /sys).
  void Linked(const std::string& name, const std::string& target) {
    fs::create_directories(sys_ / "class" / "tty" / name);
    fs::create_symlink(target, sys_ / "class" / "tty" / name / "device");
  }
  void Unlinked(const std::string& name) { fs::create_directories(sys_ / "class" / "tty" / name); }

  std::vector<std::string> Names(const PortMap& map) const {
    std::vector<std::string> names;
    int expectedNumber = 1;
    for (const PortEntry& e : map.Entries()) {
      EXPECT_EQ(e.number, expectedNumber++) << "numbered from 1 without gaps";
      EXPECT_EQ(fs::path(e.path).parent_path(), dev_);
      names.push_back(fs::path(e.path).filename().string());
    }
    return names;
  }

  SerialTypeProbe Probe() {
    return [this](const std::string& path) -> std::optional<int> {
      probed_.insert(fs::path(path).filename().string());
      const auto it = types_.find(fs::path(path).filename().string());
      if (it == types_.end()) return std::nullopt;
      return it->second;
    };
  }

  fs::path root_, dev_, sys_;
  std::map<std::string, int> types_;  // TIOCGSERIAL answers by name; absent = no answer
  std::set<std::string> probed_;
};

TEST_F(FakeTree, UsbAdaptersFirstThenRealOnBoardPortsInNaturalOrder) {
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0"}) Device(name);  // no /sys entries needed
  Device("ttyS0");  Linked("ttyS0", "../../../devices/platform/serial8250"); types_["ttyS0"] = 4;
  Device("ttyS1");  Linked("ttyS1", "../../../devices/platform/serial8250"); types_["ttyS1"] = 0;
  Device("ttyS2");  Linked("ttyS2", "../../../devices/pnp0/00:05");          // no answer, real driver
  Device("ttyS3");  Linked("ttyS3", "../../../devices/platform/serial8250"); // no answer, placeholder
  Device("ttyS10"); Linked("ttyS10", "../../../devices/pci0000:00/0000:00:16.3"); types_["ttyS10"] = 4;
  Device("ttyAMA0"); Linked("ttyAMA0", "../../../devices/platform/soc/fe201000.serial");
  Device("ttyS4");  Unlinked("ttyS4"); types_["ttyS4"] = 4;  // no driver behind the name
  for (const char* name : {"tty0", "tty12", "ttyprintk", "console", "ptmx", "ttyUSB1.lock", "ttyS"}) {
    Device(name);
    Unlinked(name);
  }

  const PortMap map = PortMap::Scan(dev_.string(), sys_.string(), Probe());

  EXPECT_EQ(Names(map), (std::vector<std::string>{"ttyUSB2", "ttyUSB10", "ttyACM0", "ttyAMA0", "ttyS0",
                                                  "ttyS2", "ttyS10"}));
  EXPECT_EQ(map.PathOf(1), (dev_ / "ttyUSB2").string());
  // USB adapters and names without a driver are never opened for a probe.
  for (const char* name : {"ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS4", "tty0"}) {
    EXPECT_EQ(probed_.count(name), 0u) << name;
  }
}

TEST_F(FakeTree, WithoutSysOnlyTheProbeVouchesForOnBoardPorts) {
  Device("ttyUSB0");
  Device("ttyS0"); types_["ttyS0"] = 4;
  Device("ttyS1"); types_["ttyS1"] = 0;
  Device("ttyS2");

  const PortMap map = PortMap::Scan(dev_.string(), (root_ / "nosys").string(), Probe());

  EXPECT_EQ(Names(map), (std::vector<std::string>{"ttyUSB0", "ttyS0"}));
}

TEST_F(FakeTree, AMissingDevGivesNoPorts) {
  EXPECT_TRUE(PortMap::Scan((root_ / "nodev").string(), sys_.string(), Probe()).Empty());
}

TEST_F(FakeTree, TheRealProbeGetsNoAnswerFromAPlainFileOrNothing) {
  Device("ttyS0");
  EXPECT_EQ(PortMap::ProbeSerialType((dev_ / "ttyS0").string()), std::nullopt);
  EXPECT_EQ(PortMap::ProbeSerialType((dev_ / "absent").string()), std::nullopt);
}

TEST(PortMap, ConstructorDropsInvalidAndRepeatedEntries) {
  const PortMap map({{2, "/dev/b"}, {0, "/dev/z"}, {3, ""}, {2, "/dev/c"}, {4, "/dev/b"}, {1, "/dev/a"}});
  EXPECT_EQ(map.Entries(), (std::vector<PortEntry>{{1, "/dev/a"}, {2, "/dev/b"}}));
}

}  // namespace
}  // namespace serial
