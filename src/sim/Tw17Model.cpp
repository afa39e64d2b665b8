/*
 * Keeps the module's registers, measurements and Modbus slave on a clock fed by the caller.
 * Receive and Advance both start with PassTime, which ends a due reboot, measures, closes a frame
 * at silence and sends a due automatic frame, in that order. Receive then adds the bytes to rx_,
 * and ParseBuffer cuts frames out of it for HandleFrame. Stored settings live in values_, while
 * activeStation_ and activeLine_ hold what is in force on the line; Boot copies the first into the
 * second. Answers are appended to one output vector in the order they arise.
 */
#include "sim/Tw17Model.h"

#include "codec/RtuFrames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sim {
namespace {

// Read as a signed register this is 63488 - 65536 = -2048, that is -204.8 degrees.
constexpr std::uint16_t kErrorMarker = 0xF800;
constexpr std::uint16_t kOpenResistance = 0xFFFF;
constexpr std::uint16_t kMaxReadCount = codec::kMaxReadRegisters;

// Slow drift of the process: periods long against any test, small amplitudes.
constexpr double kDriftPeriodMs = 600000.0;
constexpr double kColdDriftPeriodMs = 900000.0;

// The same seed gives the same ID. A result of 0 is replaced by 1, so the ID is never 0.
std::uint16_t HardwareIdFromSeed(std::uint32_t seed) {
  // splitmix64: spreads neighbouring seeds over the whole 16-bit range.
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  const auto id = static_cast<std::uint16_t>(z & 0xFFFFU);
  return id == 0 ? 1 : id;
}

std::int32_t Saturate16(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }

// Two's complement after clamping: -5 becomes 0xFFFB, and 40000 becomes 32767 instead of wrapping
// to a negative reading.
std::uint16_t AsRegister(std::int32_t signedValue) {
  return static_cast<std::uint16_t>(Saturate16(signedValue) & 0xFFFF);
}

// The inverse of AsRegister: 0xFFFB is 65531, and 65531 - 65536 = -5.
std::int32_t AsSigned(std::uint16_t value) {
  return value > 32767 ? static_cast<std::int32_t>(value) - 65536 : value;
}

// Platinum RTD resistance (Callendar-Van Dusen) in tenths of an ohm.
std::int32_t RtdTenthsOfOhm(double r0, double celsius) {
  constexpr double a = 3.9083e-3;
  constexpr double b = -5.775e-7;
  constexpr double c = -4.183e-12;
  // For r0 = 100 at 25.0 degrees this is 100 x (1 + 0.09771 - 0.00036) = 109.73 ohm, returned as
  // 1097. The cubic term belongs to the equation below zero only.
  double r = r0 * (1.0 + a * celsius + b * celsius * celsius);
  if (celsius < 0.0) r += r0 * c * (celsius - 100.0) * celsius * celsius * celsius;
  return static_cast<std::int32_t>(std::lround(r * 10.0));
}

// High byte first. There is no bounds check, so at + 1 must lie inside the frame.
std::uint16_t Word(std::span<const std::uint8_t> frame, std::size_t at) {
  return static_cast<std::uint16_t>((frame[at] << 8) | frame[at + 1]);
}

void PutWord(Bytes& frame, std::uint16_t value) {
  frame.push_back(static_cast<std::uint8_t>(value >> 8));
  frame.push_back(static_cast<std::uint8_t>(value & 0xFFU));
}

// A check that yields no result counts as a wrong CRC.
bool CrcOk(std::span<const std::uint8_t> frame) {
  return codec::CheckCRC(frame, static_cast<std::int16_t>(frame.size())).value_or(false);
}

// The baud index is not checked here: it must already be a valid index into kBaudRates.
LineSettings LineOf(std::uint16_t baudIndex, std::uint16_t parity, std::uint16_t stop) {
  return LineSettings{kBaudRates[baudIndex], static_cast<Parity>(parity),
                      static_cast<StopBits>(stop)};
}

}  // namespace

