// 全部读取 (F5 and the window's menu): presses every visible read button in turn, in the
// window's reading order (window::TabOrder), through the window's own pipeline, so each value
// lands in its field as that button's read puts it and with the pipeline's own timing: the next
// button is pressed once the request before it has been answered and taken, or dropped as
// unanswered ("无应答" after ReplyMatcher::kExpiryMs), looked at every kPollMs. The first waits
// so too for a request that was out before the start (a button's read, the curve's poll).
//
// Progress goes to the monitor box: "全部读取: 开始, 14 项" at the start, each button's request
// and reply as a single read logs them, and at the end "全部读取完成: 14 项" or, when stopped
// (Esc, the port closed or lost, the window unloaded), "全部读取已停止: 5/14". With the port
// closed it shows the read's own "串口未打开!" and starts nothing. A read button disabled at its
// turn (a detection started meanwhile) is passed over.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/Protocol.h"
#include "pipeline/View.h"
#include "platform/Event.h"
#include "platform/Seams.h"
#include "serial/cComm.h"

namespace window {

inline constexpr std::string_view kReadAllStartText = "全部读取: 开始, ";    // + "14 项"
inline constexpr std::string_view kReadAllDoneText = "全部读取完成: ";       // + "14 项"
inline constexpr std::string_view kReadAllStoppedText = "全部读取已停止: ";  // + "5/14"

class ReadAll {
 public:
  static constexpr int kPollMs = 50;

  ReadAll(pipeline::View& view, platform::Dialogs& dialogs, pipeline::Protocol& protocol,
          serial::cComm& oComm, std::unique_ptr<platform::Timer> timer);

  // The visible read buttons in the order they are pressed.
  static std::vector<std::string_view> Buttons();

  void Start();  // does nothing while running
  bool Stop();  // ends a run; false when none runs
  bool Running() const { return running_; }

  // Raised at the end of a run, after its last line: true when every button had its turn,
  // false when the run was stopped.
  platform::Event<bool> Finished;

 private:
  void Tick();
  void PressNext();
  void Finish(bool complete);

  pipeline::View& view_;
  platform::Dialogs& dialogs_;
  pipeline::Protocol& protocol_;
  serial::cComm& oComm_;
  std::unique_ptr<platform::Timer> timer_;
  platform::Subscription tickSubscription_;
  std::vector<std::string_view> buttons_;
  std::size_t next_ = 0;  // buttons pressed so far
  bool running_ = false;
};

}  // namespace window
