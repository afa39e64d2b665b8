// The one home of line timing: character time, t1.5 and t3.5 at every rate the tool offers.
#include "codec/LineTiming.h"

#include <gtest/gtest.h>

namespace {

using codec::Framing;
using codec::Nanos;
using codec::Parity;
using codec::StopBits;

// Times are whole nanoseconds, rounded down, and the gaps come from the already rounded character
// time. At 9600 8N1, 10 bits take 1,041,666 ns, and 1.5 times that is 1,562,499, not 1,562,500.
// One and a half stop bits make 10.5 bits and count as 11, the same as two. At 38400 and above the
// gaps no longer follow the character time.
TEST(LineTiming, CharacterTimesFollowTheFramingAndFastLinesHaveFixedGaps) {
  struct Case {
    Framing line;
    Nanos character, interCharacter, interFrame;
  } cases[] = {
      {{9600, Parity::None, StopBits::One}, 1'041'666, 1'562'499, 3'645'831},   // 10 bits
      {{9600, Parity::Even, StopBits::One}, 1'145'833, 1'718'749, 4'010'415},   // 11 bits
      {{9600, Parity::None, StopBits::Two}, 1'145'833, 1'718'749, 4'010'415},   // 11 bits
      {{9600, Parity::None, StopBits::OneAndHalf}, 1'145'833, 1'718'749, 4'010'415},
      {{9600, Parity::Odd, StopBits::Two}, 1'250'000, 1'875'000, 4'375'000},    // 12 bits
      {{19200, Parity::None, StopBits::One}, 520'833, 781'249, 1'822'915},      // still 3.5
      {{38400, Parity::None, StopBits::One}, 260'416, 750'000, 1'750'000},      // fixed above
      {{115200, Parity::Even, StopBits::Two}, 104'166, 750'000, 1'750'000},
  };
  for (const Case& c : cases) {
    const codec::CharacterTiming t = codec::TimingOf(c.line);
    EXPECT_EQ(t.character, c.character) << codec::Describe(c.line);
    EXPECT_EQ(t.interCharacter, c.interCharacter) << codec::Describe(c.line);
    EXPECT_EQ(t.interFrame, c.interFrame) << codec::Describe(c.line);
  }
}

// t3.5 at every rate of the tool's lists, 8N1: 3.5 characters up to 19200, 1.750 ms above;
// and in whole milliseconds (the simulated module's silence) rounded up.
TEST(LineTiming, InterFrameSilenceAtEachRate) {
  struct Case {
    std::int32_t baud;
    Nanos interFrame;
    std::uint32_t ms;
  } cases[] = {
      {300, 116'666'665, 117},  {600, 58'333'331, 59},   {1200, 29'166'665, 30},
      {2400, 14'583'331, 15},   {4800, 7'291'665, 8},    {9600, 3'645'831, 4},
      {19200, 1'822'915, 2},    {38400, 1'750'000, 2},   {56000, 1'750'000, 2},
      {57600, 1'750'000, 2},    {115200, 1'750'000, 2},
  };
  for (const Case& c : cases) {
    const Framing line{c.baud, Parity::None, StopBits::One};
    EXPECT_EQ(codec::TimingOf(line).interFrame, c.interFrame) << c.baud;
    // Rounding up keeps the wait from ending before t3.5: 1,750,000 ns becomes 2 ms, where 1 ms
    // would be too short.
    EXPECT_EQ(codec::InterFrameMs(line), c.ms) << c.baud;
  }
}

// One 11-bit character at 9600 takes 1145.83 us and is reported as 1146; 12 bits give exactly
// 1250.
TEST(LineTiming, LineTimeCountsParityAndStopBitsAndRoundsUp) {
  EXPECT_EQ(codec::LineTimeUs(15, {9600, Parity::None, StopBits::One}), 15'625u);
  EXPECT_EQ(codec::LineTimeUs(1, {9600, Parity::Even, StopBits::One}), 1'146u);
  EXPECT_EQ(codec::LineTimeUs(1, {9600, Parity::Odd, StopBits::Two}), 1'250u);
  // A rate of zero gives zero time instead of a division by zero.
  EXPECT_EQ(codec::LineTimeUs(8, {0, Parity::None, StopBits::One}), 0u);
  EXPECT_EQ(codec::Describe({19200, Parity::Even, StopBits::Two}), "19200 8E2");
  EXPECT_EQ(codec::Describe({4800, Parity::Odd, StopBits::OneAndHalf}), "4800 8O1.5");
}

}  // namespace