Tw17Model::Tw17Model(const ModuleConfig& config, std::uint32_t nowMs)
    : rng_(config.seed),
      sensorError_(config.sensorError),
      resetWindowMs_(config.resetWindowMs),
      autoSendPhaseMs_(config.autoSendPhaseMs),
      lastTick_(nowMs) {
  const auto valid = [](std::uint16_t v, std::uint16_t lo, std::uint16_t hi) {
    return v >= lo && v <= hi;
  };
  const bool knownSensor = std::find(kSensorCodes.begin(), kSensorCodes.end(),
                                     config.sensorType) != kSensorCodes.end();
  Store(reg::kStation, valid(config.station, 1, 247) ? config.station : 1);
  Store(reg::kBaudIndex, valid(config.baudIndex, 0, kBaudRates.size() - 1) ? config.baudIndex
                                                                           : kDefaultBaudIndex);
  Store(reg::kParityIndex, static_cast<std::uint16_t>(config.parity) <= 2
                               ? static_cast<std::uint16_t>(config.parity) : 0);
  Store(reg::kStopIndex, static_cast<std::uint16_t>(config.stop) <= 2
                             ? static_cast<std::uint16_t>(config.stop) : 0);
  Store(reg::kSensorType, knownSensor ? config.sensorType : kSensorK);
  Store(reg::kSensorCorrection, 0);
  Store(reg::kColdJunctionCorrection, 0);
  const bool autoSend = valid(config.autoSendInterval, 1, 255);
  Store(reg::kAutoSend, autoSend ? 1 : 0);
  Store(reg::kAutoSendInterval, autoSend ? config.autoSendInterval : 10);
  Store(reg::kAutoSendProtocol, config.autoSendProtocol <= 1 ? config.autoSendProtocol : 0);
  Store(reg::kHardwareId, HardwareIdFromSeed(config.seed));
  Store(reg::kDePin, 0);
  Store(reg::kDeLead, 10);
  Store(reg::kDeLag, 10);
  Store(reg::kPwmPrescaler, 1);
  Store(reg::kPwmValue, 0);
  Store(reg::kPwmUpper, 1000);  // 100.0 degrees
  Store(reg::kPwmLower, 0);
  // Every setting must be stored before this call, because Boot derives the active station, the
  // active line and the auto-send schedule from the registers.
  Boot();
  // Switched on later: deaf like a rebooting module, and powered up (Boot) when the time comes.
  if (config.powerOnAfterMs > 0) rebootEndsAt_ = clock_ + config.powerOnAfterMs;
}

// Puts the stored settings into force at clock_, which the caller must have set to the moment of
// the boot: uptime, the next measurement and the first automatic frame all count from it. Setting
// mode and any half-received frame do not survive.
void Tw17Model::Boot() {
  rebootEndsAt_.reset();
  poweredUpAt_ = clock_;
  activeStation_ = static_cast<std::uint8_t>(Stored(reg::kStation));
  activeLine_ = LineOf(Stored(reg::kBaudIndex), Stored(reg::kParityIndex), Stored(reg::kStopIndex));
  Store(reg::kSettingMode, 0);
  rx_.clear();
  scanFrom_ = 0;
  Measure();
  nextMeasureAt_ = clock_ + kMeasureMs;
  if (Stored(reg::kAutoSend) == 1) {
    // An interval of 10 puts the first frame 10 x 100 = 1000 ms after the boot.
    nextAutoAt_ = clock_ + (autoSendPhaseMs_ > 0 ? autoSendPhaseMs_
                                                 : Stored(reg::kAutoSendInterval) * 100ULL);
  } else {
    nextAutoAt_.reset();
  }
  autoSendPhaseMs_ = 0;
}

