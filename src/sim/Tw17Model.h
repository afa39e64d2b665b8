// A simulated TW17 temperature transmitter: its registers, its measurements and a Modbus RTU
// slave in front of them. Standard C++ only, no clock of its own: the caller passes the time
// with every call as a 32-bit millisecond tick that may wrap (elapsed time is the unsigned
// difference), so the same model runs in virtual time and in real time. Calls must not go back
// in time. The caller decides whether bytes arrived at the module's line settings (see Line.h)
// and hands over only those that did.
//
// Behaviour on the line:
// - Requests are delimited by length where the function code gives it: functions 03 and 06
//   are 8 bytes; a wrong CRC drops the first byte and the search goes on from the next one
//   (resync). Any other function code waits for silence of 3.5 characters (at least 2 ms):
//   the bytes gathered then are one frame if their CRC is right, otherwise the same resync
//   runs over them. Partial bytes left at silence are discarded. Only the last kMaxFrameBytes
//   bytes of an unfinished frame are kept.
// - Frames with a wrong CRC, or for a station other than the module's own or 0, get no answer.
// - 03 (1..125 registers): reply own-station 03 count values..., high byte first. Reading an
//   address the module does not have: exception 02; a count of 0 or above 125: exception 03.
// - 06: the echo of the request, once the value is stored. A register the module does not
//   have, or one that is read-only (measurements, hardware ID, reserved): exception 02. A value
//   the register does not take (see Registers.h): exception 03, nothing stored.
// - Another function code: exception 01. Exceptions are own-station, fn | 0x80, code, CRC.
// - Replies to station 0 carry the module's own station address (an echo is the request).
// - Station address, baud index, parity and stop bits are stored at once and read back as
//   written, but take effect only at the next boot.
// - Restart guard 0x55AA to 0x0025: echo at the old settings, then the module is deaf for
//   kRebootMs and boots with the stored station and line settings; setting mode ends; the
//   two-second power-up window opens again.
// - Reset guard 0xAA55 to 0x0109 within kResetWindowMs (or the config's window) of power-up: station 1 and 9600 8N1
//   are stored and take effect at once; the echo goes out at 9600 8N1. Later: exception 02.
// - Auto-send while 0x000E is 1: a frame every interval x 100 ms, the first one interval after
//   switching on (or after boot); missed frames are not made up. Protocol 0 ("协议1"): own-station
//   03 02 then register 0; protocol 1 ("协议2"): own-station 03 0A then registers 0 to 4.
// - Setting mode (0x010A) is recorded and read back; writes are taken in and out of it.
// - Sensor error: both temperatures read 0xF800 and the resistance 0xFFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "codec/FrameCodec.h"
#include "codec/RtuFrames.h"
#include "sim/Line.h"
#include "sim/Registers.h"

namespace sim {

using codec::Bytes;

inline constexpr std::uint32_t kRebootMs = 500;
inline constexpr std::uint32_t kResetWindowMs = 2000;
inline constexpr std::uint32_t kMeasureMs = 500;
// The longest Modbus RTU frame; the module keeps no more of a frame in the making.
inline constexpr std::size_t kMaxFrameBytes = codec::kMaxFrameLength;

// Modbus exception codes the module answers with.
inline constexpr std::uint8_t kIllegalFunction = 0x01;
inline constexpr std::uint8_t kIllegalAddress = 0x02;
inline constexpr std::uint8_t kIllegalValue = 0x03;

// What the module holds in its non-volatile memory when it is switched on.
struct ModuleConfig {
  std::uint16_t station = 1;                   // 1..247
  std::uint16_t baudIndex = kDefaultBaudIndex;  // into kBaudRates
  Parity parity = Parity::None;
  StopBits stop = StopBits::One;
  std::uint16_t sensorType = kSensorK;
  bool sensorError = false;
  std::uint32_t seed = 1;  // noise of the measurements and the hardware ID
  std::uint32_t resetWindowMs = kResetWindowMs;  // how long after power-up a reset is taken
  // The module is switched on this long after it is made (deaf until then), e.g. to show a
  // reset that was started before the power-up.
  std::uint32_t powerOnAfterMs = 0;
  // Automatic sending stored on: every autoSendInterval tenths of a second (1..255) from
  // power-up; 0 keeps it off (interval 10). autoSendProtocol: 0 "协议1", 1 "协议2".
  std::uint16_t autoSendInterval = 0;
  std::uint16_t autoSendProtocol = 0;
  // The first automatic frame after power-up this many ms after it instead of one interval:
  // frames at another phase against the tool's requests. 0: one interval.
  std::uint32_t autoSendPhaseMs = 0;
};

// A frame the module puts on the line, and the line settings it goes out at. (Echo is never the
// model's: it is the line's copy of the tool's own bytes, which the pty server sends.)
struct Output {
  enum class Kind : std::uint8_t { Reply, AutoSend, Echo };
  Bytes frame;
  LineSettings line;
  Kind kind = Kind::Reply;
};

class Tw17Model {
 public:
  // Powers the module up at nowMs. An out-of-range config value falls back to its default.
  Tw17Model(const ModuleConfig& config, std::uint32_t nowMs);

