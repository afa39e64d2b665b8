#include "device/NumberText.h"

#include <cstdlib>

namespace device {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Takes the leading run of ASCII digits off text.
std::string TakeDigits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  std::string digits(text.substr(0, n));
  text.remove_prefix(n);
  return digits;
}

}  // namespace

std::optional<DecimalText> ParseDecimal(std::string_view text, std::string_view separator) {
  text = TrimSpaces(text);
  DecimalText value;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    value.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  value.whole = TakeDigits(text);
  if (value.whole.empty()) return std::nullopt;
  if (!separator.empty() && text.starts_with(separator)) {
    text.remove_prefix(separator.size());
    value.fraction = TakeDigits(text);
    if (value.fraction.empty()) return std::nullopt;
  }
  if (!text.empty()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> RoundScaled(const DecimalText& value, int scale) {
  if (scale < 0 || scale > 6) return std::nullopt;
  std::string_view whole = value.whole;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (whole.size() > 15 - static_cast<std::size_t>(scale)) return std::nullopt;

  std::int64_t magnitude = 0;
  for (char c : whole) magnitude = magnitude * 10 + (c - '0');
  for (int i = 0; i < scale; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const int digit = index < value.fraction.size() ? value.fraction[index] - '0' : 0;
    magnitude = magnitude * 10 + digit;
  }

  // What is left beyond the kept digits decides the rounding: above, below or exactly a half.
  const std::string_view rest =
      value.fraction.size() > static_cast<std::size_t>(scale)
          ? std::string_view(value.fraction).substr(static_cast<std::size_t>(scale))
          : std::string_view();
  if (!rest.empty()) {
    const bool tailNonZero = rest.substr(1).find_first_not_of('0') != std::string_view::npos;
    if (rest.front() > '5' || (rest.front() == '5' && (tailNonZero || magnitude % 2 != 0))) {
      ++magnitude;
    }
  }
  if (magnitude >= 1'000'000'000'000'000LL) return std::nullopt;
  return value.negative ? -magnitude : magnitude;
}

std::optional<int> ParseStationAddress(std::string_view text) {
  const auto value = ParseDecimal(text, {});
  if (!value) return std::nullopt;
  const auto n = RoundScaled(*value, 0);
  if (!n || *n < 0 || *n > 255) return std::nullopt;
  return static_cast<int>(*n);
}

std::string TenthsText(int v, std::string_view separator) {
  const bool negative = v < 0;
  const long magnitude = std::labs(static_cast<long>(v));
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 10);
  if (magnitude % 10 != 0) {
    text += separator;
    text += static_cast<char>('0' + magnitude % 10);
  }
  return text;
}

std::string BytePiece(std::int64_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto low = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) & 0xFFu);
  return {kHex[low >> 4], kHex[low & 0x0F]};
}

}  // namespace device