// Takes one sample of everything in tenths. The temperature is 250 plus at most 15 of drift and 1
// of noise, so 23.4 to 26.6 degrees; the module's own stays within 25.6 and 26.8. Drift follows
// the uptime and so starts from zero again after a boot, while the random sequence goes on.
void Tw17Model::Measure() {
  const double t = static_cast<double>(UptimeMs());
  // Gives -1, 0 or 1. The cast comes before the subtraction because 0 - 1 in the generator's
  // unsigned type would wrap.
  const auto noise = [this] { return static_cast<std::int32_t>(rng_() % 3) - 1; };
  const double drift = 15.0 * std::sin(2.0 * std::numbers::pi * t / kDriftPeriodMs);
  const double coldDrift = 5.0 * std::sin(2.0 * std::numbers::pi * t / kColdDriftPeriodMs);
  rawTemperature_ = 250 + static_cast<std::int32_t>(std::lround(drift)) + noise();
  rawModuleTemperature_ = 262 + static_cast<std::int32_t>(std::lround(coldDrift)) + noise();
  rawResistanceNoise_ = noise();
}

std::uint64_t Tw17Model::UptimeMs() const { return Rebooting() ? 0 : clock_ - poweredUpAt_; }

bool Tw17Model::SettingMode() const { return Stored(reg::kSettingMode) == 1; }

// The address must be one the module has: the slot is dereferenced unchecked, here and in Store.
// Addresses from the line are checked with RegisterSlot first.
std::uint16_t Tw17Model::Stored(std::uint16_t address) const {
  return values_[*RegisterSlot(address)];
}

void Tw17Model::Store(std::uint16_t address, std::uint16_t value) {
  values_[*RegisterSlot(address)] = value;
}

// Corrections are added at the time of the read, so a newly written one shows at once, without
// waiting for Measure. With a raw 253 and a stored correction of 0xFFF6 (-10), the read gives 243,
// or 24.3 degrees.
std::optional<std::uint16_t> Tw17Model::Register(std::uint16_t address) const {
  if (!RegisterSlot(address)) return std::nullopt;
  switch (address) {
    case reg::kTemperature:
      if (sensorError_) return kErrorMarker;
      return AsRegister(rawTemperature_ + AsSigned(Stored(reg::kSensorCorrection)));
    case reg::kModuleTemperature:
      if (sensorError_) return kErrorMarker;
      return AsRegister(rawModuleTemperature_ + AsSigned(Stored(reg::kColdJunctionCorrection)));
    case reg::kResistance: {
      if (sensorError_) return kOpenResistance;
      // Taken from the raw temperature: the user's correction changes the displayed degrees, not
      // the resistance of the sensor.
      const double celsius = rawTemperature_ / 10.0;
      std::int32_t tenths = 0;
      switch (Stored(reg::kSensorType)) {
        case kSensorPt100: tenths = RtdTenthsOfOhm(100.0, celsius); break;
        case kSensorPt1000: tenths = RtdTenthsOfOhm(1000.0, celsius); break;
        case kSensorRes: tenths = 1500 + rawResistanceNoise_; break;  // a 150 ohm resistor
        default: tenths = 52 + rawResistanceNoise_; break;             // thermocouple loop
      }
      // The upper limit is 0xFFFE so that a real resistance can never read as the open-sensor
      // value 0xFFFF.
      return static_cast<std::uint16_t>(std::clamp<std::int32_t>(tenths, 0, 0xFFFE));
    }
    // Writes to the restart and reset registers act as commands and are not stored, so there is
    // nothing to read back.
    case reg::kReserved:
    case reg::kRestart:
    case reg::kReset:
      return 0;
    default:
      return Stored(address);
  }
}

std::uint32_t Tw17Model::SilenceMs() const {
  // t3.5 in the model's whole milliseconds.
  return codec::InterFrameMs(activeLine_);
}

