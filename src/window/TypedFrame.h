// 发送自定义帧: a frame the user types as hex, sent as it stands (pipeline::Protocol::
// SendTypedFrame), with its CRC appended when asked. Bytes are two hex digits each, upper or
// lower case; spaces (and tabs) between bytes are optional, but a group of digits between
// spaces must be whole bytes. Bad text is told in a message box and nothing is sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "codec/FrameCodec.h"

namespace window {

inline constexpr std::string_view kTypedFrameTitle = "发送自定义帧";
inline constexpr std::string_view kTypedFrameHexLabel = "十六进制:";
inline constexpr std::string_view kAppendCrcText = "附加CRC";
inline constexpr std::string_view kTypedFrameSendText = "发送";
// The largest RTU frame, its CRC included.
inline constexpr std::size_t kTypedFrameMaxBytes = 256;

struct TypedFrame {
  codec::Bytes frame;  // what goes on the line, the CRC appended when asked
  std::string error;   // why there is none ("" when the text is good)
};

TypedFrame ParseTypedFrame(std::string_view text, bool appendCrc);

}  // namespace window
