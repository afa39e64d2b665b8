// Test rig for the window's request pipeline: a fake window (every control the protocol may
// touch, with the lists' real entries), a recording message-box seam that fails the test on any
// box it was not told to expect, and the real cComm on the simulated serial line in virtual
// time, with a scripted module at the far end of port 1.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/FrameCodec.h"
#include "pipeline/Protocol.h"
#include "pipeline/View.h"
#include "platform/Seams.h"
#include "serial/cComm.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace pipelinetest {

class FakeView : public pipeline::View {
 public:
  enum class Kind { TextBox, List, Combo, Shape };
  struct Control {
    Kind kind = Kind::TextBox;
    std::string text;
    std::vector<std::string> entries;
    int index = -1;
    std::uint32_t colour = 0;
  };

  FakeView();

  // --- pipeline::View ---
  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, const std::string& text) override;
  int ListIndex(std::string_view control) const override;
  bool SetListIndex(std::string_view control, int index) override;
  int ListCount(std::string_view control) const override;
  std::string ListItem(std::string_view control, int index) const override;
  void SetFillColor(std::string_view control, std::uint32_t colour) override;
  bool IsEnabled(std::string_view) const override { return true; }
  void SetEnabled(std::string_view, bool) override {}
  void AppendMonitor(const std::string& text) override { monitor.push_back(text); }
  std::string DecimalSeparator() const override { return separator; }

  // --- what the user does ---
  // Types into a text box, or into a combo (which then has no selection).
  void Type(std::string_view control, const std::string& text);
  // Picks an entry as the user would; the list's change event follows.
  void Pick(std::string_view control, int index) { EXPECT_TRUE(SetListIndex(control, index)); }
  // Sets the selection without any event (a window that failed to raise one).
  void SetIndexSilently(std::string_view control, int index) { At(control).index = index; }

  std::uint32_t Colour(std::string_view control) const { return At(control).colour; }
  // Every control's state, for "nothing changed" checks.
  const std::map<std::string, Control, std::less<>>& Controls() const { return controls_; }

  std::vector<std::string> monitor;  // one entry per AppendMonitor
  std::string separator = ".";
  // Raised after every change of a list's selection (the click/change events of the window).
  std::function<void(std::string_view control)> listChanged;

 private:
  Control& At(std::string_view control);
  const Control& At(std::string_view control) const;

  std::map<std::string, Control, std::less<>> controls_;
};

bool operator==(const FakeView::Control& a, const FakeView::Control& b);

class RecordingDialogs : public platform::Dialogs {
 public:
  struct Box {
    std::string text;
    std::string title;
    platform::MsgIcon icon = platform::MsgIcon::None;
  };

  ~RecordingDialogs() override;

  // The next box must have this text and icon, the default caption and an OK button.
  void Expect(std::string_view text, platform::MsgIcon icon) {
    expected_.push_back({std::string(text), "", icon});
  }
  void MsgBox(const std::string& text, const std::string& title, platform::MsgIcon icon,
              platform::MsgButtons buttons) override;

  // The next yes/no question must have this text; it is answered with answer.
  void ExpectQuestion(std::string_view text, bool answer) {
    questions_.push_back({std::string(text), answer});
  }
  bool AskYesNo(const std::string& text, const std::string& title) override;
  // With no question expected, a question is answered yes instead of failing the test.
  bool yesToAnyQuestion = false;
  const std::vector<std::string>& Asked() const { return asked_; }

  const std::vector<Box>& Shown() const { return shown_; }
  // Runs while a box is open (a modal box lets timers tick).
  std::function<void(const Box&)> whileOpen;

 private:
  std::deque<Box> expected_;
  std::vector<Box> shown_;
  std::deque<std::pair<std::string, bool>> questions_;
  std::vector<std::string> asked_;
};

codec::Bytes Hex(std::string_view text);

// The protocol on a real cComm, port 1 open at 9600 8N1, station address "1".
class Rig {
 public:
  Rig();

  // Hex text of every frame the tool wrote, in order.
  std::vector<std::string> Sent() const;
  // The module sends these bytes now.
  void ModuleSends(std::string_view hex) { module->Send(Hex(hex)); }
  // Long enough for any single reply to be delivered, completed and parsed.
  void Settle() { time.AdvanceBy(1000); }
  // Presses and lets the reply (if any) be taken.
  void PressAndReply(std::string_view button, std::string_view replyHex);

  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary library{time};
  testsupport::VirtualTimer pollTimer{time};
  testsupport::VirtualTimer Timer1{time};
  serial::cComm oComm{library, time};
  FakeView view;
  RecordingDialogs dialogs;
  std::optional<pipeline::Protocol> protocol;
  testsupport::SimPeer* module = nullptr;
};

}  // namespace pipelinetest
