#include "support/SimModulePeer.h"

#include <algorithm>
#include <limits>

namespace testsupport {

LineSettings ToHostLine(const sim::LineSettings& line) {
  int mode = serial::kDataBits8;
  switch (line.parity) {
    case sim::Parity::None: mode |= serial::kParityNone; break;
    case sim::Parity::Odd: mode |= serial::kParityOdd; break;
    case sim::Parity::Even: mode |= serial::kParityEven; break;
  }
  mode |= line.stop == sim::StopBits::One ? serial::kStopBits1 : serial::kStopBits2;
  return LineSettings{line.baud, mode};
}

SimModulePeer::SimModulePeer(VirtualTime& time, SimSerialLibrary& library, int port,
                             sim::Tw17Model& model)
    : time_(time),
      library_(library),
      port_(port),
      peer_(library.Attach(port, ToHostLine(model.ActiveLine()))) {
  models_.push_back(&model);
  peer_.OnReceive([this](const codec::Bytes& bytes) { OnToolBytes(bytes); });
  Reschedule();
}

SimModulePeer::~SimModulePeer() {
  if (wakeScheduled_) time_.Cancel(wakeToken_);
  library_.Detach(port_);
}

void SimModulePeer::AddModule(sim::Tw17Model& model) {
  models_.push_back(&model);
  // Bring it to the same moment as the others before it hears anything.
  Emit(models_.size() - 1, model.Advance(time_.Ticks()), false);
  Reschedule();
}

void SimModulePeer::OnToolBytes(const codec::Bytes& bytes) {
  // The peer hears only what was written at its own settings, which are the first module's.
  const LineSettings heard = peer_.Line();
  for (std::size_t i = 0; i < models_.size(); ++i) {
    sim::Tw17Model& model = *models_[i];
    if (ToHostLine(model.ActiveLine()) == heard) {
      Emit(i, model.Receive(bytes, time_.Ticks()), true);
    } else {
      Emit(i, model.Advance(time_.Ticks()), false);
    }
  }
  FollowFirstModule();
  Reschedule();
}

void SimModulePeer::OnModelTime() {
  wakeScheduled_ = false;
  for (std::size_t i = 0; i < models_.size(); ++i) {
    Emit(i, models_[i]->Advance(time_.Ticks()), false);
  }
  FollowFirstModule();
  Reschedule();
}

void SimModulePeer::Emit(std::size_t module, std::vector<sim::Output> outputs, bool fromRequest) {
  for (auto& output : outputs) {
    const bool delayed = fromRequest && output.kind == sim::Output::Kind::Reply && replyDelayMs_ > 0;
    if (!delayed) {
      PutOnLine(module, output);
      continue;
    }
    std::weak_ptr<int> alive = alive_;
    time_.After(replyDelayMs_, [this, alive, module, output = std::move(output)] {
      if (alive.lock()) PutOnLine(module, output);
    });
  }
}

void SimModulePeer::PutOnLine(std::size_t module, const sim::Output& output) {
  SentFrame sent;
  sent.frame = output.frame;
  sent.onLine = filter_ ? filter_(output) : output.frame;
  sent.kind = output.kind;
  sent.module = module;
  sent.startMs = time_.Now();
  // Bytes keep the settings they were sent at; the receiving side is restored right after.
  peer_.SetLine(ToHostLine(output.line));
  sent.arrivedMs = peer_.Send(sent.onLine);
  FollowFirstModule();
  if (onSent) onSent(sent);
  sent_.push_back(std::move(sent));
}

void SimModulePeer::FollowFirstModule() { peer_.SetLine(ToHostLine(models_.front()->ActiveLine())); }

void SimModulePeer::Reschedule() {
  if (wakeScheduled_) time_.Cancel(wakeToken_);
  std::uint32_t next = std::numeric_limits<std::uint32_t>::max();
  for (const auto* model : models_) next = std::min(next, model->MsUntilNextEvent());
  // A model that is due now has already been advanced to now; look again a millisecond later
  // rather than spin at the same moment.
  next = std::max<std::uint32_t>(next, 1);
  wakeToken_ = time_.After(next, [this] { OnModelTime(); });
  wakeScheduled_ = true;
}

}  // namespace testsupport
