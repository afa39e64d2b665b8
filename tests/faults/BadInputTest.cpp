// Bad typed input, one table: every typed field of the write buttons and the station address,
// each with the same list of texts. Each press either sends exactly the expected frame and logs
// it, or shows its message and sends and logs nothing; in both cases the field keeps what the
// user typed and no other control changes.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "PipelineRig.h"
#include "pipeline/Protocol.h"

namespace faults {
namespace {

using pipelinetest::FakeView;
using pipelinetest::Rig;
using platform::MsgIcon;

enum class Encoding { Split, Tenths, Signed };

struct Field {
  const char* button;
  const char* control;
  const char* reg;  // register address, two byte pieces
  Encoding encoding;
};

const Field kFields[] = {
    {"Command21", "fhGPRSaddr", "00 01", Encoding::Split},
    {"Command27", "SNEDTIME", "00 0F", Encoding::Split},
    {"Command14", "DEAT", "01 0C", Encoding::Split},
    {"Command28", "DEDT", "01 0D", Encoding::Split},
    {"Command33", "PWM_PSC", "01 0E", Encoding::Split},
    {"Command9", "tadjust", "00 04", Encoding::Tenths},
    {"Command43", "ntcjust", "00 06", Encoding::Tenths},
    {"Command30", "DACOUT_Conversion_H", "02 1C", Encoding::Tenths},
    {"Command32", "DACOUT_Conversion_L", "02 30", Encoding::Tenths},
    {"Command39", "PWM_DATA", "01 A4", Encoding::Signed},
};

// The value bytes each encoding must send for a text ("" when it must refuse it), and the
// station address byte ("" when Slaveaddr must refuse it).
struct Input {
  const char* name;
  std::string text;
  const char* separator;
  const char* split;
  const char* tenths;
  const char* signedInt;
  const char* station;
};

const std::string kNines(10'000, '9');
const std::string kZerosThen12 = std::string(9'998, '0') + "12";
const std::string kLongFraction = "1.25" + std::string(9'995, '0') + "1";  // just above 1.25

const Input kInputs[] = {
    {"Empty", "", ".", "", "", "", ""},
    {"Space", " ", ".", "", "", "", ""},
    {"Letters", "abc", ".", "", "", "", ""},
    {"Exponent", "1e3", ".", "", "", "", ""},
    {"Hex", "0x10", ".", "", "", "", ""},
    {"Tab", "\t5", ".", "", "", "", ""},
    {"InnerSpace", "5 5", ".", "", "", "", ""},
    {"SignOnly", "-", ".", "", "", "", ""},
    {"PointOnly", ".", ".", "", "", "", ""},
    {"CommaUnderPoint", "12,5", ".", "", "", "", ""},
    {"PointUnderComma", "12.5", ",", "", "", "", ""},
    {"PointUnderPoint", "12.5", ".", "00 0C", "00 7D", "00 0C", ""},
    {"CommaUnderComma", "12,5", ",", "00 0C", "00 7D", "00 0C", ""},
    {"SpacesAround", " 7 ", ".", "00 07", "00 46", "00 07", "07"},
    {"PlusSign", "+5", ".", "00 05", "00 32", "00 05", "05"},
    {"Zero", "0", ".", "00 00", "00 00", "00 00", "00"},
    {"MinusOne", "-1", ".", "", "FF F6", "FF FF", ""},
    {"SmallNegativeRoundsToZero", "-0.4", ".", "00 00", "FF FC", "00 00", ""},
    {"StationMax", "255", ".", "00 FF", "09 F6", "00 FF", "FF"},
    {"StationBeyond", "256", ".", "01 00", "0A 00", "01 00", ""},
    {"TenthsMax", "3276.7", ".", "0C CD", "7F FF", "0C CD", ""},
    {"TenthsBeyond", "3276.8", ".", "0C CD", "", "0C CD", ""},
    {"TenthsMin", "-3276.8", ".", "", "80 00", "F3 33", ""},
    {"TenthsBelow", "-3276.9", ".", "", "", "F3 33", ""},
    {"SignedMax", "32767", ".", "7F FF", "", "7F FF", ""},
    {"SignedBeyond", "32768", ".", "80 00", "", "", ""},
    {"SignedMin", "-32768", ".", "", "", "80 00", ""},
    {"SignedBelow", "-32769", ".", "", "", "", ""},
    {"SplitMax", "65535", ".", "FF FF", "", "", ""},
    {"SplitMaxRoundedDown", "65535.4", ".", "FF FF", "", "", ""},
    {"SplitBeyondByRounding", "65535.5", ".", "", "", "", ""},
    {"SplitBeyond", "65536", ".", "", "", "", ""},
    {"TenThousandNines", kNines, ".", "", "", "", ""},
    {"TenThousandDigitsOf12", kZerosThen12, ".", "00 0C", "00 78", "00 0C", "0C"},
    {"TenThousandDigitFraction", kLongFraction, ".", "00 01", "00 0D", "00 01", ""},
    {"FullWidthDigits", "１２", ".", "", "", "", ""},
};

void PrintTo(const Field& field, std::ostream* os) { *os << field.button << " " << field.control; }
void PrintTo(const Input& input, std::ostream* os) { *os << input.name; }

const char* Expected(const Input& input, Encoding encoding) {
  switch (encoding) {
    case Encoding::Split: return input.split;
    case Encoding::Tenths: return input.tenths;
    case Encoding::Signed: return input.signedInt;
  }
  return "";
}

std::string Frame(const std::string& leading) {
  codec::Bytes frame = pipelinetest::Hex(leading);
  codec::AppendCRC(frame);
  return codec::GetHEXString(frame);
}

// Names of the controls whose state differs.
std::vector<std::string> Changed(const FakeView& before, const FakeView& after) {
  std::vector<std::string> names;
  for (const auto& [name, control] : before.Controls()) {
    if (!(after.Controls().at(name) == control)) names.push_back(name);
  }
  return names;
}

// --- Every field with every text -------------------------------------------------------------

class TypedValue : public testing::TestWithParam<std::tuple<Field, Input>> {};

TEST_P(TypedValue, IsSentExactlyOrRefusedWithNothingSentAndTheFieldKept) {
  const auto& [field, input] = GetParam();
  Rig rig;
  rig.view.separator = input.separator;
  rig.view.Type(field.control, input.text);
  // A read first, so that the kind left behind is the write's own: sent or refused for its
  // value, the write has set 0.
  ASSERT_TRUE(rig.protocol->Press("Command8"));
  ASSERT_EQ(rig.protocol->ReplyKind(), 2);
  const auto readFrames = rig.Sent();
  ASSERT_EQ(readFrames.size(), 1u);
  rig.view.monitor.clear();
  const FakeView before = rig.view;
  const std::string value = Expected(input, field.encoding);

  if (value.empty()) rig.dialogs.Expect(pipeline::kBadValueText, MsgIcon::Information);
  rig.dialogs.yesToAnyQuestion = true;  // the encoding is under test; the limit question below
  ASSERT_TRUE(rig.protocol->Press(field.button));

  if (value.empty()) {
    EXPECT_EQ(rig.Sent(), readFrames);
    EXPECT_TRUE(rig.view.monitor.empty());
    EXPECT_TRUE(rig.dialogs.Asked().empty());
  } else {
    // Asked exactly when the value sent lies outside the register's stated range.
    const device::Register& r = *device::FindRegisterAt(
        static_cast<std::uint16_t>(std::stoi(std::string(field.reg).erase(2, 1), nullptr, 16)));
    const auto bits = static_cast<std::uint16_t>(std::stoi(std::string(value).erase(2, 1), nullptr, 16));
    const int n = field.encoding == Encoding::Split ? bits : static_cast<std::int16_t>(bits);
    const bool outside = r.limit.range && (n < r.limit.min || n > r.limit.max);
    EXPECT_EQ(rig.dialogs.Asked().size(), outside ? 1u : 0u);
    const std::string frame = Frame("01 06 " + std::string(field.reg) + " " + value);
    EXPECT_EQ(rig.Sent(), (std::vector<std::string>{readFrames[0], frame}));
    EXPECT_EQ(rig.view.monitor, std::vector<std::string>{"发送: \r\n" + frame});
  }
  EXPECT_EQ(rig.view.Text(field.control), input.text);
  EXPECT_TRUE(Changed(before, rig.view).empty());
  EXPECT_EQ(rig.protocol->ReplyKind(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TypedValue,
                         testing::Combine(testing::ValuesIn(kFields), testing::ValuesIn(kInputs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).control) + "_" +
                                  std::get<1>(info.param).name;
                         });

// --- The station address with every text -----------------------------------------------------

class TypedStation : public testing::TestWithParam<Input> {};

TEST_P(TypedStation, AddressesTheFrameOrIsRefusedWithNothingSent) {
  const Input& input = GetParam();
  Rig rig;
  rig.view.separator = input.separator;
  rig.view.Type("Slaveaddr", input.text);
  rig.view.Type("tadjust", "1");
  const std::string station = input.station;

  // The read sets 2; each write sets 0 before its station address is judged.
  const std::pair<const char*, int> presses[] = {{"Command8", 2}, {"Command9", 0}, {"Command13", 0}};
  for (const auto& [button, kind] : presses) {
    if (station.empty()) rig.dialogs.Expect(pipeline::kBadStationText, MsgIcon::Information);
    ASSERT_TRUE(rig.protocol->Press(button));
    EXPECT_EQ(rig.protocol->ReplyKind(), kind) << button;
  }
  if (station.empty()) {
    EXPECT_TRUE(rig.Sent().empty());
    EXPECT_TRUE(rig.view.monitor.empty());
  } else {
    EXPECT_EQ(rig.Sent(), (std::vector<std::string>{Frame(station + " 03 00 00 00 01"),
                                                    Frame(station + " 06 00 04 00 0A"),
                                                    Frame(station + " 06 01 0A 00 01")}));
  }
  EXPECT_EQ(rig.view.Text("Slaveaddr"), input.text);
  EXPECT_EQ(rig.view.Text("tadjust"), "1");
  EXPECT_EQ(rig.view.Text("TC"), "");  // cleared by the read, sent or not
}

INSTANTIATE_TEST_SUITE_P(Table, TypedStation, testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faults
