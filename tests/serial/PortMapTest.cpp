/*
 * Tests how serial paths get their port numbers, from a text list, from given entries or from a
 * scan of /dev and /sys, and how ports are then named and described. The text cases are tables run
 * as parameterised tests, some of them with the list of problems. Scans and descriptions read a
 * tree built in a temporary directory, so the ports of the machine do not matter. The USB fixture
 * builds on the plain one and adds device identities and by-id links, which the tests can point
 * elsewhere to act out a replug.
 */
#include "serial/posix/PortMap.h"

#include "serial/posix/DeviceInfo.h"
#include "serial/posix/PosixSerialLibrary.h"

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

// GoogleTest finds this by the argument type and prints the map text for a failed case instead of
// raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PortMapParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PortMapParse, GivesTheEntries) {
  // Parses without a problem list, which is optional, so bad entries are skipped silently.
  EXPECT_EQ(PortMap::Parse(GetParam().text).Entries(), GetParam().expected);
}

// A bare path takes the number after the last well-formed entry, even one that was dropped as a
// repeat. In "/dev/a,/dev/a,/dev/b" the second entry would be 2 and is dropped, yet /dev/b becomes
// 3. In "2=/dev/a,1=/dev/b,/dev/c" the last would be 2, which is taken, so it is dropped. A number
// outside 1 to 100 is malformed and does not move the count, so after 2147483647 the bare /dev/b
// is 1.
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

struct ProblemCase {
  const char* text;
  // The good entries are compared as well, so asking for the problems must not change what is
  // accepted.
  std::vector<PortEntry> entries;
  std::vector<MapProblem> problems;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PortMapProblems : public ::testing::TestWithParam<ProblemCase> {};

// Every entry that gives no port is told with its reason; empty pieces between commas are not.
TEST_P(PortMapProblems, AreReportedWithTheirReason) {
  std::vector<MapProblem> problems;
  EXPECT_EQ(PortMap::Parse(GetParam().text, &problems).Entries(), GetParam().entries);
  EXPECT_EQ(problems, GetParam().problems);
}

// Spaces around an entry are cut before it is reported, as " 0=/dev/b " shows. A text with neither
// a leading '/', a number part nor a scheme is NotAnEntry. Once a "number=" is there, the fault
// lies with the number or the path, so "://x" and "3=tcp:/x" get different reasons.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortMapProblems,
    ::testing::Values(
        ProblemCase{"1=/dev/a,,/dev/b", {{1, "/dev/a"}, {2, "/dev/b"}}, {}},
        ProblemCase{"ttyUSB0", {}, {{"ttyUSB0", EntryFault::NotAnEntry}}},
        ProblemCase{"x=/dev/a, 0=/dev/b ,101=/dev/c",
                    {},
                    {{"x=/dev/a", EntryFault::BadNumber},
                     {"0=/dev/b", EntryFault::BadNumber},
                     {"101=/dev/c", EntryFault::BadNumber}}},
        ProblemCase{"2=dev/ttyUSB0,3=", {}, {{"2=dev/ttyUSB0", EntryFault::BadPath},
                                             {"3=", EntryFault::BadPath}}},
        ProblemCase{"100=/dev/a,/dev/b", {{100, "/dev/a"}}, {{"/dev/b", EntryFault::PastLastNumber}}},
        ProblemCase{"1=/dev/a,1=/dev/b,2=/dev/a",
                    {{1, "/dev/a"}},
                    {{"1=/dev/b", EntryFault::RepeatedNumber},
                     {"2=/dev/a", EntryFault::RepeatedPath}}},
        // A link address is an entry (served by the network back end), not a problem.
        ProblemCase{"/dev/ttyUSB0,tcp://10.0.0.7:4001,5=modbus-tcp://gw:502",
                    {{1, "/dev/ttyUSB0"}, {2, "tcp://10.0.0.7:4001"}, {5, "modbus-tcp://gw:502"}},
                    {}},
        ProblemCase{"://x,3=tcp:/x", {}, {{"://x", EntryFault::NotAnEntry},
                                          {"3=tcp:/x", EntryFault::BadPath}}}));

TEST(PortMap, PathOfAnswersOnlyMappedNumbers) {
  const PortMap map = PortMap::Parse("1=/dev/ttyUSB0,7=/dev/ttyS0");
  EXPECT_EQ(map.PathOf(1), "/dev/ttyUSB0");
  EXPECT_EQ(map.PathOf(7), "/dev/ttyS0");
  // Covers zero, a negative number, both ends of the gap between 1 and 7, and numbers past the
  // last.
  for (int unmapped : {0, -1, 2, 6, 8, 100}) EXPECT_EQ(map.PathOf(unmapped), std::nullopt) << unmapped;
}

