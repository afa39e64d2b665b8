/*
 * Simulates time, input lines and files in memory, so that commands run without real delays or
 * disk access. Pause moves the shared virtual clock, and both timestamps are computed from that
 * clock. The interrupt moment links the rest: Pause stops at it, ReadLine gives nothing once it is
 * reached, and ForgetCtrlC clears it unless the run is to end.
 */
#include "FakeEnvironment.h"

#include <cstdio>

namespace clitest {

bool FakeEnvironment::Pause(std::uint32_t ms) {
  const std::uint64_t until = time_.Now() + ms;
  // With the clock at 8500, a pause of 1000 and an interrupt at 9000, time stops at 9000 and the
  // result is false. An interrupt exactly at the pause's end still gives true; Interrupted()
  // reports it afterwards. One already past costs no time.
  if (interruptAtMs && *interruptAtMs < until) {
    if (*interruptAtMs > time_.Now()) time_.AdvanceBy(*interruptAtMs - time_.Now());
    return false;
  }
  time_.AdvanceBy(ms);
  return true;
}

std::optional<std::string> FakeEnvironment::ReadLine(const std::string& prompt) {
  if (Interrupted() || input.empty()) return std::nullopt;
  if (interactive) prompts.push_back(prompt);
  std::string line = input.front();
  input.erase(input.begin());
  return line;
}

bool FakeEnvironment::ForgetCtrlC() {
  if (interruptEnds) return false;
  interruptAtMs.reset();
  return true;
}

std::string FakeEnvironment::Timestamp() const {
  const std::uint64_t ms = time_.Now();
  char text[40];
  std::snprintf(text, sizeof text, "2026-12-31 %02llu:%02llu:%02llu.%03llu",
                static_cast<unsigned long long>(ms / 3'600'000 % 24),
                static_cast<unsigned long long>(ms / 60'000 % 60),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

// The fake's local time is UTC+8, as on a line in China.
std::string FakeEnvironment::UtcTimestamp() const {
  // Adding 16 hours counts from midnight of the 30th: virtual 0 becomes 16:00 on the 30th, and 8
  // hours later the day index turns to 1, the 31st at 00:00. The index wraps after two days.
  const std::uint64_t ms = time_.Now() + 16 * 3'600'000ULL;  // 08:00 local is 00:00 UTC
  char text[40];
  std::snprintf(text, sizeof text, "2026-12-%02lluT%02llu:%02llu:%02llu.%03lluZ",
                static_cast<unsigned long long>(30 + ms / 86'400'000 % 2),
                static_cast<unsigned long long>(ms / 3'600'000 % 24),
                static_cast<unsigned long long>(ms / 60'000 % 60),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

bool FakeEnvironment::ReadFile(const std::string& path, std::string& text, std::string& why) {
  const auto it = files.find(path);
  if (it == files.end()) {
    why = "No such file or directory";
    return false;
  }
  text = it->second;
  return true;
}

bool FakeEnvironment::WriteFile(const std::string& path, const std::string& text,
                                std::string& why) {
  if (!CanWriteFile(path, why)) return false;
  if (path.starts_with("/readonly/")) {
    why = "Permission denied";
    return false;
  }
  files[path] = text;
  return true;
}

bool FakeEnvironment::CanWriteFile(const std::string& path, std::string& why) {
  // The folder test comes first, so a path listed in folders is reported as a directory whatever
  // its prefix.
  if (folders.count(path) != 0) {
    why = "Is a directory";
  } else if (path.starts_with("/missing/")) {
    why = "its folder does not exist";
  } else if (path.starts_with("/readonly/")) {
    why = "Permission denied";
  } else {
    return true;
  }
  return false;
}

bool FakeEnvironment::AppendFile(const std::string& path, const std::string& text,
                                 std::string& why) {
  if (path.starts_with("/readonly/")) {
    why = "Permission denied";
    return false;
  }
  // A file not there yet starts out empty, so appending also creates it.
  files[path] += text;
  return true;
}

}  // namespace clitest
