/*
 * Checks how ReplyMatcher pairs frames taken from a serial line with the requests sent on it, and
 * two small helpers for frame shape and exception text. Requests enter through Sent with a tick,
 * an opening number and a count of bytes already gathered; the Take helper then joins frames into
 * one buffer, runs Match and closes the take with TakeDone. Describe turns each result into short
 * text, so expected roles can be written as strings. The matcher keeps state between calls, so the
 * order of Sent, Take, Expire and LateReplyMayCome within a test is part of what is tested. Ticks
 * are plain numbers passed in, so no test sleeps or reads a clock.
 */
#include "pipeline/ReplyMatcher.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "codec/FrameCodec.h"
#include "codec/RtuFrames.h"

namespace {

using codec::Bytes;
using pipeline::FrameMatch;
using pipeline::FrameRole;
using pipeline::ReplyMatcher;

// Takes the frame without its checksum, as hex pairs separated by spaces; AppendCRC then extends
// the same buffer. "01 03 02 00 FB" is 5 bytes and becomes a 7-byte frame.
Bytes Frame(std::string_view leading) {
  Bytes frame = codec::GetByteArrForHexString(leading, " ").value();
  codec::AppendCRC(frame);
  return frame;
}

// The two reads of station 1 differ only in register address, and a reply does not carry that
// address. kReply or kReplySeven can therefore answer either read, which is the ambiguity behind
// the order, repeat and late-reply tests.
const Bytes kReadTemperature = Frame("01 03 00 00 00 01");   // kind 2
const Bytes kReadStation = Frame("01 03 00 01 00 01");       // kind 9
const Bytes kBroadcastRead = Frame("00 03 00 00 00 01");
// A normal reply to function 06 repeats the request byte for byte, so one constant serves as the
// request, its echo and its answer.
const Bytes kWriteAutoOn = Frame("01 06 00 0E 00 01");       // kind 0
const Bytes kWriteReset = Frame("01 06 01 09 AA 55");        // kind 4
const Bytes kReply = Frame("01 03 02 00 FB");
const Bytes kReplySeven = Frame("01 03 02 00 07");
const Bytes kReplyStation2 = Frame("02 03 02 00 FB");
// The third byte counts data bytes: 0A is 10, five registers of two bytes each, while the 02 in
// kReply is one register.
const Bytes kFiveRegisters = Frame("01 03 0A 00 FB 00 01 00 05 01 06 00 00");
// A refusal carries the request's function with the high bit set, followed by an exception code:
// 03 becomes 83 and 06 becomes 86. That is how a write's refusal is told from a read's.
const Bytes kReadRefused = Frame("01 83 02");
const Bytes kWriteRefused = Frame("01 86 03");

// One take made of frames; the roles the matcher gives them.
std::vector<FrameMatch> Take(ReplyMatcher& matcher, const std::vector<Bytes>& frames,
                             std::uint32_t opening = 1, std::uint32_t nowTick = 1000) {
  Bytes take;
  std::vector<codec::FrameSpan> spans;
  for (const Bytes& f : frames) {
    // The offset is the buffer's size before this frame is appended, so the push must come before
    // the insert. Two 7-byte replies give the spans {0, 7} and {7, 7}.
    spans.push_back({take.size(), f.size()});
    take.insert(take.end(), f.begin(), f.end());
  }
  auto matches = matcher.Match(take, spans, opening, nowTick);
  // Ends the take, so that the next call to this helper counts as a later take. Several cases
  // depend on that: two copies of a write in one take are echo and answer, but in two takes they
  // are answer and answer.
  matcher.TakeDone();
  return matches;
}

// The suffixes expose the two flags. "(no decode)" marks an answer that settles a request whose
// earlier copy was already reported as an answer, and "(second answer)" marks a repeat that
// contradicts the first one.
std::string Describe(const FrameMatch& m) {
  switch (m.role) {
    case FrameRole::Echo: return "echo";
    case FrameRole::Unasked: return "unasked";
    case FrameRole::Answer: return "answer " + std::to_string(m.kind) + (m.decode ? "" : " (no decode)");
    case FrameRole::Late: return "late " + std::to_string(m.kind);
    case FrameRole::Repeat:
      return "repeat " + std::to_string(m.kind) + (m.contradicts ? " (second answer)" : "");
  }
  // Reached only if role holds a value outside the cases above. With no default label, a compiler
  // can warn when a new role is added to the enum and not handled here.
  return "?";
}

std::vector<std::string> Roles(const std::vector<FrameMatch>& matches) {
  std::vector<std::string> roles;
  for (const auto& m : matches) roles.push_back(Describe(m));
  return roles;
}

struct Sent {
  Bytes request;
  int kind;
};

// The requests are all sent before the first take. roles[i][j] is the text expected for frame j of
// take i, so the two nested lists must have the same shape.
struct MatchCase {
  std::string name;
  std::vector<Sent> sent;
  std::vector<std::vector<Bytes>> takes;
  std::vector<std::vector<std::string>> roles;  // per take
  std::size_t outstandingAfter;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// A write's copy may be its echo or its answer, so the expected role depends on what the line has
// shown. A read's copy can only be an echo, which makes reads the evidence. With no evidence, a
// lone write copy is "answer 4" and the request stays outstanding (1) for a possible second copy.
// After a read that echoed, the first copy is "echo" and the request still waits. After a read
// answered without an echo, the copy answers at once and leaves 0.
std::vector<MatchCase> Cases() {
  // Identical frames are judged by the requests behind them. Two equal reads take kReply twice, as
  // "answer 9" and "answer 9". With two different reads, the second kReply is "repeat 2", and the
  // read behind stays open until kReplySeven arrives.
  return {
      {"a reply answers its read", {{kReadTemperature, 2}}, {{kReply}}, {{"answer 2"}}, 0},
      {"the read's echo, then its reply",
       {{kReadTemperature, 2}},
       {{kReadTemperature, kReply}},
       {{"echo", "answer 2"}},
       0},
      {"the echo alone, the reply in the next take",
       {{kReadTemperature, 2}},
       {{kReadTemperature}, {kReply}},
       {{"echo"}, {"answer 2"}},
       0},
      {"two quick presses of one button take two replies",
       {{kReadStation, 9}, {kReadStation, 9}},
       {{kReply, kReply}},
       {{"answer 9", "answer 9"}},
       0},
      {"replies go to the requests in the order sent",
       {{kReadTemperature, 2}, {kReadStation, 9}},
       {{kReply}, {kReplySeven}},
       {{"answer 2"}, {"answer 9"}},
       0},
      {"a second copy of one read's answer does not answer the read waiting behind it",
       {{kReadTemperature, 2}, {kReadStation, 9}},
       {{kReply, kReply, kReplySeven}},
       {{"answer 2", "repeat 2", "answer 9"}},
       0},
      {"nor in a later take",
       {{kReadTemperature, 2}, {kReadStation, 9}},
       {{kReply}, {kReply}, {kReplySeven}},
       {{"answer 2"}, {"repeat 2"}, {"answer 9"}},
       0},
      {"another frame that answers a read already answered is a second answer",
       {{kReadStation, 9}},
       {{kReply}, {kReplySeven}},
       {{"answer 9"}, {"repeat 9 (second answer)"}},
       0},
      {"another station's frame answers nothing",
       {{kReadTemperature, 2}},
       {{kReplyStation2}},
       {{"unasked"}},
       1},
      {"after a broadcast any station answers; a second station's reply is a repeat",
       {{kBroadcastRead, 2}},
       {{kReplyStation2, kReply}},
       {{"answer 2", "repeat 2 (second answer)"}},
       0},
      {"five registers do not answer a read of one",
       {{kReadTemperature, 2}},
       {{kFiveRegisters, kReply}},
       {{"unasked", "answer 2"}},
       0},
      {"a refusal answers its read", {{kReadTemperature, 2}}, {{kReadRefused}}, {{"answer 2"}}, 0},
      {"a write refusal does not answer a read",
       {{kReadTemperature, 2}},
       {{kWriteRefused}},
       {{"unasked"}},
       1},
      {"nothing asked: everything is unasked", {}, {{kReply, kWriteAutoOn}}, {{"unasked", "unasked"}}, 0},
      {"one copy of a write is its answer, and it waits for a possible second",
       {{kWriteReset, 4}},
       {{kWriteReset}},
       {{"answer 4"}},
       1},
      {"two copies in one take: the echo and the answer",
       {{kWriteReset, 4}},
       {{kWriteReset, kWriteReset}},
       {{"echo", "answer 4"}},
       0},
      {"two copies one after the other: the second is the answer, not decoded again",
       {{kWriteReset, 4}},
       {{kWriteReset}, {kWriteReset}},
       {{"answer 4"}, {"answer 4 (no decode)"}},
       0},
      {"a copy then a refusal in one take: the echo and the answer",
       {{kWriteAutoOn, 0}},
       {{kWriteAutoOn, kWriteRefused}},
       {{"echo", "answer 0"}},
       0},
      {"a lone copy, then a refusal: the copy was the echo",
       {{kWriteAutoOn, 0}},
       {{kWriteAutoOn}, {kWriteRefused}},
       {{"answer 0"}, {"answer 0 (no decode)"}},
       0},
      {"a third copy answers nothing",
       {{kWriteAutoOn, 0}},
       {{kWriteAutoOn, kWriteAutoOn}, {kWriteAutoOn}, {kWriteAutoOn}},
       {{"echo", "answer 0"}, {"repeat 0"}, {"repeat 0"}},
       0},
      {"on a line a read showed to echo, a write's first copy is the echo, the second answers",
       {{kReadTemperature, 2}, {kWriteReset, 4}},
       {{kReadTemperature, kReply}, {kWriteReset}, {kWriteReset}},
       {{"echo", "answer 2"}, {"echo"}, {"answer 4"}},
       0},
      {"on a line a read showed to echo, a write's lone copy answers nothing and it expires",
       {{kReadTemperature, 2}, {kWriteReset, 4}},
       {{kReadTemperature, kReply}, {kWriteReset}},
       {{"echo", "answer 2"}, {"echo"}},
       1},
      {"on a line a read showed not to echo, a write's copy answers it at once",
       {{kReadTemperature, 2}, {kWriteReset, 4}},
       {{kReply}, {kWriteReset}},
       {{"answer 2"}, {"answer 4"}},
       0},
      {"a read's copy is never its answer",
       {{kReadTemperature, 2}},
       {{kReadTemperature, kReadTemperature}},
       {{"echo", "echo"}},
       1},
  };
}

class Matching : public testing::TestWithParam<MatchCase> {};

TEST_P(Matching, GivesEachFrameItsRole) {
  const MatchCase& c = GetParam();
  ReplyMatcher matcher;
  // Tick 1000 and opening 1 equal the defaults of Take, so no time passes between sending and
  // matching, and the opening agrees. The final 0 says that no bytes were gathered before the
  // request.
  for (const Sent& s : c.sent) matcher.Sent(s.request, s.kind, 1000, 1, 0);
  // Must be fatal, because the loop indexes roles by the take number and would run past the end if
  // a case listed fewer role rows than takes.
  ASSERT_EQ(c.takes.size(), c.roles.size());
  for (std::size_t i = 0; i < c.takes.size(); ++i) {
    EXPECT_EQ(Roles(Take(matcher, c.takes[i])), c.roles[i]) << "take " << i;
  }
  EXPECT_EQ(matcher.Outstanding(), c.outstandingAfter);
}

// GoogleTest does not accept spaces or punctuation in parameterized test names, so they become
// underscores. Case names must still differ after that replacement, since duplicate names are
// rejected.
INSTANTIATE_TEST_SUITE_P(Cases, Matching, testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name;
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

TEST(MatchingWhen, AFrameGatheredBeforeTheRequestWentOutCannotAnswerIt) {
  ReplyMatcher matcher;
  // An automatic frame (7 bytes) was already gathered when the read went out.
  matcher.Sent(kReadTemperature, 2, 0, 1, kReply.size());
  // The request was sent with 7 bytes already gathered. The first kReply covers bytes 0 to 6,
  // before that mark, and is unasked; the second starts at byte 7 and can answer.
  EXPECT_EQ(Roles(Take(matcher, {kReply, kReply})), (std::vector<std::string>{"unasked", "answer 2"}));
  // Later takes came after it all.
  matcher.Sent(kReadStation, 9, 0, 1, 0);
  matcher.Sent(kReadStation, 9, 0, 1, 0);
  EXPECT_EQ(Roles(Take(matcher, {kReply})), std::vector<std::string>{"answer 9"});
}

TEST(MatchingWhen, AFrameThatWouldHaveAnsweredAGivenUpRequestIsLateAndForgottenAfterAWhile) {
  ReplyMatcher matcher;
  matcher.Sent(kReadTemperature, 2, 0, 1, 0);
  EXPECT_EQ(matcher.Expire(2000), 1);
  EXPECT_EQ(Roles(Take(matcher, {kReply})), std::vector<std::string>{"late 2"});
  // Being late needs a match with the given-up request just as an answer does, so another
  // station's frame stays unasked.
  EXPECT_EQ(Roles(Take(matcher, {kReplyStation2})), std::vector<std::string>{"unasked"});
  // Expire also drops remembered requests. Once kRecentMs have passed since the giving up at 2000,
  // the frame that was late above belongs to nothing.
  matcher.Expire(2000 + ReplyMatcher::kRecentMs);
  EXPECT_EQ(Roles(Take(matcher, {kReply})), std::vector<std::string>{"unasked"});
}

TEST(MatchingWhen, AnotherFrameIsASecondAnswerOnlyWithinTheReadsTime) {
  ReplyMatcher matcher;
  matcher.Sent(kReadStation, 9, 0, 1, 0);
  EXPECT_EQ(Roles(Take(matcher, {kReplySeven}, 1, 20)), std::vector<std::string>{"answer 9"});
  EXPECT_EQ(Roles(Take(matcher, {kReply}, 1, ReplyMatcher::kExpiryMs - 1)),
            std::vector<std::string>{"repeat 9 (second answer)"});
  // The window runs from the sending at 0, not from the answer at 20: counted from the answer,
  // this frame would be only 1980 ms old and still inside. The end is exclusive, so kExpiryMs - 1
  // contradicts and kExpiryMs is a plain repeat.
  EXPECT_EQ(Roles(Take(matcher, {kReply}, 1, ReplyMatcher::kExpiryMs)), std::vector<std::string>{"repeat 9"});
  // Its own second copy is never one.
  matcher.Sent(kReadStation, 9, 3000, 1, 0);
  EXPECT_EQ(Roles(Take(matcher, {kReplySeven, kReplySeven}, 1, 3020)),
            (std::vector<std::string>{"answer 9", "repeat 9"}));
}

// A request given up may still get its reply; until it has come, or kLateWaitMs have passed,
// another request that reply could be taken for must wait.
TEST(LateReplyMayCome, ForAnotherRequestItCouldPassForUntilItComesOrItsWaitIsOver) {
  const Bytes readAtTwo = Frame("02 03 00 01 00 01");
  ReplyMatcher matcher;
  EXPECT_FALSE(matcher.LateReplyMayCome(kReadTemperature, 0, 1));
  matcher.Sent(kReadStation, 9, 0, 1, 0);
  EXPECT_FALSE(matcher.LateReplyMayCome(kReadTemperature, 10, 1));  // still waited for itself
  // Giving up happens here, and the wait for a late reply counts from this tick. Before it, the
  // same question about kReadTemperature was answered with false.
  ASSERT_EQ(matcher.Expire(ReplyMatcher::kExpiryMs), 1);
  const std::uint32_t givenUp = ReplyMatcher::kExpiryMs;
  EXPECT_TRUE(matcher.LateReplyMayCome(kReadTemperature, givenUp, 1));
  // A broadcast read accepts a reply from any station, so station 1's late frame could pass for
  // its answer too.
  EXPECT_TRUE(matcher.LateReplyMayCome(kBroadcastRead, givenUp, 1));
  EXPECT_TRUE(matcher.LateReplyMayCome(kReadTemperature, givenUp + ReplyMatcher::kLateWaitMs - 1, 1));
  EXPECT_FALSE(matcher.LateReplyMayCome(kReadTemperature, givenUp + ReplyMatcher::kLateWaitMs, 1));
  EXPECT_FALSE(matcher.LateReplyMayCome(kReadStation, givenUp, 1));  // asked again: either answers
  // Station 2 and, below, a write cannot be confused with the late reply: the station byte or the
  // function would differ.
  EXPECT_FALSE(matcher.LateReplyMayCome(readAtTwo, givenUp, 1));
  EXPECT_FALSE(matcher.LateReplyMayCome(kWriteReset, givenUp, 1));
  EXPECT_FALSE(matcher.LateReplyMayCome(kReadTemperature, givenUp, 2));  // another opening
  // The late reply comes: nothing more of it is on the way.
  EXPECT_EQ(Roles(Take(matcher, {kReplySeven}, 1, givenUp + 500)), std::vector<std::string>{"late 9"});
  EXPECT_FALSE(matcher.LateReplyMayCome(kReadTemperature, givenUp + 500, 1));
}

// The same read, asked again after "无应答", takes a frame: it may have been the first one's late
// reply, so one more may come; until it has, another read waits.
TEST(LateReplyMayCome, AfterTheSameRequestAskedAgainTookAFrameOneMoreMayCome) {
  ReplyMatcher matcher;
  matcher.Sent(kReadStation, 9, 0, 1, 0);
  ASSERT_EQ(matcher.Expire(ReplyMatcher::kExpiryMs), 1);
  const std::uint32_t again = ReplyMatcher::kExpiryMs + 10;
  matcher.Sent(kReadStation, 9, again, 1, 0);
  // Taken after the first one's wait: a take comes a reply delay after its frame.
  const std::uint32_t taken = ReplyMatcher::kExpiryMs + ReplyMatcher::kLateWaitMs + 100;
  EXPECT_EQ(Roles(Take(matcher, {kReplySeven}, 1, taken)), std::vector<std::string>{"answer 9"});
  // By the first request's own clock its wait ended 100 ms ago. It is still true because the frame
  // just taken may have been that request's reply, which leaves the second request's reply to
  // come.
  EXPECT_TRUE(matcher.LateReplyMayCome(kReadTemperature, taken, 1));
  EXPECT_EQ(Roles(Take(matcher, {kReplySeven}, 1, taken + 200)), std::vector<std::string>{"late 9"});
  EXPECT_FALSE(matcher.LateReplyMayCome(kReadTemperature, taken + 200, 1));
  // Asked again before the first was given up: the same.
  ReplyMatcher quick;
  quick.Sent(kReadStation, 9, 0, 1, 0);
  quick.Sent(kReadStation, 9, 100, 1, 0);
  // At 2000 the first request is 2000 ms old and is given up, while the second is 1900 ms old and
  // keeps waiting, so it takes the frame at 2050.
  quick.Expire(ReplyMatcher::kExpiryMs);
  EXPECT_EQ(Roles(Take(quick, {kReplySeven}, 1, 2050)), std::vector<std::string>{"answer 9"});
  EXPECT_TRUE(quick.LateReplyMayCome(kReadTemperature, 2050, 1));
  // Asked again after the first one's wait was over: the frame is the second one's own.
  ReplyMatcher slow;
  slow.Sent(kReadStation, 9, 0, 1, 0);
  slow.Expire(ReplyMatcher::kExpiryMs);
  // Sent at the exact tick where the first request's wait ends, the earliest moment at which a
  // frame is no longer shared between the two.
  slow.Sent(kReadStation, 9, ReplyMatcher::kExpiryMs + ReplyMatcher::kLateWaitMs, 1, 0);
  Take(slow, {kReplySeven}, 1, ReplyMatcher::kExpiryMs + ReplyMatcher::kLateWaitMs + 20);
  EXPECT_FALSE(slow.LateReplyMayCome(kReadTemperature, ReplyMatcher::kExpiryMs + ReplyMatcher::kLateWaitMs + 20, 1));
  // Without that second frame, the wait ends with the second request's own.
  ReplyMatcher other;
  other.Sent(kReadStation, 9, 0, 1, 0);
  other.Expire(ReplyMatcher::kExpiryMs);
  other.Sent(kReadStation, 9, again, 1, 0);
  Take(other, {kReplySeven}, 1, again + 500);
  // The end is counted from the second sending: its own kExpiryMs, then kLateWaitMs, as if it had
  // been given up itself. Its answer at again + 500 does not move that end.
  EXPECT_TRUE(other.LateReplyMayCome(kReadTemperature, again + ReplyMatcher::kExpiryMs + ReplyMatcher::kLateWaitMs - 1, 1));
  EXPECT_FALSE(other.LateReplyMayCome(kReadTemperature, again + ReplyMatcher::kExpiryMs + ReplyMatcher::kLateWaitMs, 1));
}

// A read pressed while an earlier one still waited; the earlier one is given up, then a frame
// comes that either could be waiting for: neither takes it, and the later one is given up too.
TEST(MatchingWhen, AFrameThatMayBeTheLateReplyOfARequestGivenUpMeanwhileAnswersNeither) {
  ReplyMatcher matcher;
  matcher.Sent(kReadStation, 9, 0, 1, 0);
  matcher.Sent(kReadTemperature, 2, 500, 1, 0);
  // Only the read sent at 0 has reached its limit; the one sent at 500 is 1500 ms old and remains
  // outstanding.
  ASSERT_EQ(matcher.Expire(ReplyMatcher::kExpiryMs), 1);
  EXPECT_EQ(Roles(Take(matcher, {kReplySeven}, 1, 2100)), std::vector<std::string>{"late 9"});
  EXPECT_EQ(matcher.Outstanding(), 0u);
  // The second read was dropped by the match itself, at an age of only 1600 ms. Expire still has
  // to count it, so that each given-up request is reported once, even though Outstanding is
  // already 0.
  EXPECT_EQ(matcher.Expire(2100), 1);
  // Its own reply may still come: another read waits for it, and it is told as late.
  EXPECT_TRUE(matcher.LateReplyMayCome(kReadStation, 2100, 1));
  EXPECT_EQ(Roles(Take(matcher, {kReply}, 1, 2200)), std::vector<std::string>{"late 2"});
  EXPECT_FALSE(matcher.LateReplyMayCome(kReadStation, 2200, 1));
}

TEST(MatchingWhen, ARequestFromAnEarlierOpeningIsNotAnsweredAndExpires) {
  ReplyMatcher matcher;
  matcher.Sent(kReadTemperature, 2, 0, 1, 0);
  // The take carries opening 2 while the request was sent in opening 1, so the frame cannot answer
  // it. The request is not removed either; it runs out at the normal age, at 2000 and not at 1999.
  EXPECT_EQ(Roles(Take(matcher, {kReply}, 2)), std::vector<std::string>{"unasked"});
  EXPECT_EQ(matcher.Expire(1999), 0);
  EXPECT_EQ(matcher.Expire(2000), 1);
  EXPECT_EQ(matcher.Outstanding(), 0u);
}

TEST(Expiry, ReportsOnlyTheUnansweredAndWorksAcrossTheWrap) {
  ReplyMatcher matcher;
  const std::uint32_t start = 0xFFFFFC00u;  // 1024 ms before the wrap
  matcher.Sent(kReadTemperature, 2, start, 1, 0);
  matcher.Sent(kWriteAutoOn, 0, start, 1, 0);
  matcher.Sent(kReadStation, 9, start + 500, 1, 0);
  Take(matcher, {kWriteAutoOn});  // the write: answered by a lone copy, still waiting
  // The sum has wrapped: start + 1999 is tick 975, numerically far below start. Ages must come
  // from unsigned subtraction, which gives 1999 here; comparing the ticks directly would fail.
  EXPECT_EQ(matcher.Expire(start + 1999), 0);
  EXPECT_EQ(matcher.Expire(start + 2000), 1);  // the read; the write was answered
  // What remains is the read sent at start + 500. The answered write left together with the first
  // read but was not counted, since Expire returns only unanswered requests.
  EXPECT_EQ(matcher.Outstanding(), 1u);
  EXPECT_EQ(matcher.Expire(start + 2500), 1);
  EXPECT_EQ(matcher.Outstanding(), 0u);
}

TEST(Expiry, PressesBeyondWhatALineCanAnswerGiveUpTheOldestAndStayBounded) {
  ReplyMatcher matcher;
  const std::size_t presses = ReplyMatcher::kMaxOutstanding + 10;
  for (std::size_t i = 0; i < presses; ++i) matcher.Sent(kReadTemperature, 2, 0, 1, 0);
  EXPECT_EQ(matcher.Outstanding(), ReplyMatcher::kMaxOutstanding);
  // At tick 1 no request is old enough to expire, so these 10 are the ones pushed out by the
  // limit. They are held until the next Expire, because Sent itself does not report them here.
  EXPECT_EQ(matcher.Expire(1), 10);  // the ten given up, reported once
  EXPECT_EQ(matcher.Expire(2000), static_cast<int>(ReplyMatcher::kMaxOutstanding));
}

TEST(AutoSendShape, IsOneOrFiveRegistersOfFunction03) {
  EXPECT_TRUE(pipeline::IsAutoSendShape(kReply));
  EXPECT_TRUE(pipeline::IsAutoSendShape(kReplyStation2));
  EXPECT_TRUE(pipeline::IsAutoSendShape(kFiveRegisters));
  EXPECT_FALSE(pipeline::IsAutoSendShape(Frame("01 03 04 00 FB 00 01")));
  // Function 03 alone is not enough: in a read request the third byte is the high half of the
  // address, 00, where a reply has its byte count, 02 or 0A.
  EXPECT_FALSE(pipeline::IsAutoSendShape(kReadTemperature));
  EXPECT_FALSE(pipeline::IsAutoSendShape(kWriteAutoOn));
  EXPECT_FALSE(pipeline::IsAutoSendShape(kReadRefused));
}

TEST(ExceptionMeaning, NamesTheModulesAndAGatewaysCodesAndShowsOthersInHex) {
  EXPECT_EQ(pipeline::ExceptionMeaning(0x01), "不支持的功能");
  EXPECT_EQ(pipeline::ExceptionMeaning(0x02), "无效的寄存器地址");
  EXPECT_EQ(pipeline::ExceptionMeaning(0x03), "无效的数值");
  EXPECT_EQ(pipeline::ExceptionMeaning(0x04), "模块故障");
  EXPECT_EQ(pipeline::ExceptionMeaning(0x0A), "网关无法连通串口线路");
  EXPECT_EQ(pipeline::ExceptionMeaning(0x0B), "网关目标设备无应答");
  // Codes without a text fall back to two uppercase hex digits. 0C is the first code after the
  // named gateway ones, 00 shows the zero padding and FF is the largest byte.
  EXPECT_EQ(pipeline::ExceptionMeaning(0x0C), "异常码 0C");
  EXPECT_EQ(pipeline::ExceptionMeaning(0x00), "异常码 00");
  EXPECT_EQ(pipeline::ExceptionMeaning(0xFF), "异常码 FF");
}

}  // namespace
