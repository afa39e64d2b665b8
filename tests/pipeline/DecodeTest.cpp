// The decodings' steps on their own: which step applies for which reply.
#include <gtest/gtest.h>

#include "PipelineRig.h"
#include "pipeline/Decode.h"

namespace pipelinetest {
namespace {

using device::Decoding;

TEST(DecodingSteps, SignedShowsOnlyWhatItStoredItself) {
  FakeView view;
  // Starts at 123 so that the -2048 checked further down can only have been stored by the first
  // call.
  float decoded = 123.0F;
  auto report = pipeline::Decode(Decoding::SignedTenthsErrorMarker, Hex("01 03 02 F8 00 FB 84"),
                               view, "TC", decoded);
  EXPECT_EQ(report.steps, 2);
  EXPECT_TRUE(report.Applied(0) && report.Applied(1));
  EXPECT_EQ(view.Text("TC"), "错误");

  // Empties the field so that a marker written by the next call would be seen, not mistaken for
  // this one.
  view.Type("TC", "");
  // Four bytes hold only half the value, so the storing step is skipped. The variable still holds
  // -2048, the very value that gave the marker above, and the showing step must not act on that
  // leftover.
  report = pipeline::Decode(Decoding::SignedTenthsErrorMarker, Hex("01 03 02 F8"), view, "TC",
                          decoded);
  EXPECT_FALSE(report.AnyApplied());
  EXPECT_EQ(decoded, -2048.0F);  // kept from the last reply
  EXPECT_EQ(view.Text("TC"), "");
}

TEST(DecodingSteps, SensorTypeSelectsOnlyAfterALookUp) {
  FakeView view;
  float decoded = 0;
  // 0x1F has index 11, which the list lacks: the look-up applies, the selection does not.
  auto report = pipeline::Decode(Decoding::SensorType, Hex("01 03 02 00 1F F9 8C"), view,
                               "sensor_type", decoded);
  EXPECT_EQ(report.steps, 2);
  EXPECT_TRUE(report.Applied(0));
  EXPECT_FALSE(report.Applied(1));
  EXPECT_EQ(view.ListIndex("sensor_type"), -1);

  report = pipeline::Decode(Decoding::SensorType, Hex("01 03 02 00"), view, "sensor_type", decoded);
  EXPECT_FALSE(report.AnyApplied());
  EXPECT_EQ(view.ListIndex("sensor_type"), -1);  // not "PT100"
}

TEST(DecodingSteps, LowByteStepsReadByteFourOnly) {
  FakeView view;
  float decoded = 0;
  // Byte four is 0x0A, shown as 10; had the high byte 01 counted, the text would be 266.
  auto report =
      pipeline::Decode(Decoding::LowByteText, Hex("01 03 02 01 0A"), view, "SNEDTIME", decoded);
  EXPECT_TRUE(report.Applied(0));
  EXPECT_EQ(view.Text("SNEDTIME"), "10");
  report = pipeline::Decode(Decoding::Unsigned16, Hex("01 03 02 01"), view, "RESDATA", decoded);
  EXPECT_FALSE(report.AnyApplied());
  // As long as the first frame, whose step applied, so it is the index 3 that is refused here and
  // not a missing byte.
  report = pipeline::Decode(Decoding::LowByteListIndex, Hex("01 03 02 00 03"), view, "usart_PS",
                          decoded);
  EXPECT_FALSE(report.Applied(0));
}

}  // namespace
}  // namespace pipelinetest