TEST(PortMap, TheVariableReplacesTheScanEvenWhenEmpty) {
  int scans = 0;
  // Counts its calls, so the test can tell a scan that did not run from one whose result was
  // ignored.
  const auto scan = [&] {
    ++scans;
    return PortMap({{1, "/dev/ttyUSB0"}});
  };
  EXPECT_EQ(PortMap::FromVariable(nullptr, scan).Entries(), (std::vector<PortEntry>{{1, "/dev/ttyUSB0"}}));
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(PortMap::FromVariable("2=/dev/pts/4", scan).Entries(), (std::vector<PortEntry>{{2, "/dev/pts/4"}}));
  // A variable that is set but empty means no ports at all. Only a null pointer, which stands for
  // an unset variable, leads to a scan.
  EXPECT_TRUE(PortMap::FromVariable("", scan).Empty());
  EXPECT_EQ(scans, 1);
}

// A fake /dev and /sys in a temporary directory.
class FakeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tw17-portmap-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the name is taken from pattern only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dev_ = root_ / "dev";
    sys_ = root_ / "sys";
    fs::create_directories(dev_);
    fs::create_directories(sys_ / "class" / "tty");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form does not throw, so a failed cleanup cannot end the test with an
    // exception.
    fs::remove_all(root_, ec);
  }

  // A plain file stands in for the device node, so a scan that uses this tree has to go by names
  // and not by file type.
  void Device(const std::string& name) { std::ofstream(dev_ / name).put('\0'); }
  // A class entry whose device link points at target (relative, as in a real /sys).
  void Linked(const std::string& name, const std::string& target) {
    fs::create_directories(sys_ / "class" / "tty" / name);
    // The target need not exist. Several tests leave the link dangling, so the scan has to work
    // from the link's own text.
    fs::create_symlink(target, sys_ / "class" / "tty" / name / "device");
  }
  // A class entry without a device link stands for a name that has no driver behind it.
  void Unlinked(const std::string& name) { fs::create_directories(sys_ / "class" / "tty" / name); }

  // Besides collecting the names, this checks that numbers run from 1 without gaps and that the
  // paths lie directly in the fake /dev.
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
      // Recorded before the lookup, so a probe that gets no answer is noted as well.
      probed_.insert(fs::path(path).filename().string());
      const auto it = types_.find(fs::path(path).filename().string());
      if (it == types_.end()) return std::nullopt;
      return it->second;
    };
  }

  fs::path root_, dev_, sys_;
  std::map<std::string, int> types_;  // TIOCGSERIAL answers by name; absent = no answer
  // Shows which ports the scan asked about, for the tests that some must not be opened.
  std::set<std::string> probed_;
};

TEST_F(FakeTree, UsbAdaptersFirstThenRealOnBoardPortsInNaturalOrder) {
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0"}) Device(name);  // no /sys entries needed
  // On-board ports need a device link and then a second sign. A probed type of 0 rules a port out,
  // as with ttyS1, and another type keeps it. Without an answer the link decides: ttyS2 leads to a
  // real driver and stays, ttyS3 leads to the serial8250 placeholder and goes. ttyS4 has no link,
  // so its type 4 is not even asked for.
  Device("ttyS0");  Linked("ttyS0", "../../../devices/platform/serial8250"); types_["ttyS0"] = 4;
  Device("ttyS1");  Linked("ttyS1", "../../../devices/platform/serial8250"); types_["ttyS1"] = 0;
  Device("ttyS2");  Linked("ttyS2", "../../../devices/pnp0/00:05");          // no answer, real driver
  Device("ttyS3");  Linked("ttyS3", "../../../devices/platform/serial8250"); // no answer, placeholder
  Device("ttyS10"); Linked("ttyS10", "../../../devices/pci0000:00/0000:00:16.3"); types_["ttyS10"] = 4;
  Device("ttyAMA0"); Linked("ttyAMA0", "../../../devices/platform/soc/fe201000.serial");
  Device("ttyS4");  Unlinked("ttyS4"); types_["ttyS4"] = 4;  // no driver behind the name
  // Names that only resemble serial ports, among them one with a tail after the digits and one
  // without digits. They get class entries too, so it is the name that rules them out.
  for (const char* name : {"tty0", "tty12", "ttyprintk", "console", "ptmx", "ttyUSB1.lock", "ttyS"}) {
    Device(name);
    Unlinked(name);
  }

  const PortMap map = PortMap::Scan(dev_.string(), sys_.string(), Probe());

  // USB and ACM adapters come first, then ttyAMA, then ttyS. Within a kind the number is compared
  // by value, so 2 comes before 10, where plain text order would turn them round.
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

  // The given /sys does not exist, so no link can vouch for a port. ttyS2 without an answer was
  // kept in the test above because of its driver link and is dropped here, while ttyS0 passes on
  // its type alone.
  const PortMap map = PortMap::Scan(dev_.string(), (root_ / "nosys").string(), Probe());

  EXPECT_EQ(Names(map), (std::vector<std::string>{"ttyUSB0", "ttyS0"}));
}

