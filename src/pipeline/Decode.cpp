/*
 * Turns the value bytes of a read reply into what one control shows. Decode picks the steps for
 * the decoding and runs them in order through a Steps object, which carries the reply, the view
 * and the target and collects the report. Two-step decodings pass the first step's success flag to
 * the second, so the second runs and is counted even when it has nothing to show.
 */
#include "pipeline/Decode.h"

#include <optional>
#include <string>

#include "device/NumberText.h"
#include "device/RegisterMap.h"

namespace pipeline {
namespace {

// The error marker as the signed value a decoding stores (-2048).
constexpr int kTemperatureErrorValue =
    static_cast<std::int16_t>(device::registers::kTemperatureError);
static_assert(kTemperatureErrorValue == -2048);

// One decoding in progress: the reply, where it goes, and what its steps have produced.
class Steps {
 public:
  Steps(std::span<const std::uint8_t> reply, View& view, std::string_view target)
      : reply_(reply), view_(view), target_(target) {}

  // Records the outcome of the next step.
  void Run(bool applied) {
    // The bit is the step's call order, so Run goes once per step, failed ones too. A sensor type
    // looked up but refused by its list ends with steps 2, applied 0b01.
    if (applied) report_.applied |= 1u << report_.steps;
    ++report_.steps;
  }
  DecodeReport Report() const { return report_; }

  // A short reply gives nullopt here, so no step reads past its end.
  std::optional<std::uint8_t> Byte(std::size_t index) const {
    if (index >= reply_.size()) return std::nullopt;
    return reply_[index];
  }
  View& view() { return view_; }
  std::string_view target() const { return target_; }

 private:
  std::span<const std::uint8_t> reply_;
  View& view_;
  std::string_view target_;
  DecodeReport report_;
};

// Both bytes are checked before DecodedValue is touched, so a short reply leaves the shared value
// alone.
bool StoreSigned(Steps& s, float& DecodedValue) {
  const auto high = s.Byte(3);
  const auto low = s.Byte(4);
  if (!high || !low) return false;
  device::byte_to_Integer(DecodedValue, *high, *low);
  return true;
}

// A float holds every 16-bit integer exactly, so the cast and the marker comparison lose nothing.
// Without errorMarker, -2048 is shown as an ordinary -204.8.
bool ShowSigned(Steps& s, bool stored, float DecodedValue, bool errorMarker) {
  if (!stored) return false;
  const int v = static_cast<int>(DecodedValue);
  if (errorMarker && v == kTemperatureErrorValue) {
    s.view().SetText(s.target(), std::string(device::kErrorText));
  } else {
    s.view().SetText(s.target(), device::TenthsText(v, s.view().DecimalSeparator()));
  }
  return true;
}

// Bytes F8 00 show as 63488 here, not as a negative number or the error text.
bool ShowUnsigned16(Steps& s) {
  const auto high = s.Byte(3);
  const auto low = s.Byte(4);
  if (!high || !low) return false;
  s.view().SetText(s.target(), std::to_string(*high * 256 + *low));
  return true;
}

bool ShowLowByte(Steps& s) {
  const auto low = s.Byte(4);
  if (!low) return false;
  s.view().SetText(s.target(), std::to_string(*low));
  return true;
}

// The step fails too when the view refuses the index.
bool SelectLowByte(Steps& s) {
  const auto low = s.Byte(4);
  if (!low) return false;
  return s.view().SetListIndex(s.target(), *low);
}

// True means only that byte 4 was there, not that its code is known.
bool LookUpSensorType(Steps& s, std::int16_t& index) {
  const auto low = s.Byte(4);
  if (!low) return false;
  device::type_to_ListIndex(*low, index);
  return true;
}

bool SelectSensorType(Steps& s, bool lookedUp, std::int16_t index) {
  if (!lookedUp) return false;
  return s.view().SetListIndex(s.target(), index);
}

// Only byte 4 counts: 0 gives colour 0, and 1 gives 255.
bool PaintAutoSend(Steps& s) {
  const auto low = s.Byte(4);
  if (!low) return false;
  s.view().SetFillColor(s.target(), static_cast<std::uint32_t>(*low) * 255u);
  return true;
}

}  // namespace

DecodeReport Decode(device::Decoding decoding, std::span<const std::uint8_t> reply, View& view,
                    std::string_view target, float& DecodedValue) {
  Steps s(reply, view, target);
  switch (decoding) {
    case device::Decoding::SignedTenths:
    case device::Decoding::SignedTenthsErrorMarker: {
      const bool stored = StoreSigned(s, DecodedValue);
      s.Run(stored);
      s.Run(ShowSigned(s, stored, DecodedValue,
                       decoding == device::Decoding::SignedTenthsErrorMarker));
      break;
    }
    case device::Decoding::Unsigned16:
      s.Run(ShowUnsigned16(s));
      break;
    case device::Decoding::LowByteText:
      s.Run(ShowLowByte(s));
      break;
    case device::Decoding::LowByteListIndex:
      s.Run(SelectLowByte(s));
      break;
    case device::Decoding::SensorType: {
      std::int16_t index = 0;  // starts at 0 for every decoding
      const bool lookedUp = LookUpSensorType(s, index);
      s.Run(lookedUp);
      s.Run(SelectSensorType(s, lookedUp, index));
      break;
    }
    case device::Decoding::AutoSendColour:
      s.Run(PaintAutoSend(s));
      break;
  }
  return s.Report();
}

}  // namespace pipeline
