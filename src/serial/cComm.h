// The serial port object: opens one port at a time through the serial library, polls it every
// 50 ms on a timer lent by its owner, gathers received bytes and raises OnComm once a burst has
// been followed by more than FrameGapMs (100 ms) of silence, measured between polls, or at the
// first poll that adds no bytes while the bytes gathered end in whole Modbus RTU frames (see
// codec/RtuFrames.h): a line that is never quiet for 100 ms (the module's automatic sending
// every 100 ms) still gives a frame-complete event per frame or few, also after noise.
//
// Ownership: the library, clock and lent timer belong to the caller and must outlive the
// object. Both receive buffers are allocated once, at creation; a poll allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/FrameCodec.h"
#include "platform/Seams.h"
#include "serial/SerialLibrary.h"

namespace serial {

class cComm {
 public:
  static constexpr std::int32_t kRxChunkSize = 1024;
  static constexpr std::int32_t kRxBufferSize = 0x5000;  // 20480

  // OpenComm results.
  static constexpr std::int32_t kOpened = 0;
  static constexpr std::int32_t kLibraryFailed = 1;
  static constexpr std::int32_t kAlreadyOpen = 2;
  static constexpr std::int32_t kRateNotInTable = 3;

  cComm(SerialLibrary& library, const platform::TickClock& clock);
  ~cComm();
  cComm(const cComm&) = delete;
  cComm& operator=(const cComm&) = delete;

  // Holds oFrmTimer as the receive poll (disabled, 50 ms); a timer held before is released.
  void InitObject(platform::Timer& oFrmTimer);
  // Sizes outComPortList to 100 zeros (more when the library lists more ports) and stores the
  // numbers of the ports the library lists (SerialLibrary::ListPorts), ascending: every port
  // present, also one another program holds, so that the user sees the adapter is there.
  std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);
  // The listing the last GetComPortList made, with each port's path, stable name and tip.
  const std::vector<PortListing>& PortListings() const { return listing_; }
  // StopBit 0/1 = one/two; Parity 0/1/2 = none/odd/even; other values keep the last code.
  // An open that reaches the library drops the bytes gathered and the burst still waiting for
  // its OnComm: nothing heard before it lands after it. (A close alone keeps them, so a burst
  // in progress at the close still completes while the port is closed.)
  // Returns kOpened, kLibraryFailed (also when the port reports no positive rate, which the
  // write time-out is divided by), kAlreadyOpen or kRateNotInTable.
  std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                        std::int32_t Parity);
  // Which step of the last OpenComm that returned kLibraryFailed failed: the library's open
  // (the port is absent or held by another program) or a line setting. None after any other
  // result.
  enum class OpenFault { None, PortRefused, SettingRefused };
  OpenFault LastOpenFault() const { return LastOpenFault_; }
  // Closes the port number in use, open or not. The poll keeps running.
  void CloseComm();
  // Writes the whole array under a write time-out scaled to the rate (512 ms at 1200 baud and
  // above, 512 bit times below; 512 ms if the port reports no rate), restores the time-out
  // that was in force, then raises OnSend with arrData itself. Write failures are not reported.
  void SendData(const codec::Bytes& arrData);
  // All bytes gathered since the last take (at least one byte: index 0 when none).
  codec::Bytes GetData();
  // Drops the bytes gathered and the OnComm their burst would still raise: what follows starts
  // a burst of its own.
  void CancelBurst();
  // Reads what the port has received so far into the buffer, as a poll does, without ending a
  // burst; so that DataLen counts every byte that came before a request about to be sent.
  void ReadPending();

  std::int32_t DataLen() const { return DataLen_; }
  bool PortOpen() const { return PortOpen_; }
  // Successful opens so far: what was asked before the port was last opened is not answered
  // after it.
  std::uint32_t OpenCount() const { return OpenCount_; }

  platform::Event<> OnComm;
  platform::Event<const codec::Bytes&> OnSend;
  // Raised once when a read reports that the open device has disappeared; the port has been
  // closed by then.
  platform::Event<> OnPortLost;
  // Raised at the end of every poll tick, after any OnComm of that tick.
  platform::Event<> OnPoll;
  // The clock the poll measures silence by.
  const platform::TickClock& Clock() const { return clock_; }

  // Read-only views for tests and diagnostics.
  std::int32_t PortNumber() const { return PortNumber_; }
  // The library the port is opened through (what it can tell about a port).
  SerialLibrary& Library() const { return library_; }
  std::int16_t BaudCode() const { return BaudCode_; }
  std::int16_t ParityCode() const { return ParityCode_; }
  std::int16_t StopBitsCode() const { return StopBitsCode_; }
  bool RxIdle() const { return RxIdle_; }

 private:
  bool ConfigurePort();
  void OnPollTick();
  // The poll's read: the count sio_read returned.
  int ReadIntoBuffer();
  int ModeWord() const { return ParityCode_ | DataBitsCode_ | StopBitsCode_; }
  int FlowControlWord() const { return (HwFlowCtrl_ == 1 ? 3 : 0) | (SwFlowCtrl_ == 1 ? 12 : 0); }

  SerialLibrary& library_;
  const platform::TickClock& clock_;
  std::vector<PortListing> listing_;

  std::vector<std::uint8_t> RxChunk_;
  std::vector<std::uint8_t> RxBuffer_;
  std::int32_t DataLen_ = 0;
  OpenFault LastOpenFault_ = OpenFault::None;
  std::uint32_t LastRxTick_ = 0;
  bool RxIdle_ = true;
  std::int32_t FrameGapMs_ = 100;
  bool PortOpen_ = false;
  std::uint32_t OpenCount_ = 0;
  std::int32_t PortNumber_ = 1;
  std::int16_t BaudCode_ = 12;
  std::int16_t ParityCode_ = 0;
  std::int16_t DataBitsCode_ = kDataBits8;
  std::int16_t StopBitsCode_ = 0;
  std::int16_t HwFlowCtrl_ = 0;
  std::int16_t SwFlowCtrl_ = 0;
  std::int16_t DtrState_ = 1;
  std::int16_t RtsState_ = 1;

  platform::Timer* oTimer_ = nullptr;
  platform::Subscription timerSubscription_;
};

}  // namespace serial
