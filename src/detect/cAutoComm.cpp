#include "detect/cAutoComm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codec/LineTiming.h"
#include "codec/ReplyMatch.h"
#include "codec/RtuFrames.h"

namespace detect {

namespace {
constexpr std::int64_t kModuleAnswerMs = 100;  // the module's own turn-around
constexpr std::int64_t kSignalMs = 200;        // last poll that reads bytes, then > 100 ms quiet
constexpr int kTableFloorMs = 100;

}  // namespace

int ReplyTimeoutMs(std::int32_t baudrate) { return ReplyTimeoutMs(baudrate, ProbeFrame()); }

int ReplyTimeoutMs(std::int32_t baudrate, std::span<const std::uint8_t> probe) {
  if (baudrate <= 0) return kTableFloorMs;
  const auto bytes = static_cast<std::int64_t>(probe.size());
  const auto tableMs =
      std::max<std::int64_t>(std::llround(45000.0 * static_cast<double>(bytes) / baudrate),
                             kTableFloorMs);
  // Line time of the probe and its answer at 8N1, rounded up: an answer signalled a fraction
  // of a millisecond after the time-out would otherwise land in the next try.
  const std::uint64_t lineUs =
      codec::LineTimeUs(probe.size() + codec::ExpectedReplyLength(probe), codec::Framing{baudrate});
  const auto lineMs = static_cast<std::int64_t>((lineUs + 999) / 1000);
  const std::int64_t neededMs = lineMs + kModuleAnswerMs + kSignalMs;
  return static_cast<int>(std::min<std::int64_t>(std::max(tableMs, neededMs),
                                                 std::numeric_limits<int>::max()));
}

cAutoComm::cAutoComm(platform::EventPump& pump) : pump_(pump) {}

cAutoComm::~cAutoComm() {
  *alive_ = false;
  Detach();
}

std::int32_t cAutoComm::Baudrate() const { return search_ ? search_->Rate() : 0; }

void cAutoComm::InitComm(serial::cComm& oFrmComm, platform::Timer& oFrmTimer,
                         const Bytes& arrSendBuff) {
  Detach();
  oFrmComm.CloseComm();
  oFrmTimer.SetEnabled(false);
  oFrmTimer.SetInterval(kSettleIntervalMs);
  oComm_ = &oFrmComm;
  oTimer_ = &oFrmTimer;
  onCommSubscription_ = oFrmComm.OnComm.Subscribe([this] { oComm_OnComm(); });
  onSendSubscription_ = oFrmComm.OnSend.Subscribe([this](const Bytes& sent) { oComm_OnSend(sent); });
  tickSubscription_ = oFrmTimer.Tick.Subscribe([this] { oTimer_Tick(); });
  ProbeFrame_ = arrSendBuff;
  DetectState_ = kIdle;
  ComPort_ = 0;
  search_.reset();
}

void cAutoComm::StartAutoDetect() {
  if (oTimer_ == nullptr) return;
  DetectState_ = kTryNext;
  ComPort_ = 0;
  search_.reset();
  oTimer_->SetEnabled(true);
}

void cAutoComm::Detach() {
  onCommSubscription_.Release();
  onSendSubscription_.Release();
  tickSubscription_.Release();
  oComm_ = nullptr;
  oTimer_ = nullptr;
}

void cAutoComm::oComm_OnComm() {
  if (oTimer_ == nullptr) return;
  oTimer_->SetEnabled(false);
  oTimer_->SetInterval(kSettleIntervalMs);
  oTimer_->SetEnabled(true);
  DetectState_ = kReplyArrived;
}

void cAutoComm::oTimer_Tick() {
  if (oTimer_ == nullptr || oComm_ == nullptr) return;
  oTimer_->SetEnabled(false);
  // Each branch may end the detection by raising AllOK, after which nothing here may touch
  // the object: return straight away.
  switch (DetectState_) {
    case kTryNext:
      TryNext();
      return;
    case kAwaitReply: {
      oComm_->CloseComm();
      ScheduleNextTry();
      EndDetect.Raise(ComPort_, Baudrate(), false);
      return;
    }
    case kReplyArrived:
      ReplyArrived();
      return;
    default:
      return;
  }
}

void cAutoComm::ScheduleNextTry() {
  oTimer_->SetInterval(kStepIntervalMs);
  oTimer_->SetEnabled(true);
  DetectState_ = kTryNext;
}

void cAutoComm::Finish() {
  DetectState_ = kIdle;
  Detach();
  AllOK.Raise();  // last: a handler may destroy the detector
}

void cAutoComm::TryNext() {
  std::optional<std::int32_t> next = search_ ? search_->Next() : std::nullopt;
  if (!next) {
    ++ComPort_;
    if (ComPort_ > kLastPort || DetectionRates().empty()) {
      search_.reset();
      Finish();
      return;
    }
    search_.emplace(oComm_->Library().FixedLine(ComPort_), FixedLineRate_);
    if (search_->FixedLine()) {
      const std::shared_ptr<bool> alive = alive_;
      FixedLine.Raise(ComPort_, FixedLineRate_);
      if (!*alive || oComm_ == nullptr) return;
    }
    next = search_->Next();
  }
  const std::int32_t rate = *next;
  // A StartDetect handler, or a window event the pump runs inside this tick, may drop the
  // detector: the copy must be taken before either can happen.
  const std::shared_ptr<bool> alive = alive_;
  StartDetect.Raise(ComPort_, rate);
  if (!*alive || oComm_ == nullptr) return;

  oComm_->CloseComm();
  pump_.ProcessPending();
  if (!*alive || oComm_ == nullptr) return;
  const std::int32_t status = oComm_->OpenComm(ComPort_, rate, 0, 0);

  if (oComm_->PortOpen()) {
    // Bytes of the try before would join this try's answer, and their burst's frame-complete
    // event, still due, would end this try early.
    oComm_->CancelBurst();
    oComm_->SendData(ProbeFrame_);
    const int timeoutMs = ReplyTimeoutMs(rate, ProbeFrame_);
    tryDeadline_ = oComm_->Clock().Ticks() + static_cast<std::uint32_t>(timeoutMs);
    pump_.ProcessPending();
    if (!*alive || oComm_ == nullptr) return;
    DetectState_ = kAwaitReply;
    oTimer_->SetInterval(timeoutMs);
    oTimer_->SetEnabled(true);
    return;
  }

  EndDetect.Raise(ComPort_, rate, false);
  if (!*alive || oComm_ == nullptr) return;
  // A rate the port object has no code for says nothing about the port: only that rate is
  // skipped. Any other failure to open skips the rest of the port.
  search_->Ended(status == serial::cComm::kRateNotInTable ? TryEnd::RateUnusable
                                                          : TryEnd::PortUnusable);
  ScheduleNextTry();
}

bool cAutoComm::AwaitRestOfTry() {
  const auto left = static_cast<std::int32_t>(tryDeadline_ - oComm_->Clock().Ticks());
  if (left <= 0) return false;
  DetectState_ = kAwaitReply;
  oTimer_->SetInterval(left);
  oTimer_->SetEnabled(true);
  return true;
}

void cAutoComm::ReplyArrived() {
  RecvBuffer_ = oComm_->GetData();
  ContinueFlag_ = false;

  // The frames of the take: the probe's echoes, and the answer if one came.
  std::vector<Bytes> echoes;
  std::optional<Bytes> answer;
  std::size_t frames = 0;
  const std::span<const std::uint8_t> take(RecvBuffer_);
  if (const auto spans = codec::SplitFrames(take)) {
    frames = spans->size();
    for (const auto& s : *spans) {
      const auto frame = take.subspan(s.offset, s.length);
      const codec::Fit fit = codec::FitOf(ProbeFrame_, frame);
      if (fit == codec::Fit::Copy) {
        echoes.emplace_back(frame.begin(), frame.end());
      } else if (!answer && fit == codec::Fit::Answer) {
        answer = Bytes(frame.begin(), frame.end());
      }
    }
  }
  const std::shared_ptr<bool> alive = alive_;
  for (const Bytes& echo : echoes) {
    RecvEcho.Raise(echo);
    if (!*alive || oComm_ == nullptr) return;
  }
  if (!answer) {
    // Only the line's echo so far: the answer may still come within the try's time.
    const bool onlyEchoes = !echoes.empty() && echoes.size() == frames;
    if (onlyEchoes && AwaitRestOfTry()) return;
    // Noise, a garbled answer at a wrong rate, or nothing but the echo: not an answer.
    oComm_->CloseComm();
    ScheduleNextTry();
    EndDetect.Raise(ComPort_, Baudrate(), false);
    return;
  }

  oComm_->CloseComm();
  RecvBuffer_ = *answer;
  RecvData.Raise(RecvBuffer_, ContinueFlag_);
  if (!*alive) return;
  EndDetect.Raise(ComPort_, Baudrate(), true);
  if (!*alive || oTimer_ == nullptr) return;
  if (!ContinueFlag_) {
    Finish();
    return;
  }
  ScheduleNextTry();
}

}  // namespace detect
