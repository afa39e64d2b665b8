/*
 * Checks how a run of received bytes is cut into RTU frames, both when the whole run must consist
 * of frames and when only its end must. The cases are put together from a few valid frames, joined
 * by Cat and sometimes damaged, so each expected result is a list of the same constants.
 * SplitFrames must account for every byte or give nothing, while EndsInWholeFrames accepts
 * anything before the last frames. The closing test repeats the split on a large buffer.
 */
#include "codec/RtuFrames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "codec/FrameCodec.h"

namespace {

using codec::Bytes;

// Throws on a malformed literal, so a mistyped constant stops the run instead of becoming an empty
// frame.
Bytes Hex(std::string_view text) { return codec::GetByteArrForHexString(text, " ").value(); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Frames with right CRCs, as the module and the tool put them on the line.
const Bytes kTemperature = Hex("01 03 02 01 2C B8 09");             // 03 reply, one register
const Bytes kReadRequest = Hex("01 03 00 00 00 01 84 0A");          // its request (an echo)
const Bytes kWriteEcho = Hex("01 06 00 0E 00 01 29 C9");            // 06, request and answer
const Bytes kException = Hex("01 83 02 C0 F1");                     // exception 02 to a read
const Bytes kProbe = Hex("00 03 00 00 00 05 84 18");                // the detector's request
// Built by a function called on the spot, so the constant can stay const while its CRC is
// computed: 13 bytes plus 2.
const Bytes kFiveRegisters = [] {                                   // 03 0A, fifteen bytes
  Bytes f = Hex("01 03 0A 00 FA 00 01 00 05 01 06 00 00");
  codec::AppendCRC(f);
  return f;
}();

// An empty list stands for failure, so a successful split into no frames cannot be expressed; the
// empty input is a failing case too.
struct SplitCase {
  std::string name;
  Bytes bytes;
  std::vector<Bytes> frames;  // empty: does not split
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

std::vector<SplitCase> SplitCases() {
  Bytes spoilt = kTemperature;
  // Changes 2C to 2D and leaves the CRC as it was, so the length is still right and only the CRC
  // can reveal the damage.
  spoilt[4] ^= 0x01;
  // A request and a reply for function 03 start alike and are told apart by length and CRC. In the
  // echoed read, the third byte is 00, no valid byte count, so the first frame is the eight-byte
  // request and the reply follows at offset 8. In the failing cases a good first frame does not
  // help: one spoilt frame or one leftover byte fails the whole run.
  return {
      {"one reply", kTemperature, {kTemperature}},
      {"reply then automatic frame", Cat({kTemperature, kFiveRegisters}),
       {kTemperature, kFiveRegisters}},
      {"three automatic frames", Cat({kTemperature, kTemperature, kTemperature}),
       {kTemperature, kTemperature, kTemperature}},
      {"echo of a read then its reply", Cat({kReadRequest, kTemperature}),
       {kReadRequest, kTemperature}},
      {"echo of the probe then its answer", Cat({kProbe, kFiveRegisters}), {kProbe, kFiveRegisters}},
      {"write echoed twice", Cat({kWriteEcho, kWriteEcho}), {kWriteEcho, kWriteEcho}},
      {"exception between frames", Cat({kTemperature, kException, kWriteEcho}),
       {kTemperature, kException, kWriteEcho}},
      {"a request alone", kReadRequest, {kReadRequest}},
      {"a frame with a wrong byte", spoilt, {}},
      {"a good frame then a spoilt one", Cat({kTemperature, spoilt}), {}},
      {"a frame cut short", Bytes(kTemperature.begin(), kTemperature.end() - 1), {}},
      {"a byte too many", Cat({kTemperature, Bytes{0x55}}), {}},
      {"an unknown function code", Hex("01 2B 0E 01 00 70 77"), {}},
      {"two bytes", Hex("01 03"), {}},
      {"nothing", Bytes{}, {}},
  };
}

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, GivesTheFramesBackToBackOrNothing) {
  const SplitCase& c = GetParam();
  const auto spans = codec::SplitFrames(c.bytes);
  // The failure cases end here, before the optional is read.
  if (c.frames.empty()) {
    EXPECT_FALSE(spans.has_value());
    return;
  }
  ASSERT_TRUE(spans.has_value());
  // The spans hold only offsets and lengths, so the frames are copied out of the input and
  // compared. This checks their order, borders and number at once.
  std::vector<Bytes> frames;
  for (const auto& s : *spans) {
    frames.emplace_back(c.bytes.begin() + static_cast<std::ptrdiff_t>(s.offset),
                        c.bytes.begin() + static_cast<std::ptrdiff_t>(s.offset + s.length));
  }
  EXPECT_EQ(frames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Takes, Split, testing::ValuesIn(SplitCases()), [](const auto& info) {
  std::string name;
  // Every character a GoogleTest name may not hold becomes an underscore, so case names must still
  // differ after that.
  for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// The spoilt frame and the stray bytes are accepted in front but not at the end, where even one
// extra byte gives false. SplitFrames would refuse every one of these inputs except the first.
TEST(EndsInWholeFrames, LooksPastWhatStandsBeforeTheLastFrames) {
  Bytes spoilt = kTemperature;
  spoilt[4] ^= 0x01;
  EXPECT_TRUE(codec::EndsInWholeFrames(kTemperature));
  EXPECT_TRUE(codec::EndsInWholeFrames(Cat({spoilt, kTemperature, kFiveRegisters})));
  EXPECT_TRUE(codec::EndsInWholeFrames(Cat({Hex("55 AA 13"), kWriteEcho})));
  EXPECT_FALSE(codec::EndsInWholeFrames(Cat({kTemperature, spoilt})));
  EXPECT_FALSE(codec::EndsInWholeFrames(Cat({kTemperature, Bytes{0x55}})));
  EXPECT_FALSE(codec::EndsInWholeFrames(Hex("01 03")));
  EXPECT_FALSE(codec::EndsInWholeFrames(Bytes{}));
  // A long run of garbage before a frame: only the window before the end is looked at.
  Bytes long_(20000, 0x5A);
  long_.insert(long_.end(), kTemperature.begin(), kTemperature.end());
  EXPECT_TRUE(codec::EndsInWholeFrames(long_));
}

// Frames of 7 bytes fill 20475 of the 20480 bytes, as one more would pass the limit, so 2925 spans
// are expected.
TEST(SplitFrames, AFullReceiveBufferOfFramesSplitsWhole) {
  Bytes bytes;
  while (bytes.size() + kTemperature.size() <= 20480) bytes.insert(bytes.end(), kTemperature.begin(), kTemperature.end());
  const auto spans = codec::SplitFrames(bytes);
  ASSERT_TRUE(spans.has_value());
  EXPECT_EQ(spans->size(), bytes.size() / kTemperature.size());
}

}  // namespace
