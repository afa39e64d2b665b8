// ParseReply with every ReplyKind fed arbitrary takes, through the real cComm on a library that
// hands out the fuzz bytes; no request is outstanding, so every frame is unasked. Input: one
// byte choosing the kind, one choosing the separator and the size of the reads, one that when
// it is 0xFF repeats the take past the receive buffer's 20480 bytes, then the take.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFakes.h"
#include "codec/FrameCodec.h"
#include "codec/RtuFrames.h"
#include "pipeline/Protocol.h"
#include "pipeline/ReplyMatcher.h"
#include "serial/cComm.h"

namespace {

// Every kind the buttons set, -1, and kinds nothing sets.
constexpr std::array<int, 28> kKinds = {-1, 0,  2,  3,  4,  5,  6,  7,  8,  9,
                                        10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                        31, 36, 50, 51, 1,  20, 99, std::numeric_limits<int>::min()};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int kind = kKinds[data[0] % kKinds.size()];
  const bool comma = (data[1] & 1) != 0;
  const int chunk = 1 + (data[1] >> 1) * 9;  // 1 .. 1144: some reads beyond the 1024 asked for
  codec::Bytes take(data + 3, data + size);
  if (data[2] == 0xFF && !take.empty()) {
    const codec::Bytes once = take;
    while (take.size() <= serial::cComm::kRxBufferSize + 2048) {
      take.insert(take.end(), once.begin(), once.end());
    }
  }

  fuzzfakes::ScriptedLibrary library;
  fuzzfakes::HandClock clock(0xFFFFFF00u);
  fuzzfakes::HandTimer pollTimer;
  fuzzfakes::HandTimer Timer1;
  Timer1.SetInterval(300);
  fuzzfakes::FuzzView view;
  view.separator.assign(1, comma ? ',' : '.');
  fuzzfakes::CountingDialogs dialogs;
  serial::cComm oComm(library, clock);
  oComm.InitObject(pollTimer);
  pipeline::Protocol protocol(view, dialogs, oComm, Timer1);
  FUZZ_CHECK(oComm.OpenComm(1, 9600, 0, 0) == serial::cComm::kOpened);
  protocol.SetReplyKind(kind);

  library.bytes.assign(take.begin(), take.end());
  // Reads of `chunk` bytes; a read that claims more than the 1024 asked for still copies 1024.
  for (std::size_t left = take.size(); left > 0;) {
    const std::size_t claim = left > 1024 && chunk > 1024
                                  ? static_cast<std::size_t>(chunk)
                                  : std::min<std::size_t>(left, static_cast<std::size_t>(chunk));
    library.results.push_back(static_cast<int>(claim));
    left -= std::min<std::size_t>(claim, 1024);
  }
  int onComms = 0;
  auto watch = oComm.OnComm.Subscribe([&onComms] { ++onComms; });
  while (!library.results.empty()) {
    clock.Step(50);
    pollTimer.Fire();
    FUZZ_CHECK(oComm.DataLen() <= serial::cComm::kRxBufferSize);
  }
  for (int i = 0; i < 3; ++i) {
    clock.Step(50);
    pollTimer.Fire();
  }
  FUZZ_CHECK(onComms == (take.empty() ? 0 : 1));
  FUZZ_CHECK(Timer1.Enabled() == (!take.empty() && kind != -1));
  if (Timer1.Enabled()) Timer1.Fire();
  FUZZ_CHECK(!Timer1.Enabled());

  // What was kept: the first 20480 bytes. Whole frames one after another, replies first, get a
  // line each and, asked for by nothing, the note "未请求的帧"; stray bytes behind them one line;
  // a take that starts with no whole frame but has a right CRC is one frame; the rest is silent.
  const codec::Bytes kept(take.begin(),
                          take.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                             take.size(), serial::cComm::kRxBufferSize)));
  std::vector<codec::FrameSpan> frames;
  std::size_t wholeEnd = 0;
  if (kind != -1 && kept.size() >= 2) {
    frames = codec::SplitLeadingFrames(kept);
    if (!frames.empty()) {
      wholeEnd = frames.back().offset + frames.back().length;
    } else if (kept.size() >= 3 &&
               codec::CheckCRC(kept, static_cast<std::int16_t>(kept.size())).value_or(false)) {
      frames.push_back({0, kept.size()});
      wholeEnd = kept.size();
    }
  }
  // From the third automatic frame of station 1 (the station the view addresses) on, the
  // frames that keep coming show automatic sending on: such frames go to TC without the note.
  std::vector<std::string> expected;
  std::size_t automatic = 0;
  for (const auto& f : frames) {
    const std::span<const std::uint8_t> frame(kept.data() + f.offset, f.length);
    expected.push_back(std::string(pipeline::kReceivedLog) + "\r\n" + codec::GetHEXString(frame));
    const bool isAutomatic = pipeline::IsAutoSendShape(frame) && frame[0] == 1;
    if (isAutomatic) ++automatic;
    if (!isAutomatic || automatic < pipeline::Protocol::kAutoSendRecurrence) {
      expected.push_back(std::string(pipeline::kUnaskedNote));
    }
  }
  if (!frames.empty() && wholeEnd < kept.size()) {
    expected.push_back(std::string(pipeline::kStrayLog) +
                       codec::GetHEXString(std::span(kept).subspan(wholeEnd)));
  }
  FUZZ_CHECK(view.monitor == expected);
  if (kind != -1) FUZZ_CHECK(protocol.ReplyData() == kept);
  // Nothing was asked, so nothing answers a request and no box (the reset's) can show.
  FUZZ_CHECK(dialogs.shown.empty());
  FUZZ_CHECK(protocol.ReplyKind() == kind);
  return 0;
}
