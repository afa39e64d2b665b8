/*
 * Presses the window's read buttons one after another, each once the pipeline has no request out.
 * Start presses the first or, if a request is pending, leaves that to the timer; each Tick then
 * presses the next through PressNext. Finish closes the run, whether complete or stopped, and
 * raises Finished for listeners such as ProfileSave.
 */
#include "window/ReadAll.h"

#include <algorithm>

#include "pipeline/CommandTables.h"
#include "window/Keys.h"

namespace window {

ReadAll::ReadAll(pipeline::View& view, platform::Dialogs& dialogs, pipeline::Protocol& protocol,
                 serial::cComm& oComm, std::unique_ptr<platform::Timer> timer)
    : view_(view),
      dialogs_(dialogs),
      protocol_(protocol),
      oComm_(oComm),
      timer_(std::move(timer)),
      buttons_(Buttons()) {
  timer_->SetEnabled(false);
  timer_->SetInterval(kPollMs);
  tickSubscription_ = timer_->Tick.Subscribe([this] { Tick(); });
}

// Takes the order from TabOrder and keeps the names that have an entry in kReadCommands; a read
// button missing from the tab order is not pressed.
std::vector<std::string_view> ReadAll::Buttons() {
  std::vector<std::string_view> buttons;
  for (std::string_view name : TabOrder()) {
    const bool read = std::any_of(std::begin(pipeline::kReadCommands), std::end(pipeline::kReadCommands),
                                  [&](const pipeline::ReadCommand& c) { return c.button == name; });
    if (read) buttons.push_back(name);
  }
  return buttons;
}

void ReadAll::Start() {
  if (running_) return;
  if (!oComm_.PortOpen()) {
    dialogs_.MsgBox(std::string(pipeline::kPortClosedText), "", platform::MsgIcon::Information,
                    platform::MsgButtons::Ok);
    return;
  }
  running_ = true;
  next_ = 0;
  view_.AppendMonitor(std::string(kReadAllStartText) + std::to_string(buttons_.size()) + " 项");
  // A request already out (a button's read, the curve's poll) is answered first: the same read
  // beside it could take its answer's second copy for its own.
  if (protocol_.OutstandingRequests() != 0) {
    timer_->SetEnabled(true);
    return;
  }
  PressNext();
}

bool ReadAll::Stop() {
  if (!running_) return false;
  Finish(false);
  return true;
}

void ReadAll::Tick() {
  if (!running_) return;
  // Looked at on each tick, because the port can close between two reads.
  if (!oComm_.PortOpen()) {
    Finish(false);
    return;
  }
  if (protocol_.OutstandingRequests() == 0) PressNext();
}

// Once the last button is pressed the run is not over: the tick after its answer finds no button
// left and finishes. next_ also moves past disabled buttons, so they count in the "5/14" of a
// stopped run.
void ReadAll::PressNext() {
  while (next_ < buttons_.size()) {
    const std::string_view button = buttons_[next_++];
    if (!view_.IsEnabled(button)) continue;
    protocol_.Press(button);
    timer_->SetEnabled(true);
    return;
  }
  Finish(true);
}

void ReadAll::Finish(bool complete) {
  running_ = false;
  timer_->SetEnabled(false);
  const std::string total = std::to_string(buttons_.size());
  view_.AppendMonitor(complete ? std::string(kReadAllDoneText) + total + " 项"
                               : std::string(kReadAllStoppedText) + std::to_string(next_) + "/" + total);
  // Raised last, when running_ is false and the timer is off, so a listener sees the run as ended.
  Finished.Raise(complete);
}

}  // namespace window
