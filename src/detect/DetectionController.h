// The main window's side of a detection, without Qt: the click of Command1, the four handlers
// of the detector held in oAC and their monitor lines, the selection of the found port and rate
// in the port panel, and the locking of the rest of the window while a detection runs.
//
// Ownership: the controller owns oAC (an idle detector from construction, a fresh one per
// start, none from the end of a detection on). The window's cComm, Timer1, event pump and view
// are borrowed and must outlive the controller. The window's own handlers of oComm.OnComm and
// Timer1.Tick must be subscribed before the first start, so that they run before the detector's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/cAutoComm.h"
#include "pipeline/View.h"
#include "platform/Event.h"
#include "platform/Seams.h"
#include "serial/cComm.h"

namespace detect {

class DetectionController {
 public:
  // Sets the window's pending reply kind.
  using ReplyKindSetter = std::function<void(std::int32_t)>;

  // lockedControls: the controls a detection disables and afterwards restores (cmdOpenPort,
  // cmdClosePort and every read, set and fixed-command button); Command1 is handled apart.
  DetectionController(serial::cComm& oComm, platform::Timer& Timer1, platform::EventPump& pump,
                      pipeline::View& view, ReplyKindSetter setReplyKind,
                      std::vector<std::string> lockedControls);
  ~DetectionController();
  DetectionController(const DetectionController&) = delete;
  DetectionController& operator=(const DetectionController&) = delete;

  // The click of Command1: starts a detection with a fresh detector.
  void Command1_Click();

  // The detector now held; nullptr once a detection has ended.
  cAutoComm* oAC() const { return oAC_.get(); }
  // True from a click until the detection's AllOK.
  bool Detecting() const { return locked_; }

  // What the last detection found: the port, the rate and the station that answered the probe.
  struct Found {
    std::int32_t port = 0;
    std::int32_t rate = 0;
    int station = 0;
  };
  const std::optional<Found>& LastFound() const { return found_; }
  // Raised at the end of a detection, after the window is unlocked.
  platform::Event<> Ended;

 private:
  void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
  void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
  void oAC_RecvData(const Bytes& outData, bool& isContinue);
  void oAC_RecvEcho(const Bytes& echo);
  void oAC_AllOK();
  void LockWindow();
  void UnlockWindow();

  serial::cComm& oComm_;
  platform::Timer& Timer1_;
  platform::EventPump& pump_;
  pipeline::View& view_;
  ReplyKindSetter setReplyKind_;
  std::vector<std::string> lockedControls_;

  std::unique_ptr<cAutoComm> oAC_;
  std::vector<platform::Subscription> acSubscriptions_;
  // Each locked control with the enabled state it had at the click.
  std::vector<std::pair<std::string, bool>> savedStates_;
  bool locked_ = false;
  std::optional<Found> found_;
};

}  // namespace detect
