/*
 * Parses hex text typed by the user into the bytes of a frame. ParseTypedFrame splits the text
 * into groups at spaces and tabs, checks and converts each, then checks the length and appends the
 * CRC if asked. The first fault ends the parse with an error text and an empty frame.
 */
#include "window/TypedFrame.h"

namespace window {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A group as the message quotes it: a long one cut (at a character's start) and marked.
std::string Quoted(std::string_view group) {
  constexpr std::size_t kMost = 24;
  std::string shown(group);
  if (group.size() > kMost) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. With one ASCII letter before
    // three-byte characters, byte 24 is the end of the one starting at 22, so the cut moves back
    // to 22.
    std::size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(group[cut]) & 0xC0) == 0x80) --cut;
    shown = std::string(group.substr(0, cut)) + "…";
  }
  return "“" + shown + "”";
}

}  // namespace

TypedFrame ParseTypedFrame(std::string_view text, bool appendCrc) {
  TypedFrame result;
  std::size_t at = 0;
  while (at < text.size()) {
    if (IsSpace(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    const std::string_view group = text.substr(at, end - at);
    // Digits are checked before the group's length, so "0G1" is reported as not hex rather than as
    // odd.
    for (char c : group) {
      if (HexDigit(c) < 0) {
        return {{}, Quoted(group) + "不是十六进制数: 只能用 0-9 和 A-F"};
      }
    }
    // Digits are not joined across a space: "1 03" is refused, while "0103" gives two bytes.
    if (group.size() % 2 != 0) {
      return {{}, Quoted(group) + "的位数为奇数: 每个字节两位十六进制数"};
    }
    for (std::size_t i = 0; i < group.size(); i += 2) {
      result.frame.push_back(static_cast<std::uint8_t>(HexDigit(group[i]) * 16 + HexDigit(group[i + 1])));
    }
    at = end;
  }
  if (result.frame.empty()) {
    return {{}, "请输入要发送的帧 (十六进制, 如 01 03 00 00 00 01)"};
  }
  // Leaves room for the two CRC bytes: 255 typed bytes pass without the CRC, but with it the limit
  // is 254.
  const std::size_t limit = appendCrc ? kTypedFrameMaxBytes - 2 : kTypedFrameMaxBytes;
  if (result.frame.size() > limit) {
    return {{}, "帧太长: " + std::to_string(result.frame.size()) + " 字节, 最多 " +
                    std::to_string(limit) + " 字节" + (appendCrc ? " (加CRC共256字节)" : "")};
  }
  if (appendCrc) codec::AppendCRC(result.frame);
  return result;
}

}  // namespace window
