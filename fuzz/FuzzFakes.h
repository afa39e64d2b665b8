// Small stand-ins for the window and the platform, for the fuzz targets: the hand-driven timer
// and clock of the test support, a serial library that hands out scripted reads, a window with
// the real lists' entry counts, and message boxes that are only counted.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "device/Catalogue.h"
#include "pipeline/View.h"
#include "platform/Seams.h"
#include "serial/SerialLibrary.h"
#include "support/HandDriven.h"

namespace fuzzfakes {

using testsupport::HandClock;
using testsupport::HandTimer;

// Every read returns the next scripted result; a positive result copies that many bytes from
// the byte queue (at most the read's length, whatever the result claims).
class ScriptedLibrary : public testsupport::QuietSerialLibrary {
 public:
  std::deque<int> results;
  std::deque<std::uint8_t> bytes;
  bool open = false;

  int sio_open(int) override {
    open = true;
    return 0;
  }
  int sio_close(int) override {
    open = false;
    return 0;
  }
  int sio_read(int, std::uint8_t* buffer, int length) override {
    int result = serial::kSioBadPort;
    if (!results.empty()) {
      result = results.front();
      results.pop_front();
    }
    if (!open) return serial::kSioBadPort;
    if (result > 0) {
      const int copied = std::min({result, length, static_cast<int>(bytes.size())});
      for (int i = 0; i < copied; ++i) {
        buffer[i] = bytes.front();
        bytes.pop_front();
      }
    }
    return result;
  }
};

class CountingDialogs : public platform::Dialogs {
 public:
  void MsgBox(const std::string& text, const std::string&, platform::MsgIcon,
              platform::MsgButtons) override {
    shown.push_back(text);
  }
  std::vector<std::string> shown;
};

// Text boxes and lists by name, the lists with the window's entries.
class FuzzView : public pipeline::View {
 public:
  FuzzView() {
    for (const device::Register& r : device::kRegisters) {
      if (r.IsList()) {
        lists_[std::string(r.read.target)] = {{r.entries.begin(), r.entries.end()}, -1};
      }
    }
    texts_["Slaveaddr"] = "1";
  }

  std::string Text(std::string_view control) const override {
    if (const auto it = lists_.find(control); it != lists_.end()) {
      return it->second.index >= 0 ? it->second.entries[static_cast<std::size_t>(it->second.index)]
                                   : std::string{};
    }
    const auto it = texts_.find(control);
    return it == texts_.end() ? std::string{} : it->second;
  }
  void SetText(std::string_view control, const std::string& text) override {
    texts_[std::string(control)] = text;
  }
  int ListIndex(std::string_view control) const override {
    const auto it = lists_.find(control);
    return it == lists_.end() ? -1 : it->second.index;
  }
  bool SetListIndex(std::string_view control, int index) override {
    const auto it = lists_.find(control);
    if (it == lists_.end()) return false;
    if (index < -1 || index >= static_cast<int>(it->second.entries.size())) return false;
    it->second.index = index;
    return true;
  }
  int ListCount(std::string_view control) const override {
    const auto it = lists_.find(control);
    return it == lists_.end() ? 0 : static_cast<int>(it->second.entries.size());
  }
  std::string ListItem(std::string_view control, int index) const override {
    const auto it = lists_.find(control);
    if (it == lists_.end() || index < 0 || index >= static_cast<int>(it->second.entries.size())) {
      return {};
    }
    return it->second.entries[static_cast<std::size_t>(index)];
  }
  void SetFillColor(std::string_view, std::uint32_t colour) override { lastColour = colour; }
  bool IsEnabled(std::string_view) const override { return true; }
  void SetEnabled(std::string_view, bool) override {}
  void AppendMonitor(const std::string& text) override { monitor.push_back(text); }
  std::string DecimalSeparator() const override { return separator; }

  std::vector<std::string> monitor;
  std::string separator = ".";
  std::uint32_t lastColour = 0x404040;

 private:
  struct List {
    std::vector<std::string> entries;
    int index;
  };
  std::map<std::string, List, std::less<>> lists_;
  std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace fuzzfakes
