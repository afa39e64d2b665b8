// Comma lists of decimal numbers (initArr_Long) against a plain reading of the contract.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "codec/FrameCodec.h"

namespace {

// Cuts the text at each comma, trims spaces from each piece, takes one optional sign and then
// digits alone; one bad piece refuses the whole list. " 1, -2" gives {1, -2}, while "1,,2" and "-
// 2" give nothing.
std::optional<std::vector<std::int32_t>> Reference(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<std::int32_t> values;
  std::size_t at = 0;
  while (true) {
    const std::size_t cut = text.find(',', at);
    std::string_view piece = text.substr(at, cut == std::string_view::npos ? cut : cut - at);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    bool negative = false;
    if (!piece.empty() && (piece.front() == '-' || piece.front() == '+')) {
      negative = piece.front() == '-';
      piece.remove_prefix(1);
    }
    if (piece.empty()) return std::nullopt;
    long double value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      // Ends long digit runs early; the bound lies far outside the 32-bit range, so it refuses
      // nothing that the range check would take.
      if (value > 1e12L) return std::nullopt;
    }
    if (negative) value = -value;
    // Tested after the sign is applied, so -2147483648 passes and 2147483648 does not.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    values.push_back(static_cast<std::int32_t>(value));
    if (cut == std::string_view::npos) break;
    // After a trailing comma this equals the text's length, where substr still gives an empty
    // piece, which is refused.
    at = cut + 1;
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto values = codec::initArr_Long(text);
  FUZZ_CHECK(values == Reference(text));
  if (values) {
    std::size_t commas = 0;
    for (char c : text) commas += c == ',' ? 1 : 0;
    FUZZ_CHECK(values->size() == commas + 1);
  }
  return 0;
}
