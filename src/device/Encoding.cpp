#include "device/Encoding.h"

#include "device/NumberText.h"

namespace device {

namespace {

ValueBytes Split16(std::uint16_t bits) {
  return {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits & 0xFF)};
}

std::optional<std::int64_t> RoundedText(std::string_view text, std::string_view separator,
                                        int scale) {
  const auto value = ParseDecimal(text, separator);
  if (!value) return std::nullopt;
  return RoundScaled(*value, scale);
}

}  // namespace

std::optional<ValueBytes> EncodeListIndex(int index) {
  if (index < 0 || index > 0xFF) return std::nullopt;
  return ValueBytes{0x00, static_cast<std::uint8_t>(index)};
}

std::optional<ValueBytes> EncodeSplitNumber(std::int64_t n) {
  if (n < 0 || n > 0xFFFF) return std::nullopt;
  return Split16(static_cast<std::uint16_t>(n));
}

std::optional<ValueBytes> EncodeSigned16(std::int64_t n) {
  if (n < -32768 || n > 32767) return std::nullopt;
  return Split16(static_cast<std::uint16_t>(static_cast<std::int16_t>(n)));
}

std::optional<ValueBytes> EncodeSplitNumberText(std::string_view text,
                                                std::string_view separator) {
  const auto n = RoundedText(text, separator, 0);
  return n ? EncodeSplitNumber(*n) : std::nullopt;
}

std::optional<ValueBytes> EncodeTenthsText(std::string_view text, std::string_view separator) {
  const auto n = RoundedText(text, separator, 1);
  return n ? EncodeSigned16(*n) : std::nullopt;
}

std::optional<ValueBytes> EncodeSignedIntegerText(std::string_view text,
                                                  std::string_view separator) {
  const auto n = RoundedText(text, separator, 0);
  return n ? EncodeSigned16(*n) : std::nullopt;
}

}  // namespace device
