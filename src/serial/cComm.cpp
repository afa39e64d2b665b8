#include "serial/cComm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/RtuFrames.h"
#include "serial/Global.h"

namespace serial {
namespace {

// Rounds to the nearest whole number, halves to the even neighbour.
std::int64_t RoundHalfEven(double value) {
  const double floorValue = std::floor(value);
  const double fraction = value - floorValue;
  auto result = static_cast<std::int64_t>(floorValue);
  if (fraction > 0.5 || (fraction == 0.5 && (result % 2) != 0)) ++result;
  return result;
}

}  // namespace

cComm::cComm(SerialLibrary& library, const platform::TickClock& clock)
    : library_(library), clock_(clock) {
  InitCodeTables();
  FrameGapMs_ = 100;
  RxChunk_.assign(kRxChunkSize, 0);
  RxBuffer_.assign(kRxBufferSize, 0);
}

cComm::~cComm() {
  if (oTimer_ != nullptr) oTimer_->SetEnabled(false);
  CloseComm();
  timerSubscription_.Release();
  oTimer_ = nullptr;
}

void cComm::InitObject(platform::Timer& oFrmTimer) {
  oFrmTimer.SetEnabled(false);
  oFrmTimer.SetInterval(50);
  timerSubscription_.Release();
  oTimer_ = &oFrmTimer;
  timerSubscription_ = oFrmTimer.Tick.Subscribe([this] { OnPollTick(); });
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t>& outComPortList) {
  listing_ = library_.ListPorts();
  outComPortList.assign(std::max<std::size_t>(100, listing_.size()), 0);
  std::int32_t found = 0;
  for (const PortListing& port : listing_) {
    outComPortList[static_cast<std::size_t>(found++)] = port.number;
  }
  return found;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                             std::int32_t Parity) {
  LastOpenFault_ = OpenFault::None;
  if (PortOpen_) return kAlreadyOpen;
  PortNumber_ = ComPort;
  BaudCode_ = static_cast<std::int16_t>(BaudToCode(Baudrate));
  if (StopBit == 0) StopBitsCode_ = kStopBits1;
  if (StopBit == 1) StopBitsCode_ = kStopBits2;
  if (Parity == 0) ParityCode_ = kParityNone;
  if (Parity == 1) ParityCode_ = kParityOdd;
  if (Parity == 2) ParityCode_ = kParityEven;
  if (BaudCode_ == -1) return kRateNotInTable;

  if (oTimer_ != nullptr) oTimer_->SetEnabled(false);
  // A burst torn by the close (a link dropped mid-answer) is no part of what this open hears.
  CancelBurst();
  if (library_.sio_open(PortNumber_) != 0) {
    library_.sio_close(PortNumber_);
    LastOpenFault_ = OpenFault::PortRefused;
    return kLibraryFailed;
  }
  if (!ConfigurePort()) {
    library_.sio_close(PortNumber_);
    LastOpenFault_ = OpenFault::SettingRefused;
    return kLibraryFailed;
  }
  PortOpen_ = true;
  ++OpenCount_;
  if (oTimer_ != nullptr) oTimer_->SetEnabled(true);
  return kOpened;
}

bool cComm::ConfigurePort() {
  if (library_.sio_ioctl(PortNumber_, BaudCode_, ModeWord()) != 0) return false;
  if (library_.sio_flowctrl(PortNumber_, FlowControlWord()) != 0) return false;
  if (library_.sio_DTR(PortNumber_, DtrState_) != 0) return false;
  if (HwFlowCtrl_ == 0 && library_.sio_RTS(PortNumber_, RtsState_) != 0) return false;

  // A port that cannot tell its rate cannot be given a write time-out; treat it as refused
  // rather than divide by its answer.
  const int baud = library_.sio_getbaud(PortNumber_);
  if (baud <= 0) return false;
  std::int64_t d = RoundHalfEven(1000.0 / baud);
  if (d < 1) d = 1;
  d *= 3;
  if (d < 100) d = 100;
  library_.sio_SetWriteTimeouts(PortNumber_, static_cast<std::uint32_t>(d));
  return true;
}

void cComm::CloseComm() {
  library_.sio_close(PortNumber_);
  PortOpen_ = false;
}

void cComm::SendData(const codec::Bytes& arrData) {
  std::uint32_t saved = 0;
  library_.sio_GetWriteTimeouts(PortNumber_, saved);
  const int baud = library_.sio_getbaud(PortNumber_);
  double r = baud > 0 ? 1000.0 / baud : 1.0;
  if (r < 1) r = 1;
  library_.sio_SetWriteTimeouts(PortNumber_, static_cast<std::uint32_t>(RoundHalfEven(r * 512)));
  library_.sio_write(PortNumber_, arrData.data(), static_cast<int>(arrData.size()));
  library_.sio_SetWriteTimeouts(PortNumber_, saved);
  OnSend.Raise(arrData);
}

codec::Bytes cComm::GetData() {
  const auto count = static_cast<std::size_t>(std::max(DataLen_, 1));
  codec::Bytes data(RxBuffer_.begin(), RxBuffer_.begin() + static_cast<std::ptrdiff_t>(count));
  DataLen_ = 0;
  return data;
}

void cComm::CancelBurst() {
  DataLen_ = 0;
  RxIdle_ = true;
}

void cComm::ReadPending() {
  if (PortOpen_) ReadIntoBuffer();
}

void cComm::OnPollTick() {
  const int n = ReadIntoBuffer();
  if (!RxIdle_) {
    const std::uint32_t elapsed = clock_.Ticks() - LastRxTick_;
    // A quiet poll after whole frames ends the burst at that frame boundary. Whole frames at
    // the end are enough: a frame broken by noise must not hold a never-quiet line's burst open.
    const bool atFrameBoundary =
        n <= 0 && DataLen_ > 0 &&
        codec::EndsInWholeFrames(std::span<const std::uint8_t>(RxBuffer_.data(),
                                                               static_cast<std::size_t>(DataLen_)));
    if (elapsed > static_cast<std::uint32_t>(FrameGapMs_) || atFrameBoundary) {
      RxIdle_ = true;
      OnComm.Raise();
    }
  }
  OnPoll.Raise();
}

int cComm::ReadIntoBuffer() {
  const int n = library_.sio_read(PortNumber_, RxChunk_.data(), kRxChunkSize);
  if (n == kSioDeviceGone && PortOpen_) {
    CloseComm();
    OnPortLost.Raise();
  }
  if (n > 0) {
    // A count beyond the chunk would be a library fault; never copy more than the chunk holds.
    // Bytes beyond the buffer's end are dropped; the burst still completes.
    const auto got = std::min(static_cast<std::size_t>(n), static_cast<std::size_t>(kRxChunkSize));
    const auto room = static_cast<std::size_t>(kRxBufferSize - DataLen_);
    const auto kept = std::min(got, room);
    if (kept > 0) std::memcpy(RxBuffer_.data() + DataLen_, RxChunk_.data(), kept);
    DataLen_ += static_cast<std::int32_t>(kept);
    RxIdle_ = false;
    LastRxTick_ = clock_.Ticks();
  }
  return n;
}

}  // namespace serial
