/*
 * Supplies the monotonic time the servers run on, and logs changes of the module by comparing its
 * state with the copy kept from the previous call.
 */
#include "sim/ServeLog.h"

#include <chrono>
#include <ostream>
#include <utility>

namespace sim {

Nanos SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The state at construction is the baseline, so the first Report logs only what has changed since.
ChangeReporter::ChangeReporter(const Tw17Model& model, std::ostream& log, std::string parityNote)
    : model_(model),
      log_(log),
      parityNote_(std::move(parityNote)),
      lastLine_(model.ActiveLine()),
      lastStation_(model.ActiveStation()),
      lastRebooting_(model.Rebooting()) {}

void ChangeReporter::Report() {
  if (model_.Rebooting() != lastRebooting_) {
    lastRebooting_ = model_.Rebooting();
    log_ << (lastRebooting_ ? "module rebooting\n" : "module booted\n");
  }
  // Station and line share one message, so a change of both is logged once.
  if (model_.ActiveLine() != lastLine_ || model_.ActiveStation() != lastStation_) {
    lastLine_ = model_.ActiveLine();
    lastStation_ = model_.ActiveStation();
    log_ << "module now station " << int{lastStation_} << " at " << Describe(lastLine_);
    if (lastLine_.parity != Parity::None) log_ << parityNote_;
    log_ << '\n';
  }
  log_ << std::flush;
}

}  // namespace sim