void Tw17Model::PassTime(std::uint32_t nowMs, std::vector<Output>& out) {
  // The 32-bit difference survives a wrap: from 0xFFFFFFF0 to 0x00000010 is 32 ms. For the same
  // reason a tick that goes back by 1 would count as almost 2^32 ms forward.
  clock_ += static_cast<std::uint32_t>(nowMs - lastTick_);
  lastTick_ = nowMs;

  if (rebootEndsAt_ && clock_ >= *rebootEndsAt_) {
    const std::uint64_t now = clock_;
    clock_ = *rebootEndsAt_;  // the boot happened at its own moment
    Boot();
    clock_ = now;
  }
  if (Rebooting()) return;

  if (clock_ >= nextMeasureAt_) {
    Measure();
    // Missed measurements are made up by a single one, and the schedule stays on its 500 ms grid.
    // Due at 500 with the clock at 1700: behind is 1200, 1200 / 500 + 1 = 3 steps, so the next is
    // at 2000.
    const std::uint64_t behind = clock_ - nextMeasureAt_;
    nextMeasureAt_ += (behind / kMeasureMs + 1) * kMeasureMs;
  }
  if (!rx_.empty() && clock_ - lastRxAt_ > SilenceMs()) ParseBuffer(true, out);
  if (nextAutoAt_ && clock_ >= *nextAutoAt_) {
    SendAuto(out);
    // For an interval of 1000 ms and a frame due at 1000, a call at 1300 keeps the rhythm (next at
    // 2000), while a call at 2500 starts it afresh (next at 3500).
    const std::uint64_t interval = Stored(reg::kAutoSendInterval) * 100ULL;
    // A late call does not produce a burst: schedule from now when a whole interval was missed.
    nextAutoAt_ = clock_ - *nextAutoAt_ >= interval ? clock_ + interval : *nextAutoAt_ + interval;
  }
}

std::vector<Output> Tw17Model::Advance(std::uint32_t nowMs) {
  std::vector<Output> out;
  PassTime(nowMs, out);
  return out;
}

// Time passes before the new bytes are added, so a silence that came before them closes the old
// frame instead of joining the two. If a frame among the bytes restarts the module, the bytes
// after it are lost.
std::vector<Output> Tw17Model::Receive(std::span<const std::uint8_t> bytes, std::uint32_t nowMs) {
  std::vector<Output> out;
  PassTime(nowMs, out);
  // In pieces, so that the buffer never holds more than a frame and a piece however much comes.
  while (!bytes.empty() && !Rebooting()) {
    const auto piece = bytes.first(std::min(bytes.size(), kMaxFrameBytes));
    bytes = bytes.subspan(piece.size());
    rx_.insert(rx_.end(), piece.begin(), piece.end());
    lastRxAt_ = clock_;
    ParseBuffer(false, out);
    // No frame is longer: older bytes cannot belong to one any more.
    if (rx_.size() > kMaxFrameBytes) DropFront(rx_.size() - kMaxFrameBytes);
  }
  return out;
}

Bytes Tw17Model::DropFrameInMaking() {
  Bytes dropped = std::move(rx_);
  rx_.clear();
  scanFrom_ = 0;
  return dropped;
}

// scanFrom_ is an index into rx_ and must move with it: 12 becomes 4 when 8 bytes go, and 0 when
// 20 go.
void Tw17Model::DropFront(std::size_t count) {
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(count));
  scanFrom_ = scanFrom_ > count ? scanFrom_ - count : 0;
}

// During a reboot only its end counts, as PassTime does nothing else until then. An overdue event
// gives 0, not a wrapped difference.
std::uint32_t Tw17Model::MsUntilNextEvent() const {
  std::uint64_t next = nextMeasureAt_;
  if (rebootEndsAt_) {
    next = *rebootEndsAt_;
  } else {
    // The extra 1 matches the strict comparison in PassTime: with the last byte at 100 and a
    // silence of 4 ms, the frame closes at 105, and a wake-up at 104 would find nothing to do.
    if (!rx_.empty()) next = std::min(next, lastRxAt_ + SilenceMs() + 1);
    if (nextAutoAt_) next = std::min(next, *nextAutoAt_);
  }
  return next > clock_ ? static_cast<std::uint32_t>(next - clock_) : 0;
}

