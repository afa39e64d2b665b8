// The one reply and echo rule, over the cases the window's matcher, the command-line client and
// the detector each used to decide on their own.
#include "codec/ReplyMatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/FrameCodec.h"
#include "codec/RtuFrames.h"

namespace {

using codec::Bytes;
using codec::Fit;

// The text holds the frame without its CRC, which is added here, so a case with a wrong CRC has to
// be spelled out as Bytes.
Bytes WithCrc(std::string_view text) {
  Bytes f = codec::GetByteArrForHexString(text, " ").value();
  codec::AppendCRC(f);
  return f;
}

const Bytes kRead = codec::ReadRequest(1, 0x0000);
const Bytes kReadFive = codec::ReadRequest(1, 0x0000, 5);
// Station 0 with five registers: the cases below accept an answer from any station, but only with
// the ten value bytes this count calls for.
const Bytes kProbe = codec::ReadRequest(0, 0x0000, 5);
const Bytes kWrite = codec::WriteRequest(1, 0x000E, 1);
const Bytes kWriteBroadcast = codec::WriteRequest(0, 0x000E, 1);
// Frames a user may type: a function the module does not know, a short one.
const Bytes kTyped = WithCrc("01 11");
// Two bytes leave no room for a CRC, so this request is not a valid frame itself.
const Bytes kTypedShort = Bytes{0x01, 0x07};

// Copy means the frame equals the request byte for byte, and does not yet say whether it is an
// echo or an answer. Mismatch is a write reply from the right station whose address or value
// differs. None means the frame does not belong to the request.
struct FitCase {
  std::string name;
  Bytes request;
  Bytes frame;
  Fit fit;
};

// A read's reply must match in station, function and size: a read of one register expects 2 value
// bytes, so byte count 0A is refused. A refusal must name the function asked for, so 86 does not
// answer a read. A broadcast write answered by station 1 is an Answer, not a Copy, because the
// station byte differs. For a function without a known length, station, function and CRC decide.
// The two-byte copy is None although its bytes are equal, since it has no CRC.
std::vector<FitCase> FitCases() {
  return {
      {"a read's reply", kRead, WithCrc("01 03 02 00 FD"), Fit::Answer},
      {"a read's echo", kRead, kRead, Fit::Copy},
      {"another station", kRead, WithCrc("02 03 02 00 FD"), Fit::None},
      {"five registers to a read of one", kRead, WithCrc("01 03 0A 00 FA 00 01 00 05 01 06 00 00"),
       Fit::None},
      {"a byte count that does not match the length", kRead, WithCrc("01 03 04 00 FD"), Fit::None},
      {"a read's refusal", kRead, WithCrc("01 83 02"), Fit::Refusal},
      {"a write's refusal to a read", kRead, WithCrc("01 86 02"), Fit::None},
      {"a wrong CRC", kRead, Bytes{0x01, 0x03, 0x02, 0x00, 0xFD, 0x00, 0x00}, Fit::None},
      {"the probe answered by any station", kProbe,
       WithCrc("07 03 0A 00 FA 00 01 00 05 01 06 00 00"), Fit::Answer},
      {"the probe's echo", kProbe, kProbe, Fit::Copy},
      {"a one-register frame to the probe", kProbe, WithCrc("01 03 02 00 FD"), Fit::None},
      {"a five-register read's reply", kReadFive, WithCrc("01 03 0A 00 FA 00 01 00 05 01 06 00 00"),
       Fit::Answer},
      {"a write's copy", kWrite, kWrite, Fit::Copy},
      {"a write answered with another value", kWrite, WithCrc("01 06 00 0E 00 00"), Fit::Mismatch},
      {"a write answered at another address", kWrite, WithCrc("01 06 00 0F 00 01"), Fit::Mismatch},
      {"a write's refusal", kWrite, WithCrc("01 86 03"), Fit::Refusal},
      {"a read reply to a write", kWrite, WithCrc("01 03 02 00 01"), Fit::None},
      {"a broadcast write answered by station 1", kWriteBroadcast, WithCrc("01 06 00 0E 00 01"),
       Fit::Answer},
      {"another function answered, any length", kTyped, WithCrc("01 11 03 54 57 FF"), Fit::Answer},
      {"another function refused", kTyped, WithCrc("01 91 01"), Fit::Refusal},
      {"another function from another station", kTyped, WithCrc("02 11 03 54 57 FF"), Fit::None},
      {"another function with a wrong CRC", kTyped, Bytes{0x01, 0x11, 0x01, 0x00, 0x00}, Fit::None},
      {"another function's reply to a read", kRead, WithCrc("01 11 03 54 57 FF"), Fit::None},
      {"a typed two-byte frame's copy", kTypedShort, kTypedShort, Fit::None},
      {"a read reply to a typed short read", Bytes{0x01, 0x03, 0x00, 0x00}, WithCrc("01 03 02 00 FD"),
       Fit::None},
  };
}

TEST(FitOf, DecidesWhatAFrameIsToARequest) {
  for (const FitCase& c : FitCases()) {
    // EXPECT lets the remaining cases run after a failure, and the name tells which one failed.
    EXPECT_EQ(codec::FitOf(c.request, c.frame), c.fit) << c.name;
  }
}

// Whether an answer to one request (a late one, say) could be taken for the answer to another.
TEST(CouldPassFor, AnotherRequestOfTheSameFunctionToTheSameStationOrABroadcast) {
  const Bytes readStation = codec::ReadRequest(1, 0x0001);
  const Bytes readAtTwo = codec::ReadRequest(2, 0x0001);
  const Bytes readBroadcast = codec::ReadRequest(0, 0x0001);
  const Bytes writeOff = codec::WriteRequest(1, 0x000E, 0);
  // The members are references. The empty Bytes in the last case stays alive as long as the array
  // because it is bound directly in the braces; bound through a constructor or function, it would
  // dangle.
  struct Case {
    const char* name;
    const Bytes& earlier;
    const Bytes& later;
    bool passes;
  };
  const Case cases[] = {
      {"another register of one station", kRead, readStation, true},
      {"the same request asked again", kRead, kRead, false},
      {"another station", kRead, readAtTwo, false},
      {"a broadcast before", readBroadcast, readAtTwo, true},
      {"a broadcast after", readAtTwo, readBroadcast, true},
      {"a read before a write", kRead, kWrite, false},
      {"a write before a read", kWrite, kRead, false},
      {"another write", kWrite, writeOff, true},
      {"nothing", Bytes{}, kRead, false},
  };
  for (const Case& c : cases) EXPECT_EQ(codec::CouldPassFor(c.earlier, c.later), c.passes) << c.name;
}

// The second argument is the number of copies already seen for this request. A read's answer never
// has the form of its request, so its copy is an echo whatever the count or the line.
TEST(RoleOfCopy, AReadsCopyIsTheEchoAWritesDependsOnTheLine) {
  using codec::CopyRole;
  using codec::LineEcho;
  for (const LineEcho line : {LineEcho::Unknown, LineEcho::Echoes, LineEcho::Silent}) {
    EXPECT_EQ(codec::RoleOfCopy(kRead, 0, line), CopyRole::Echo);
    EXPECT_EQ(codec::RoleOfCopy(kRead, 1, line), CopyRole::Echo);
    EXPECT_EQ(codec::RoleOfCopy(kWrite, 1, line), CopyRole::Answer);  // echo, then answer
  }
  // Only the first copy of a write needs knowledge of the line. While that is unknown, the result
  // stays open instead of guessing.
  EXPECT_EQ(codec::RoleOfCopy(kWrite, 0, LineEcho::Echoes), CopyRole::Echo);
  EXPECT_EQ(codec::RoleOfCopy(kWrite, 0, LineEcho::Silent), CopyRole::Answer);
  EXPECT_EQ(codec::RoleOfCopy(kWrite, 0, LineEcho::Unknown), CopyRole::EchoOrAnswer);
}

// The calls build on one object, so their order is part of the test: each expectation depends on
// the state left by the steps before it.
TEST(EchoKnowledge, ReadsAreTheSureSignWritesOnlyFillWhatIsUnknown) {
  codec::EchoKnowledge k;
  EXPECT_EQ(k.Line(), codec::LineEcho::Unknown);
  k.WriteCopiedTwice();
  EXPECT_EQ(k.Line(), codec::LineEcho::Echoes);
  // A single copy would suggest a line without echo, but it must not overturn what is already
  // known.
  k.WriteCopiedOnce();
  EXPECT_EQ(k.Line(), codec::LineEcho::Echoes);
  // A read answered without an echo does overturn it, even though two write copies had said the
  // opposite.
  k.ReadAnswered(false);
  EXPECT_EQ(k.Line(), codec::LineEcho::Silent);
  k.ReadCopySeen();
  EXPECT_EQ(k.Line(), codec::LineEcho::Echoes);
  // Returns to the starting state, so earlier evidence no longer counts.
  k.Forget();
  EXPECT_EQ(k.Line(), codec::LineEcho::Unknown);
}

}  // namespace