  // Bytes received at nowMs. Returns the frames to send, in order (replies and any auto-send
  // frame that fell due first). Bytes that arrive while the module reboots are lost.
  std::vector<Output> Receive(std::span<const std::uint8_t> bytes, std::uint32_t nowMs);

  // Lets time pass to nowMs: finishes a reboot, measures, closes a frame at silence, sends
  // auto-send frames that fell due. Returns the frames to send.
  std::vector<Output> Advance(std::uint32_t nowMs);

  // Milliseconds from the time last passed in until the next thing the model does on its own
  // (a measurement, a frame closed by silence, an auto-send frame, the end of a reboot).
  std::uint32_t MsUntilNextEvent() const;

  LineSettings ActiveLine() const { return activeLine_; }
  std::uint8_t ActiveStation() const { return activeStation_; }
  bool Rebooting() const { return rebootEndsAt_.has_value(); }
  bool SettingMode() const;
  // Milliseconds since the last power-up or boot finished; 0 while rebooting.
  std::uint64_t UptimeMs() const;

  // The value a read of address gives now; nullopt for an address the module does not have.
  std::optional<std::uint16_t> Register(std::uint16_t address) const;

  void SetSensorError(bool on) { sensorError_ = on; }

  // Called with every frame the module takes in (its CRC is right; any station), as it is
  // taken, before the answer is made. Empty: nobody is told.
  using FrameSink = std::function<void(std::span<const std::uint8_t>)>;
  void OnFrame(FrameSink sink) { onFrame_ = std::move(sink); }

  // Bytes held for a frame not yet complete: at most kMaxFrameBytes between calls.
  std::size_t BufferedBytes() const { return rx_.size(); }

  // Forgets those bytes and returns them: what a strict RTU receiver does with a frame broken
  // by a silence of more than 1.5 characters. Nothing else changes.
  Bytes DropFrameInMaking();

 private:
  void PassTime(std::uint32_t nowMs, std::vector<Output>& out);
  void Boot();
  void Measure();
  void ParseBuffer(bool atSilence, std::vector<Output>& out);
  void DropFront(std::size_t count);
  void HandleFrame(std::span<const std::uint8_t> frame, std::vector<Output>& out);
  void HandleRead(std::span<const std::uint8_t> frame, std::vector<Output>& out);
  void HandleWrite(std::span<const std::uint8_t> frame, std::vector<Output>& out);
  void SendException(std::uint8_t function, std::uint8_t code, std::vector<Output>& out);
  void SendAuto(std::vector<Output>& out);
  Bytes ReadReply(std::uint16_t start, std::uint16_t count) const;
  std::uint16_t Stored(std::uint16_t address) const;
  void Store(std::uint16_t address, std::uint16_t value);
  std::uint32_t SilenceMs() const;

  std::array<std::uint16_t, kRegisters.size()> values_{};
  std::mt19937 rng_;
  bool sensorError_ = false;
  std::uint32_t resetWindowMs_ = kResetWindowMs;
  std::uint32_t autoSendPhaseMs_ = 0;  // for the first power-up only
  FrameSink onFrame_;

  // Time: everything below counts milliseconds since construction and never wraps.
  std::uint32_t lastTick_ = 0;
  std::uint64_t clock_ = 0;
  std::uint64_t poweredUpAt_ = 0;
  std::optional<std::uint64_t> rebootEndsAt_;
  std::uint64_t nextMeasureAt_ = 0;
  std::optional<std::uint64_t> nextAutoAt_;

  LineSettings activeLine_;
  std::uint8_t activeStation_ = 1;

  Bytes rx_;
  std::uint64_t lastRxAt_ = 0;
  // Request starts in rx_ below this index (past the frame start) are known not to hold one.
  std::size_t scanFrom_ = 0;

  // Latest samples in tenths, before the user's corrections.
  std::int32_t rawTemperature_ = 0;
  std::int32_t rawModuleTemperature_ = 0;
  std::int32_t rawResistanceNoise_ = 0;
};

}  // namespace sim
