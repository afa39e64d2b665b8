// What a detection tries and in which order, for both of its drivers: the window's detector
// (cAutoComm, driven by the window's timer over cComm) and tw17ctl detect (cli/Session, which
// sends each probe and waits for its answer in one call). How an answer is told from an echo
// or noise is the frame codec's one reply rule (codec/ReplyMatch.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "codec/FrameCodec.h"

namespace detect {

// The rates a detection tries, in order.
inline constexpr std::string_view kBaudListText =
    "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";
// The probe: station 0, which a module answers whatever its own address, function 03, five
// registers from register 0.
inline constexpr std::string_view kProbeText = "00 03 00 00 00 05";

// kBaudListText as numbers.
const std::vector<std::int32_t>& DetectionRates();
// kProbeText with its CRC.
const codec::Bytes& ProbeFrame();

// How one try ended, as far as the rest of the port is concerned.
enum class TryEnd {
  NoAnswer,      // nothing, noise, a refusal: the next rate
  Answered,      // a find; the search may still go on
  RateUnusable,  // the line cannot be set to this rate: only it is skipped
  PortUnusable,  // the port did not open or was lost: the rest of the port is skipped
};

// The tries on one port: every rate of DetectionRates() in order. A port whose far line a
// device server or gateway sets (SerialLibrary::FixedLine) answers at any rate of ours, so it
// gets one try, at fixedLineRate, which is also its last.
class PortSearch {
 public:
  PortSearch(bool fixedLine, std::int32_t fixedLineRate);

  // Moves to the next try and gives its rate; nullopt once the port is done.
  std::optional<std::int32_t> Next();
  // How the try that Next gave ended.
  void Ended(TryEnd end);

  bool FixedLine() const { return fixedLine_; }
  // Index into DetectionRates() of the try under way (the last index on a fixed line); -1
  // before the first try.
  int Index() const { return index_; }
  // The rate of the try under way; 0 before the first.
  std::int32_t Rate() const;

 private:
  int LastIndex() const;
  bool fixedLine_;
  std::int32_t fixedLineRate_;
  int index_ = -1;
};

}  // namespace detect
