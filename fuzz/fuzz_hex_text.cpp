// The hexadecimal text of request texts and log lines: GetByteArrForHexString against a plain
// reading of its contract, with the single space every caller passes and with a delimiter taken
// from the input; GetHEXString and the CRC helpers on the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "codec/FrameCodec.h"

namespace {

// Trim spaces, split at every delimiter, each piece one or more hex digits worth at most 255.
std::optional<codec::Bytes> Reference(std::string_view text, std::string_view delimiter) {
  if (delimiter.empty()) return std::nullopt;
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  text = text.substr(first, last - first);
  if (text.empty()) return std::nullopt;
  codec::Bytes bytes;
  std::size_t at = 0;
  while (true) {
    const std::size_t cut = text.find(delimiter, at);
    const std::string_view piece = text.substr(at, cut == std::string_view::npos ? cut : cut - at);
    if (piece.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : piece) {
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      value = value * 16 + digit;
      if (value > 255) return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
    if (cut == std::string_view::npos) break;
    at = cut + delimiter.size();
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto parsed = codec::GetByteArrForHexString(text, " ");
  FUZZ_CHECK(parsed == Reference(text, " "));
  if (parsed) {
    const auto again = codec::GetByteArrForHexString(codec::GetHEXString(*parsed), " ");
    FUZZ_CHECK(again && *again == *parsed);
  }

  // A delimiter of the input's first one to three bytes, over the rest.
  if (size >= 1) {
    const std::size_t length = 1 + data[0] % 3;
    if (size > length) {
      const std::string_view delimiter = text.substr(1, length);
      const std::string_view rest = text.substr(1 + length);
      FUZZ_CHECK(codec::GetByteArrForHexString(rest, delimiter) == Reference(rest, delimiter));
    }
  }

  // Any bytes: their text has 3n - 1 characters and reads back as the same bytes.
  const codec::Bytes raw(data, data + size);
  const std::string hex = codec::GetHEXString(raw);
  FUZZ_CHECK(hex.size() == (size == 0 ? 0 : 3 * size - 1));
  const auto back = codec::GetByteArrForHexString(hex, " ");
  FUZZ_CHECK(size == 0 ? !back.has_value() : (back && *back == raw));

  // A frame made from any leading bytes checks; the same frame with a byte changed does not.
  if (size >= 1 && size < 32000) {
    codec::Bytes frame = raw;
    codec::AppendCRC(frame);
    const auto length = static_cast<std::int16_t>(frame.size());
    FUZZ_CHECK(codec::CheckCRC(frame, length) == std::optional<bool>(true));
    frame[size / 2] ^= 0x5A;
    FUZZ_CHECK(codec::CheckCRC(frame, length) == std::optional<bool>(false));
    std::uint8_t crcL = 0;
    std::uint8_t crcH = 0;
    FUZZ_CHECK(!codec::GetCRC(raw, static_cast<std::int16_t>(size + 1), crcL, crcH));
    FUZZ_CHECK(!codec::CheckCRC(raw, static_cast<std::int16_t>(size + 1)).value_or(false) ||
               size + 1 < 3);
  }
  return 0;
}
