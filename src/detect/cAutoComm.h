// The port and baud-rate detector: tries ports 1 to 16, on each the rates of BaudList in order,
// sending one probe frame per try on a borrowed serial port object and waiting for an answer to
// it. Before the probe it cancels whatever that object was still gathering, the burst's pending
// frame-complete event included, so that each try waits its own full time-out.
//
// Only an answer to the probe counts: a take that splits into whole frames (codec/RtuFrames.h)
// one of which answers the probe by the one reply rule (codec/ReplyMatch.h: to the broadcast
// probe, function 03 with byte count 10, 15 bytes, from any station). A copy of the probe in
// the take is the line's own echo (an adapter that hears its transmitter): it
// is reported through RecvEcho and never credited; a take of echoes alone leaves the try waiting
// for the rest of its time-out. Anything else (noise, a garbled answer at a wrong rate) ends the
// try as a time-out. It reports each try through StartDetect / EndDetect, an answer through
// RecvData (the answer frame alone) and the end of the search through AllOK.
//
// Ownership: the detector borrows the window's cComm and step timer from InitComm until it ends
// (or is destroyed); both must outlive that span. It subscribes to their events after the
// window's own handlers, so that on every tick the window's stopping of the timer comes first
// and the detector's re-arming stands. The event pump lets pending window events run inside a
// tick (after closing the port, and after sending the probe).
//
// A port whose far line a device server or gateway sets (SerialLibrary::FixedLine) answers at
// any rate of ours, so it gets one try only, at FixedLineRate (the window's rate; 9600 unless
// set), raised as FixedLine before its StartDetect.
//
// Timing (ms): the first try comes 300 ms after StartAutoDetect; 10 ms pass between tries; a
// try waits ReplyTimeoutMs(rate) for a frame, and a frame, once signalled, is taken 300 ms
// later. Raising AllOK is the very last thing the detector does in that tick, and after raising
// StartDetect, EndDetect or RecvData it checks that it still exists, so a handler of any of its
// events may destroy it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/FrameCodec.h"
#include "detect/Search.h"
#include "platform/Event.h"
#include "platform/Seams.h"
#include "serial/cComm.h"

namespace detect {

using codec::Bytes;

inline constexpr std::int32_t kFirstPort = 1;
inline constexpr std::int32_t kLastPort = 16;
inline constexpr int kStepIntervalMs = 10;   // between two tries
inline constexpr int kSettleIntervalMs = 300;  // from a signalled frame to its take; first try

// Time a try waits for the port object to signal a frame, in ms: the larger of the probe's line
// time times 4.5 (at least 100 ms) and the time an answer really needs to be signalled (the
// probe and the answer it expects on the line at 8N1, 100 ms for the module to answer, 200 ms
// for the port object's poll and silence), rounded up. Without a probe: the window's probe,
// a read of five registers from station 0.
int ReplyTimeoutMs(std::int32_t baudrate, std::span<const std::uint8_t> probe);
int ReplyTimeoutMs(std::int32_t baudrate);

class cAutoComm {
 public:
  // DetectState values.
  static constexpr std::int32_t kIdle = 0;
  static constexpr std::int32_t kTryNext = 1;
  static constexpr std::int32_t kAwaitReply = 2;
  static constexpr std::int32_t kReplyArrived = 3;

  // pump must outlive the detector. The detector is idle.
  explicit cAutoComm(platform::EventPump& pump);
  ~cAutoComm();
  cAutoComm(const cAutoComm&) = delete;
  cAutoComm& operator=(const cAutoComm&) = delete;

  // Closes the port, stops the timer at 300 ms, takes both objects (their events reach the
  // detector from now on), copies the probe and resets the search.
  void InitComm(serial::cComm& oFrmComm, platform::Timer& oFrmTimer, const Bytes& arrSendBuff);
  // Starts the search; the first try comes one timer interval (300 ms) later. Does nothing
  // before InitComm or after the detector has ended.
  void StartAutoDetect();

  // The frame codec's operations, as the window uses them for its log.
  static bool GetCRC(std::span<const std::uint8_t> Data, std::int16_t Nums, std::uint8_t& crcL,
                     std::uint8_t& crcH) {
    return codec::GetCRC(Data, Nums, crcL, crcH);
  }
  static std::optional<bool> CheckCRC(std::span<const std::uint8_t> Data, std::int16_t Nums) {
    return codec::CheckCRC(Data, Nums);
  }
  static std::string GetHEXString(std::span<const std::uint8_t> bData) {
    return codec::GetHEXString(bData);
  }
  static std::optional<Bytes> GetByteArrForHexString(std::string_view inHexString,
                                                     std::string_view Delimiter) {
    return codec::GetByteArrForHexString(inHexString, Delimiter);
  }

  // Port under test: 0 before the first try, 1..16 during the search, 17 once all are done.
  std::int32_t ComPort() const { return ComPort_; }
  // Rate under test, BaudList(BaudIndex) (FixedLineRate on a fixed line); 0 when no rate is
  // under test.
  std::int32_t Baudrate() const;
  // The one rate a fixed line is tried at.
  void SetFixedLineRate(std::int32_t rate) { FixedLineRate_ = rate; }

  // Read-only views for tests and diagnostics.
  std::int32_t DetectState() const { return DetectState_; }
  std::int32_t BaudIndex() const { return search_ ? search_->Index() : -1; }
  const std::vector<std::int32_t>& BaudList() const { return DetectionRates(); }
  // True from InitComm until the search ends: the borrowed objects' events reach the detector.
  bool Attached() const { return oComm_ != nullptr; }

  // An answer arrived (the answer frame). A handler sets isContinue (false when raised) to go on.
  platform::Event<const Bytes&, bool&> RecvData;
  // The line echoed the probe (the copy, as received).
  platform::Event<const Bytes&> RecvEcho;
  platform::Event<std::int32_t, std::int32_t> FixedLine;        // port, the one rate tried
  platform::Event<std::int32_t, std::int32_t> StartDetect;      // port, rate
  platform::Event<std::int32_t, std::int32_t, bool> EndDetect;  // port, rate, isOK
  platform::Event<> AllOK;

 private:
  void oComm_OnComm();
  void oComm_OnSend(const Bytes&) {}
  void oTimer_Tick();
  void TryNext();
  void ReplyArrived();
  void ScheduleNextTry();
  // Waits for the rest of the try's time-out; false when none is left.
  bool AwaitRestOfTry();
  // Ends the search: lets go of the borrowed objects, then raises AllOK as the last act.
  void Finish();
  // Lets go of the borrowed objects; the detector is idle from then on.
  void Detach();

  platform::EventPump& pump_;
  // Cleared on destruction; a tick that lets window events run checks it before going on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::int32_t DetectState_ = kIdle;
  std::int32_t ComPort_ = 0;
  std::int32_t FixedLineRate_ = 9600;
  std::optional<PortSearch> search_;  // the tries on the port under test
  Bytes ProbeFrame_;
  Bytes RecvBuffer_;
  bool ContinueFlag_ = false;
  std::uint32_t tryDeadline_ = 0;  // tick at which the try under way times out

  serial::cComm* oComm_ = nullptr;
  platform::Timer* oTimer_ = nullptr;
  platform::Subscription onCommSubscription_;
  platform::Subscription onSendSubscription_;
  platform::Subscription tickSubscription_;
};

}  // namespace detect
