// A bench for detection tests: virtual time, the simulated serial library, the window's cComm
// with its poll timer, Timer1, the event pump, the window's real protocol object on a small
// view (its OnComm and Timer1 handlers subscribed first, as the window's load does), a
// recording view of the detection's side, and scripted modules on the line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "codec/FrameCodec.h"
#include "detect/DetectionController.h"
#include "detect/cAutoComm.h"
#include "device/Catalogue.h"
#include "pipeline/Protocol.h"
#include "pipeline/View.h"
#include "platform/Seams.h"
#include "serial/cComm.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace detecttest {

using codec::Bytes;
using testsupport::LineSettings;

inline Bytes WithCrc(Bytes bytes) {
  codec::AppendCRC(bytes);
  return bytes;
}

inline const Bytes kProbe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
// The module's answer to the probe: 00 03 0A, five registers, CRC (15 bytes).
inline Bytes ProbeAnswer() {
  return WithCrc({0x00, 0x03, 0x0A, 0x01, 0x2C, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02});
}
inline const Bytes kReadRequest{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
inline const Bytes kReadReply{0x01, 0x03, 0x02, 0x01, 0x2C, 0xB8, 0x09};

inline const std::vector<std::int32_t> kRates{300,   600,   1200,  2400,  4800, 9600,
                                              19200, 38400, 56000, 57600, 115200};
// The window's rate lists ("Combt" and "bt") show the catalogue's baud entries.
inline const std::vector<std::string> kCombtEntries{std::begin(device::kBaudEntries),
                                                    std::end(device::kBaudEntries)};

inline std::string StartLine(int port, int rate) {
  return "开始检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate);
}
inline std::string EndLine(int port, int rate, bool ok) {
  return "完成检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate) + ", " +
         (ok ? "通讯正常" : "通讯超时");
}
inline std::string RecvLine(const Bytes& data) {
  return "收到: \r\n    " + codec::GetHEXString(data);
}
inline const std::string kDoneLine = "检测完成!";

// Records what the controller does to the window, in order.
class FakeView : public pipeline::View {
 public:
  explicit FakeView(testsupport::VirtualTime& time) : time_(time) {}

  struct MonitorLine {
    std::uint64_t atMs;
    std::string text;
  };

  void AppendMonitor(const std::string& text) override {
    monitor.push_back({time_.Now(), text});
    journal.push_back("monitor " + text);
  }
  bool SelectListText(std::string_view list, std::string_view text) override {
    journal.push_back("select " + std::string(list) + " " + std::string(text));
    auto& entries = lists[std::string(list)];
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == text) {
        selection[std::string(list)] = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  bool SetListIndex(std::string_view list, int index) override {
    journal.push_back("index " + std::string(list) + " " + std::to_string(index));
    const auto& entries = lists[std::string(list)];
    if (index < -1 || index >= static_cast<int>(entries.size())) return false;
    selection[std::string(list)] = index;
    return true;
  }
  void SetText(std::string_view control, const std::string& text) override {
    journal.push_back("text " + std::string(control) + " '" + text + "'");
    texts[std::string(control)] = text;
  }
  bool IsEnabled(std::string_view control) const override {
    const auto it = enabled.find(std::string(control));
    return it == enabled.end() ? true : it->second;
  }
  void SetEnabled(std::string_view control, bool on) override {
    journal.push_back("enable " + std::string(control) + " " + (on ? "1" : "0"));
    enabled[std::string(control)] = on;
  }
  // The rest of the view, which a detection does not use.
  std::string Text(std::string_view control) const override {
    const auto it = texts.find(std::string(control));
    return it == texts.end() ? "" : it->second;
  }
  int ListIndex(std::string_view list) const override {
    const auto it = selection.find(std::string(list));
    return it == selection.end() ? -1 : it->second;
  }
  int ListCount(std::string_view list) const override {
    const auto it = lists.find(std::string(list));
    return it == lists.end() ? 0 : static_cast<int>(it->second.size());
  }
  std::string ListItem(std::string_view list, int index) const override {
    if (index < 0 || index >= ListCount(list)) return "";
    return lists.at(std::string(list)).at(static_cast<std::size_t>(index));
  }
  void SetFillColor(std::string_view, std::uint32_t) override {}
  std::string DecimalSeparator() const override { return "."; }

  std::string Selected(const std::string& list) const {
    const auto it = selection.find(list);
    if (it == selection.end() || it->second < 0) return "";
    return lists.at(list).at(static_cast<std::size_t>(it->second));
  }
  std::vector<std::string> MonitorTexts() const {
    std::vector<std::string> out;
    for (const auto& line : monitor) out.push_back(line.text);
    return out;
  }
  // Time of the first line with this text; nullopt when there is none.
  std::optional<std::uint64_t> TimeOf(const std::string& text) const {
    for (const auto& line : monitor)
      if (line.text == text) return line.atMs;
    return std::nullopt;
  }

  std::vector<std::string> journal;
  std::vector<MonitorLine> monitor;
  std::map<std::string, std::vector<std::string>> lists;
  std::map<std::string, int> selection;
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> enabled;

 private:
  testsupport::VirtualTime& time_;
};

// The window's controls as the protocol sees them: texts, lists and the monitor box, each
// monitor line with its time.
class WindowView : public pipeline::View {
 public:
  explicit WindowView(testsupport::VirtualTime& time) : time_(time) {}

  std::string Text(std::string_view control) const override {
    const auto it = texts.find(std::string(control));
    return it == texts.end() ? "" : it->second;
  }
  void SetText(std::string_view control, const std::string& text) override {
    texts[std::string(control)] = text;
  }
  int ListIndex(std::string_view control) const override {
    const auto it = selection.find(std::string(control));
    return it == selection.end() ? -1 : it->second;
  }
  bool SetListIndex(std::string_view control, int index) override {
    if (index < -1 || index >= ListCount(control)) return false;
    selection[std::string(control)] = index;
    return true;
  }
  int ListCount(std::string_view control) const override {
    const auto it = lists.find(std::string(control));
    return it == lists.end() ? 0 : static_cast<int>(it->second.size());
  }
  std::string ListItem(std::string_view control, int index) const override {
    if (index < 0 || index >= ListCount(control)) return "";
    return lists.at(std::string(control)).at(static_cast<std::size_t>(index));
  }
  void SetFillColor(std::string_view control, std::uint32_t colour) override {
    colours[std::string(control)] = colour;
  }
  bool IsEnabled(std::string_view) const override { return true; }
  void SetEnabled(std::string_view, bool) override {}
  void AppendMonitor(const std::string& text) override { monitor.push_back({time_.Now(), text}); }
  std::string DecimalSeparator() const override { return "."; }

  // Times of the monitor lines that begin with prefix.
  std::vector<std::uint64_t> TimesOf(std::string_view prefix) const {
    std::vector<std::uint64_t> times;
    for (const auto& [atMs, text] : monitor)
      if (text.starts_with(prefix)) times.push_back(atMs);
    return times;
  }

  std::map<std::string, std::string> texts;
  std::map<std::string, std::vector<std::string>> lists;
  std::map<std::string, int> selection;
  std::map<std::string, std::uint32_t> colours;
  std::vector<std::pair<std::uint64_t, std::string>> monitor;

 private:
  testsupport::VirtualTime& time_;
};

// No message box may open during these tests.
class NoDialogs : public platform::Dialogs {
 public:
  void MsgBox(const std::string& text, const std::string&, platform::MsgIcon,
              platform::MsgButtons) override {
    ADD_FAILURE() << "unexpected box: " << text;
  }
};

// What is on one port of the machine.
struct PortSetup {
  enum Kind { Empty, Held, Module, Noisy } kind = Empty;
  std::int32_t rate = 9600;  // of the module
};

class DetectBench : public ::testing::Test {
 protected:
  // Start near the wrap of the 32-bit tick so that cComm's silence measure crosses it.
  testsupport::VirtualTime time{0xFFFFF000u};
  testsupport::SimSerialLibrary lib{time};
  testsupport::VirtualTimer timerPCComm{time};
  testsupport::VirtualTimer Timer1{time};
  testsupport::VirtualPump pump{time};
  serial::cComm oComm{lib, time};
  FakeView view{time};
  WindowView windowView{time};
  NoDialogs dialogs;
  // The window's protocol object: ReplyKind, its OnComm and Timer1 handlers, the read buttons.
  std::optional<pipeline::Protocol> protocol;

  DetectBench() {
    Timer1.SetInterval(300);
    oComm.InitObject(timerPCComm);
    windowView.texts["Slaveaddr"] = "1";
    // The window's handlers, subscribed at its load, before any detector exists.
    protocol.emplace(windowView, dialogs, oComm, Timer1);
  }

  // A module that answers the probe and one read, a few ms after the request has arrived.
  void AddModule(int port, std::int32_t rate, std::uint64_t turnaroundMs = 3) {
    lib.AddPort(port);
    auto& peer = lib.Attach(port, LineSettings{rate, 3});
    peer.OnReceive([&peer, turnaroundMs](const Bytes& request) {
      if (request == kProbe) peer.SendAfter(turnaroundMs, ProbeAnswer());
      if (request == kReadRequest) peer.SendAfter(turnaroundMs, kReadReply);
    });
  }

  // A line that answers every probe with a garbled answer (one byte changed, so its CRC is
  // wrong), at whatever rate the port is set to.
  void AddNoisyPort(int port) {
    lib.AddPort(port);
    lib.Attach(port, lib.Line(port));
    noisyPorts_[port] = 0;
    if (noisyPorts_.size() == 1) WatchNoise();
  }

  void Setup(const std::map<int, PortSetup>& ports) {
    for (const auto& [port, setup] : ports) {
      switch (setup.kind) {
        case PortSetup::Empty:
          lib.AddPort(port);
          break;
        case PortSetup::Held:
          lib.AddPort(port);
          lib.SetHeld(port, true);
          break;
        case PortSetup::Module:
          AddModule(port, setup.rate);
          break;
        case PortSetup::Noisy:
          AddNoisyPort(port);
          break;
      }
    }
  }

  // The monitor lines a detection over these ports must give; isContinue never set.
  static std::vector<std::string> ExpectedLines(const std::map<int, PortSetup>& ports) {
    std::vector<std::string> lines;
    for (int port = 1; port <= 16; ++port) {
      const auto it = ports.find(port);
      if (it == ports.end() || it->second.kind == PortSetup::Held) {
        lines.push_back(StartLine(port, 300));
        lines.push_back(EndLine(port, 300, false));
        continue;
      }
      for (const std::int32_t rate : kRates) {
        lines.push_back(StartLine(port, rate));
        if (it->second.kind == PortSetup::Module && it->second.rate == rate) {
          lines.push_back(RecvLine(ProbeAnswer()));
          lines.push_back(EndLine(port, rate, true));
          lines.push_back(kDoneLine);
          return lines;
        }
        lines.push_back(EndLine(port, rate, false));
      }
    }
    lines.push_back(kDoneLine);
    return lines;
  }

 private:
  // Every 1 ms, a new probe on a noisy port is answered with garbage at the port's settings.
  void WatchNoise() {
    time.After(1, [this] {
      for (auto& [port, seen] : noisyPorts_) {
        const auto& writes = lib.Writes(port);
        if (writes.size() > seen) {
          seen = writes.size();
          auto* peer = lib.Peer(port);
          peer->SetLine(lib.Line(port));
          Bytes garbled = ProbeAnswer();
          garbled[5] ^= 0x40;
          peer->SendAfter(2, garbled);
        }
      }
      WatchNoise();
    });
  }

  std::map<int, std::size_t> noisyPorts_;
};

}  // namespace detecttest
