/*
 * Checks the Telnet layer between a serial tool's data and a network byte stream, with both sides
 * written out as hex. Each test builds its own framing object and passes server bytes through
 * Feed, which separates data for the tool from replies owed to the server. The object carries
 * state from one call to the next: a half-read escape, the options already answered and the
 * server's latest answers.
 */
#include "serial/net/TelnetFraming.h"

#include <gtest/gtest.h>

namespace serial::net {
namespace {

using codec::Bytes;
using telnet::ComCommand;

Bytes Hex(const char* text) { return *codec::GetByteArrForHexString(text, " "); }

struct Out {
  Bytes forTool;
  Bytes reply;
};

// Out starts empty on each call, so a test sees what this chunk alone produced, while the framing
// object remembers earlier chunks.
Out Feed(TelnetFraming& framing, const Bytes& bytes) {
  Out out;
  EXPECT_TRUE(framing.FromNetwork(bytes, out.forTool, out.reply));
  return out;
}

TEST(TelnetFraming, DoublesTheIacByteInDataBothWays) {
  TelnetFraming framing;
  Bytes wire;
  framing.FromTool(Hex("01 FF 02"), wire);
  EXPECT_EQ(wire, Hex("01 FF FF 02"));
  // Split across reads, the doubled byte is still one data byte.
  EXPECT_EQ(Feed(framing, Hex("03 FF")).forTool, Hex("03"));
  EXPECT_EQ(Feed(framing, Hex("FF 04")).forTool, Hex("FF 04"));
}

TEST(TelnetFraming, AgreesOnlyWhenTheServerDoesComPortControl) {
  TelnetFraming agreeing;
  EXPECT_FALSE(agreeing.Agreed());
  // In order: WILL 2C, DO 00 (binary) and DO 2C, where 2C is the com-port control option.
  Feed(agreeing, Hex("FF FB 2C FF FD 00 FF FD 2C"));
  EXPECT_TRUE(agreeing.Agreed());
  TelnetFraming refusing;
  Feed(refusing, Hex("FF FE 2C"));
  EXPECT_TRUE(refusing.Refused());
  EXPECT_FALSE(refusing.Agreed());
}

TEST(TelnetFraming, RefusesOtherOptionsOnceAndPassesNoCommandAsData) {
  TelnetFraming framing;
  const Out first = Feed(framing, Hex("FF FD 18 41 FF FB 01 42"));  // DO TERMINAL-TYPE, WILL ECHO
  EXPECT_EQ(first.forTool, Hex("41 42"));
  EXPECT_EQ(first.reply, Hex("FF FC 18 FF FE 01"));
  EXPECT_TRUE(Feed(framing, Hex("FF FD 18 FF FB 01")).reply.empty());  // no loop
}

TEST(TelnetFraming, TakesTheServersAnswersAndDropsItsNotifications) {
  TelnetFraming framing;
  EXPECT_EQ(TelnetFraming::Command(ComCommand::SetBaudRate, Hex("00 00 25 80")),
            Hex("FF FA 2C 01 00 00 25 80 FF F0"));
  EXPECT_EQ(TelnetFraming::Command(ComCommand::SetBaudRate, Hex("00 00 FF 00")),
            Hex("FF FA 2C 01 00 00 FF FF 00 FF F0"));
  // Answers carry the command number plus 100: 65 hex is 101, the answer to command 1, while 6B is
  // 107, a notification.
  const Out out = Feed(framing, Hex("FF FA 2C 6B 30 FF F0 07 FF FA 2C 65 00 00 FF FF 00 FF F0 08"));
  EXPECT_EQ(out.forTool, Hex("07 08"));
  EXPECT_EQ(framing.Answer(ComCommand::SetBaudRate), Hex("00 00 FF 00"));
  EXPECT_FALSE(framing.Answer(ComCommand::SetParity));
  framing.Forget(ComCommand::SetBaudRate);
  EXPECT_FALSE(framing.Answer(ComCommand::SetBaudRate));
}

}  // namespace
}  // namespace serial::net
