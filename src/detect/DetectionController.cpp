/*
 * Runs one automatic search for port and baud rate from a button click and shows its progress in
 * the window. Each click builds a new detector, subscribes to its events, then starts it. Received
 * data updates found_ and the port and rate lists; AllOK drops the detector, restores the controls
 * and raises Ended. The subscriptions capture this, so they are cleared before the detector they
 * belong to is replaced or destroyed.
 */
#include "detect/DetectionController.h"

#include "codec/FrameCodec.h"

namespace detect {

DetectionController::DetectionController(serial::cComm& oComm, platform::Timer& Timer1,
                                         platform::EventPump& pump, pipeline::View& view,
                                         ReplyKindSetter setReplyKind,
                                         std::vector<std::string> lockedControls)
    : oComm_(oComm),
      Timer1_(Timer1),
      pump_(pump),
      view_(view),
      setReplyKind_(std::move(setReplyKind)),
      lockedControls_(std::move(lockedControls)),
      oAC_(std::make_unique<cAutoComm>(pump)) {}

DetectionController::~DetectionController() {
  acSubscriptions_.clear();
  oAC_.reset();
}

void DetectionController::Command1_Click() {
  view_.SetListIndex("bt", 0);
  view_.SetText("fhGPRSaddr", " ");
  view_.SetEnabled("Command1", false);
  // Forgets the previous run's result, so a search without a reply leaves found_ empty.
  found_.reset();
  LockWindow();
  // The setter is optional; calling an empty std::function would throw.
  if (setReplyKind_) setReplyKind_(-1);

  acSubscriptions_.clear();
  oAC_ = std::make_unique<cAutoComm>(pump_);
  // All handlers are attached before StartAutoDetect, so events raised while it starts are not
  // missed.
  acSubscriptions_.push_back(oAC_->FixedLine.Subscribe([this](std::int32_t port, std::int32_t rate) {
    view_.AppendMonitor("COM-" + std::to_string(port) + " 为网络端口, 线路速率由服务器设定, 只检测波特率 " +
                        std::to_string(rate));
  }));
  acSubscriptions_.push_back(oAC_->StartDetect.Subscribe(
      [this](std::int32_t port, std::int32_t rate) { oAC_StartDetect(port, rate); }));
  acSubscriptions_.push_back(oAC_->EndDetect.Subscribe(
      [this](std::int32_t port, std::int32_t rate, bool isOK) { oAC_EndDetect(port, rate, isOK); }));
  acSubscriptions_.push_back(oAC_->RecvData.Subscribe(
      [this](const Bytes& data, bool& isContinue) { oAC_RecvData(data, isContinue); }));
  acSubscriptions_.push_back(
      oAC_->RecvEcho.Subscribe([this](const Bytes& echo) { oAC_RecvEcho(echo); }));
  acSubscriptions_.push_back(oAC_->AllOK.Subscribe([this] { oAC_AllOK(); }));

  // A fixed line is tried at the rate the panel shows: the one its server runs at.
  if (const auto rate = codec::ParseWholeNumber(view_.Text("Combt")); rate && *rate > 0) {
    // Reached for a whole number above 0; with other text in the list the detector keeps the rate
    // it has.
    oAC_->SetFixedLineRate(*rate);
  }
  oAC_->InitComm(oComm_, Timer1_, ProbeFrame());
  oAC_->StartAutoDetect();
}

void DetectionController::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate) {
  view_.AppendMonitor("开始检测: COM-" + std::to_string(CurCommPort) +
                      ", 波特率 = " + std::to_string(CurBaudrate));
}

void DetectionController::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate,
                                        bool isOK) {
  view_.AppendMonitor("完成检测: COM-" + std::to_string(CurCommPort) + ", 波特率 = " +
                      std::to_string(CurBaudrate) + ", " + (isOK ? "通讯正常" : "通讯超时"));
}

void DetectionController::oAC_RecvData(const Bytes& outData, bool& isContinue) {
  view_.AppendMonitor("收到: \r\n    " + cAutoComm::GetHEXString(outData));
  // Handed back through the reference: the detector is told not to continue after this reply.
  isContinue = false;
  if (oAC_ == nullptr) return;
  // The first byte of an RTU reply is the station, stored with the port and rate that got it.
  // Empty data keeps the earlier result.
  if (!outData.empty()) found_ = Found{oAC_->ComPort(), oAC_->Baudrate(), outData[0]};
  view_.SelectListText("ComboPort", "COM" + std::to_string(oAC_->ComPort()));
  // Combt's entries are decimal numbers without leading zeros: equal number, equal text.
  view_.SelectListText("Combt", std::to_string(oAC_->Baudrate()));
}

void DetectionController::oAC_RecvEcho(const Bytes& echo) {
  // The adapter hears its own transmitter: shown as what it is, never as a module's answer.
  view_.AppendMonitor("回显: \r\n    " + cAutoComm::GetHEXString(echo));
}

void DetectionController::oAC_AllOK() {
  view_.AppendMonitor("检测完成!");
  // We are inside the detector's own AllOK; it touches nothing of itself after raising it.
  acSubscriptions_.clear();
  // From here on oAC_ is null until the next click, which is why oAC_RecvData tests it.
  oAC_.reset();
  view_.SetEnabled("Command1", true);
  UnlockWindow();
  // Raised last, so a handler finds the controls restored and the detector gone.
  Ended.Raise();
}

void DetectionController::LockWindow() {
  // A second click before the end keeps the states saved at the first.
  if (locked_) return;
  savedStates_.clear();
  for (const auto& name : lockedControls_) {
    // The state is read before the control is disabled. One that was already disabled is saved as
    // false and so stays disabled after UnlockWindow.
    savedStates_.emplace_back(name, view_.IsEnabled(name));
    view_.SetEnabled(name, false);
  }
  locked_ = true;
}

void DetectionController::UnlockWindow() {
  // Without a lock there are no saved states to restore, so an extra call changes nothing.
  if (!locked_) return;
  for (const auto& [name, enabled] : savedStates_) view_.SetEnabled(name, enabled);
  savedStates_.clear();
  locked_ = false;
}

}  // namespace detect