TEST_F(FakeTree, AMissingDevGivesNoPorts) {
  EXPECT_TRUE(PortMap::Scan((root_ / "nodev").string(), sys_.string(), Probe()).Empty());
}

TEST_F(FakeTree, TheRealProbeGetsNoAnswerFromAPlainFileOrNothing) {
  Device("ttyS0");
  // The file exists but is no terminal, so the serial query fails. The path below cannot even be
  // opened. Both have to end as no answer, not as type 0.
  EXPECT_EQ(PortMap::ProbeSerialType((dev_ / "ttyS0").string()), std::nullopt);
  EXPECT_EQ(PortMap::ProbeSerialType((dev_ / "absent").string()), std::nullopt);
}

// A fake /dev with udev's by-id links and a fake /sys with the USB devices behind the ttys.
class FakeUsbTree : public FakeTree {
 protected:
  // ttyUSB<n> behind USB device <usb> with the given identity; byId "" for no by-id link.
  void Adapter(const std::string& tty, const std::string& usb, const std::string& vendor,
               const std::string& product, const std::string& maker, const std::string& name,
               const std::string& serialNumber, const std::string& byId) {
    Device(tty);
    const fs::path device = sys_ / "devices" / "pci0000:00" / "usb1" / usb;
    // The identity files lie in the USB device's directory and the tty two levels below it, under
    // the interface. The description therefore has to climb from the tty to find them.
    fs::create_directories(device / (usb + ":1.0") / tty);
    for (const auto& [file, text] : {std::pair<std::string, std::string>{"idVendor", vendor},
                                     {"idProduct", product}, {"manufacturer", maker},
                                     {"product", name}, {"serial", serialNumber}}) {
      // An empty text leaves the file out, as for an adapter that reports no such string. The line
      // end is written as in a real /sys and must not show up in descriptions.
      if (!text.empty()) std::ofstream(device / file) << text << "\n";
    }
    fs::create_directories(sys_ / "class" / "tty" / tty);
    // Three steps up from the class entry's own directory reach the fake /sys, so the link
    // resolves inside the temporary tree.
    fs::create_symlink("../../../devices/pci0000:00/usb1/" + usb + "/" + usb + ":1.0/" + tty,
                       sys_ / "class" / "tty" / tty / "device");
    if (!byId.empty()) Link(byId, tty);
  }
  void Link(const std::string& byId, const std::string& tty) {
    fs::create_directories(dev_ / "serial" / "by-id");
    const fs::path link = dev_ / "serial" / "by-id" / byId;
    // Creating a link fails where one exists. Removing it first lets a test point a by-id name at
    // another tty.
    fs::remove(link);
    fs::create_symlink("../../" + tty, link);
  }
  // The proc directory is not created here, so a test that looks for a holding process has to
  // build it.
  posix::SystemRoots Roots() const { return {dev_.string(), sys_.string(), (root_ / "proc").string()}; }
  PortListing Described(const std::string& path, int number = 1) const {
    return posix::Describe({number, path}, Roots());
  }
};