// Walks rx_ with the index at, which marks how much is used up, and erases only at the end. The
// frames handed to HandleFrame are views into rx_, so rx_ must not change while the loop runs.
void Tw17Model::ParseBuffer(bool atSilence, std::vector<Output>& out) {
  // At silence every remaining tail is a frame candidate; their CRCs come from one pass.
  const std::vector<bool> rightTails = atSilence ? codec::RightCrcTails(rx_, 4) : std::vector<bool>{};
  // A whole request of a function with a known length (codec/RtuFrames.h) at p, right CRC;
  // nullopt while its bytes are not all in.
  const auto requestAt = [this](std::size_t p) -> std::optional<bool> {
    const auto length = codec::RequestLength(rx_[p + 1]);
    if (!length) return false;
    if (p + *length > rx_.size()) return std::nullopt;
    return CrcOk(std::span<const std::uint8_t>(rx_).subspan(p, *length));
  };
  std::size_t at = 0;
  while (rx_.size() - at >= 2 && !Rebooting()) {
    const std::span<const std::uint8_t> rest(rx_.data() + at, rx_.size() - at);
    if (const auto length = codec::RequestLength(rest[1])) {
      if (rest.size() < *length) {
        // The missing bytes may still come, so the start is kept for the next call.
        if (!atSilence) break;
        ++at;  // too short to be a request: resync
        continue;
      }
      if (CrcOk(rest.first(*length))) {
        at += *length;
        HandleFrame(rest.first(*length), out);
      } else {
        ++at;
      }
      continue;
    }
    // A function without a known length ends at silence, unless a whole request of a known
    // length with a right CRC follows inside the bytes: then what stands before it was noise.
    // Starts already ruled out by an earlier call are not tried again.
    if (!atSilence) {
      // Stops at the first start that holds a request or is still undecided, and remembers it.
      // With 01 10 05 01 03 00 held, starts 1 and 2 are ruled out, but start 3 looks like an
      // 8-byte request with 3 bytes in; scanFrom_ becomes 3 and the next call resumes there.
      // Without this, each new byte would repeat the CRC checks of the starts already ruled out.
      std::size_t candidate = std::max(at + 1, scanFrom_);
      std::optional<bool> found = false;
      while (candidate + 2 <= rx_.size()) {
        found = requestAt(candidate);
        if (!found || *found) break;
        ++candidate;
      }
      scanFrom_ = candidate;
      if (!found || !*found) break;
      at = candidate;
      continue;
    }
    // Such a frame reaches to the end of the buffer, so taking it uses up everything.
    if (rightTails[at]) {
      at = rx_.size();
      HandleFrame(rest, out);
    } else {
      ++at;
    }
  }
  // A rebooting module loses what followed the restart request, and silence leaves no frame open.
  // Otherwise only the bytes walked over go.
  if (Rebooting() || atSilence) {
    rx_.clear();
    scanFrom_ = 0;
  } else {
    DropFront(at);
  }
}

// The sink is told before the station is compared, so it also sees frames that get no answer. The
// comparison uses the station in force: after a write to the station register the old address goes
// on answering until a boot.
void Tw17Model::HandleFrame(std::span<const std::uint8_t> frame, std::vector<Output>& out) {
  if (onFrame_) onFrame_(frame);
  const std::uint8_t station = frame[0];
  if (station != activeStation_ && station != 0) return;
  switch (frame[1]) {
    case 0x03: HandleRead(frame, out); break;
    case 0x06: HandleWrite(frame, out); break;
    default: SendException(frame[1], kIllegalFunction, out); break;
  }
}

// Every address from start on must exist, since Register's result is dereferenced. The count must
// not exceed 125: its 250 data bytes still fit the one-byte length field.
Bytes Tw17Model::ReadReply(std::uint16_t start, std::uint16_t count) const {
  Bytes frame{activeStation_, 0x03, static_cast<std::uint8_t>(count * 2)};
  for (std::uint16_t i = 0; i < count; ++i) PutWord(frame, *Register(start + i));
  codec::AppendCRC(frame);
  return frame;
}

void Tw17Model::HandleRead(std::span<const std::uint8_t> frame, std::vector<Output>& out) {
  const std::uint16_t start = Word(frame, 2);
  const std::uint16_t count = Word(frame, 4);
  if (count == 0 || count > kMaxReadCount) return SendException(0x03, kIllegalValue, out);
  // Counts in 32 bits so that a start of 0xFFFF with a count of 2 reaches 0x10000 and is refused,
  // instead of wrapping round to register 0.
  for (std::uint32_t a = start; a < std::uint32_t{start} + count; ++a) {
    if (a > 0xFFFF || !RegisterSlot(static_cast<std::uint16_t>(a))) {
      return SendException(0x03, kIllegalAddress, out);
    }
  }
  out.push_back({ReadReply(start, count), activeLine_, Output::Kind::Reply});
}

