// A fake environment for tw17ctl's commands in virtual time: the simulated serial library,
// the virtual clock (Pause advances it), files in memory ("/readonly/..." cannot be written),
// captured output, and a Ctrl-C at a chosen virtual moment. No test framework in here, so that
// benchmarks can use it too.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Environment.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace clitest {

class FakeEnvironment : public cli::Environment {
 public:
  explicit FakeEnvironment(testsupport::VirtualTime& time, testsupport::SimSerialLibrary& library)
      : time_(time), library_(library) {}

  serial::SerialLibrary& Library() override { return library_; }
  platform::TickClock& Clock() override { return time_; }
  bool Pause(std::uint32_t ms) override;
  bool Interrupted() const override {
    return interruptAtMs && time_.Now() >= *interruptAtMs;
  }
  std::string Timestamp() const override;
  std::string UtcTimestamp() const override;
  bool ReadFile(const std::string& path, std::string& text, std::string& why) override;
  bool WriteFile(const std::string& path, const std::string& text, std::string& why) override;
  bool AppendFile(const std::string& path, const std::string& text, std::string& why) override;
  bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& text,
                     std::string& why) override {
    if (!ReadFile(path, text, why)) return false;
    if (text.size() > maxBytes) text.resize(maxBytes);
    return true;
  }
  bool FileExists(const std::string& path) override {
    return files.count(path) != 0 || folders.count(path) != 0;
  }
  // "/readonly/..." takes no file, a path in folders is a folder, "/missing/..." has no folder.
  bool CanWriteFile(const std::string& path, std::string& why) override;
  std::ostream& Out() override { return out; }
  std::ostream& Err() override { return err; }
  // The next line of input; the prompt is kept in prompts when interactive.
  std::optional<std::string> ReadLine(const std::string& prompt) override;
  bool Interactive() const override { return interactive; }
  bool ForgetCtrlC() override;

  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::optional<std::uint64_t> interruptAtMs;  // Ctrl-C at this virtual moment
  bool interruptEnds = false;                  // ... or rather a SIGTERM: the run is to end
  std::vector<std::string> input;              // the shell's lines, taken from the front
  bool interactive = false;                    // typed at a terminal
  std::vector<std::string> prompts;            // the prompts shown
  std::ostringstream out;
  std::ostringstream err;

 private:
  testsupport::VirtualTime& time_;
  testsupport::SimSerialLibrary& library_;
};

}  // namespace clitest