TEST_F(FakeUsbTree, AnAdapterIsNamedByItsByIdLinkAndDescribedByItsUsbIdentity) {
  Adapter("ttyUSB0", "1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI",
          "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  Adapter("ttyUSB1", "1-2", "1a86", "7523", "", "", "", "");  // a CH340 without strings or link
  Device("ttyS0");

  const PortListing ftdi = Described((dev_ / "ttyUSB0").string());
  EXPECT_EQ(ftdi.stableName, "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  // The parts come in a fixed order: path, maker and product, USB numbers, serial number, by-id
  // name. The adapter below without strings shows that absent parts vanish with their commas, and
  // that the USB numbers then stand without brackets.
  EXPECT_EQ(ftdi.description, (dev_ / "ttyUSB0").string() +
                                  ", FTDI FT232R USB UART (USB 0403:6001), S/N A50285BI, "
                                  "by-id usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  EXPECT_TRUE(ftdi.device);
  const PortListing ch340 = Described((dev_ / "ttyUSB1").string(), 2);
  EXPECT_EQ(ch340.stableName, (dev_ / "ttyUSB1").string()) << "no by-id name: the path";
  EXPECT_EQ(ch340.description, (dev_ / "ttyUSB1").string() + ", USB 1a86:7523");
  EXPECT_EQ(Described((dev_ / "ttyS0").string()).description, (dev_ / "ttyS0").string());
  // A map entry that is the by-id link itself keeps that name and shows where it leads.
  const std::string byIdPath = (dev_ / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string();
  const PortListing viaLink = Described(byIdPath);
  EXPECT_EQ(viaLink.stableName, "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  // Searching backwards from position 0 finds the text only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(viaLink.description.rfind(byIdPath + " (" + (dev_ / "ttyUSB0").string() + "), FTDI", 0), 0u)
      << viaLink.description;
  // A network link is its own name, and no device.
  const PortListing link = Described("tcp://10.0.0.7:4001");
  EXPECT_EQ(link.stableName, "tcp://10.0.0.7:4001");
  EXPECT_FALSE(link.device);
}

// Replugged in the other order, the adapters swap numbers; their names follow them.
TEST_F(FakeUsbTree, TheStableNameFollowsTheAdapterWhenTheNumbersSwap) {
  Adapter("ttyUSB0", "1-1", "0403", "6001", "FTDI", "FT232R", "A1", "usb-FTDI_A1-if00-port0");
  Adapter("ttyUSB1", "1-2", "0403", "6001", "FTDI", "FT232R", "B2", "usb-FTDI_B2-if00-port0");
  // The map source is a callback and not a fixed map, so the library can scan the tree again. The
  // null probe is enough because these ports are USB adapters, which a scan does not probe.
  PosixSerialLibrary lib(
      PosixSerialLibrary::MapSource([this](std::vector<MapProblem>*) {
        return PortMap::Scan(dev_.string(), sys_.string(), nullptr);
      }),
      {}, Roots());
  auto ports = lib.ListPorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].stableName, "usb-FTDI_A1-if00-port0");
  EXPECT_EQ(ports[1].stableName, "usb-FTDI_B2-if00-port0");
  // Only the two links change places, while the identity files in /sys stay as they were. The
  // names can therefore swap only if they are read from the links again.
  Link("usb-FTDI_A1-if00-port0", "ttyUSB1");
  Link("usb-FTDI_B2-if00-port0", "ttyUSB0");
  ports = lib.ListPorts();  // the listing looks again
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].stableName, "usb-FTDI_B2-if00-port0");
  EXPECT_EQ(ports[1].stableName, "usb-FTDI_A1-if00-port0");
  // An adapter plugged in while the program runs is listed at the next look.
  Adapter("ttyACM0", "1-3", "2341", "0043", "Arduino", "Uno", "C3", "usb-Arduino_C3-if00");
  // The new ttyACM0 joins the same library object, which does not need to be made again.
  EXPECT_EQ(lib.ListPorts().size(), 3u);
}

TEST_F(FakeUsbTree, AHoldingProcessIsNamedFromProc) {
  Device("ttyUSB0");
  const fs::path proc = root_ / "proc";
  fs::create_directories(proc / "4242" / "fd");
  fs::create_directories(proc / "77" / "fd");
  // A name in /proc that is no process number, and without an fd directory, has to be passed over
  // without an error.
  fs::create_directories(proc / "self");
  std::ofstream(proc / "4242" / "comm") << "minicom\n";
  // Process 77 holds another port, so a search that stopped at any process with an open file would
  // name the wrong one. It has no comm file either.
  fs::create_symlink(dev_ / "ttyS9", proc / "77" / "fd" / "3");
  fs::create_symlink(dev_ / "ttyUSB0", proc / "4242" / "fd" / "5");
  EXPECT_EQ(posix::HolderOf((dev_ / "ttyUSB0").string(), Roots()), "minicom (pid 4242)");
  // An empty text means that no holder was found.
  EXPECT_EQ(posix::HolderOf((dev_ / "ttyS1").string(), Roots()), "");
  // Without a comm file only the number is known, so the text has no name and no brackets.
  EXPECT_EQ(posix::ProcessText(77, Roots()), "pid 77");
}

TEST(PortMap, ConstructorDropsInvalidAndRepeatedEntries) {
  // In order: 2 is kept, number 0 is below the range, the path of 3 is empty, the second 2 repeats
  // a number, and 4 repeats the path /dev/b. Entry 1 is kept and sorted to the front.
  const PortMap map({{2, "/dev/b"}, {0, "/dev/z"}, {3, ""}, {2, "/dev/c"}, {4, "/dev/b"}, {1, "/dev/a"}});
  EXPECT_EQ(map.Entries(), (std::vector<PortEntry>{{1, "/dev/a"}, {2, "/dev/b"}}));
}

}  // namespace
}  // namespace serial