// Checks the address, then the value, and only then acts, so a refused write changes nothing.
void Tw17Model::HandleWrite(std::span<const std::uint8_t> frame, std::vector<Output>& out) {
  const std::uint16_t address = Word(frame, 2);
  const std::uint16_t value = Word(frame, 4);
  const auto slot = RegisterSlot(address);
  if (!slot || kRegisters[*slot].access == Access::ReadOnly) {
    return SendException(0x06, kIllegalAddress, out);
  }
  const RegisterInfo& info = kRegisters[*slot];
  bool accepted = true;
  switch (info.access) {
    case Access::Range:
    case Access::Guard: accepted = value >= info.minValue && value <= info.maxValue; break;
    case Access::SensorCode:
      accepted = std::find(kSensorCodes.begin(), kSensorCodes.end(), value) != kSensorCodes.end();
      break;
    case Access::Any:
    case Access::ReadOnly: break;
  }
  if (!accepted) return SendException(0x06, kIllegalValue, out);

  const Bytes echo(frame.begin(), frame.end());
  if (address == reg::kRestart) {
    // The echo leaves at the old settings; the new ones hold from the end of the reboot.
    out.push_back({echo, activeLine_, Output::Kind::Reply});
    // Makes Rebooting() true at once, which also ends the loop in ParseBuffer.
    rebootEndsAt_ = clock_ + kRebootMs;  // Boot() reschedules auto-send
    return;
  }
  if (address == reg::kReset) {
    // The window's end is outside it: with 2000 ms, an uptime of 1999 is accepted and 2000 is
    // refused.
    if (UptimeMs() >= resetWindowMs_) return SendException(0x06, kIllegalAddress, out);
    Store(reg::kStation, 1);
    Store(reg::kBaudIndex, kDefaultBaudIndex);
    Store(reg::kParityIndex, 0);
    Store(reg::kStopIndex, 0);
    // The settings are put into force here without Boot, so uptime, measurements and the auto-send
    // schedule run on. This must come before the echo is queued, as the echo takes activeLine_.
    activeStation_ = 1;
    activeLine_ = LineOf(kDefaultBaudIndex, 0, 0);
    out.push_back({echo, activeLine_, Output::Kind::Reply});
    return;
  }

  Store(address, value);
  // Writing either register restarts the interval from now, even if auto-send was already on:
  // writing 20 puts the next frame 2000 ms ahead.
  if (address == reg::kAutoSend || address == reg::kAutoSendInterval) {
    if (Stored(reg::kAutoSend) == 1) {
      nextAutoAt_ = clock_ + Stored(reg::kAutoSendInterval) * 100ULL;
    } else {
      nextAutoAt_.reset();
    }
  }
  out.push_back({echo, activeLine_, Output::Kind::Reply});
}

// A refused read at station 1 for an unknown address gives 01 83 02 and the CRC, since 0x03 | 0x80
// = 0x83.
void Tw17Model::SendException(std::uint8_t function, std::uint8_t code, std::vector<Output>& out) {
  Bytes frame{activeStation_, static_cast<std::uint8_t>(function | 0x80U), code};
  codec::AppendCRC(frame);
  out.push_back({std::move(frame), activeLine_, Output::Kind::Reply});
}

// Built by ReadReply, so its bytes equal the answer to a read of the same registers; only the Kind
// tells them apart.
void Tw17Model::SendAuto(std::vector<Output>& out) {
  const std::uint16_t count = Stored(reg::kAutoSendProtocol) == 1 ? 5 : 1;
  out.push_back({ReadReply(reg::kTemperature, count), activeLine_, Output::Kind::AutoSend});
}

}  // namespace sim
