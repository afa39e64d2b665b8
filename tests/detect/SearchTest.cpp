// The tries of a detection on one port, as both the window's detector and tw17ctl detect take
// them: each case ends every try in the given way and lists the rates tried.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/RtuFrames.h"
#include "detect/Search.h"

namespace {

using detect::TryEnd;

struct Case {
  const char* what;
  bool fixedLine;
  std::int32_t fixedRate;
  // How the try at a rate ends (NoAnswer for rates not named).
  std::vector<std::pair<std::int32_t, TryEnd>> ends;
  std::vector<std::int32_t> tried;
};

const std::vector<std::int32_t> kAll = {300,   600,   1200,  2400,  4800, 9600,
                                        19200, 38400, 56000, 57600, 115200};

TEST(PortSearch, TriesTheRatesInOrderAndSkipsWhatAFailureSays) {
  const Case cases[] = {
      {"nothing answers", false, 0, {}, kAll},
      {"a rate the line cannot be set to", false, 0, {{56000, TryEnd::RateUnusable}}, kAll},
      {"an answer, and the search goes on", false, 0, {{9600, TryEnd::Answered}}, kAll},
      {"the port does not open", false, 0, {{300, TryEnd::PortUnusable}}, {300}},
      {"the port is lost mid-way", false, 0, {{4800, TryEnd::PortUnusable}},
       {300, 600, 1200, 2400, 4800}},
      {"a fixed line: one try at its rate", true, 19200, {}, {19200}},
      {"a fixed line that does not open", true, 9600, {{9600, TryEnd::PortUnusable}}, {9600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    detect::PortSearch search(c.fixedLine, c.fixedRate);
    EXPECT_EQ(search.Index(), -1);
    EXPECT_EQ(search.Rate(), 0);
    std::vector<std::int32_t> tried;
    while (const auto rate = search.Next()) {
      ASSERT_LT(tried.size(), 20u) << "the search does not end";
      EXPECT_EQ(search.Rate(), *rate);
      tried.push_back(*rate);
      TryEnd end = TryEnd::NoAnswer;
      for (const auto& [at, how] : c.ends) {
        if (at == *rate) end = how;
      }
      search.Ended(end);
    }
    EXPECT_EQ(tried, c.tried);
    EXPECT_FALSE(search.Next().has_value()) << "a port once done stays done";
    EXPECT_EQ(search.Index(), static_cast<int>(kAll.size()) - 1);
  }
}

TEST(PortSearch, TheRatesAndTheProbeAreTheDetectionsOwn) {
  EXPECT_EQ(detect::DetectionRates(), kAll);
  // A read of five registers from register 0 at the broadcast station, answered by 15 bytes.
  EXPECT_EQ(detect::ProbeFrame(), codec::ReadRequest(0, 0x0000, 5));
  EXPECT_EQ(codec::ExpectedReplyLength(detect::ProbeFrame()), 15u);
}

}  // namespace
