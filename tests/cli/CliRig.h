// tw17ctl's commands in virtual time: a fake environment (the simulated serial library, the
// virtual clock, files in memory, output captured) with simulated TW17 modules on its ports.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Environment.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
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
  std::vector<cli::PortInfo> Ports() override;
  std::optional<cli::PortInfo> ResolvePort(const std::string& text, std::string& why) override;
  bool ReadFile(const std::string& path, std::string& text, std::string& why) override;
  bool WriteFile(const std::string& path, const std::string& text, std::string& why) override;
  bool AppendFile(const std::string& path, const std::string& text, std::string& why) override;
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  std::ostream& Out() override { return out; }
  std::ostream& Err() override { return err; }

  std::map<std::string, std::string> files;
  std::vector<int> ports;                  // port numbers present
  std::optional<std::uint64_t> interruptAtMs;  // Ctrl-C at this virtual moment
  std::ostringstream out;
  std::ostringstream err;

 private:
  testsupport::VirtualTime& time_;
  testsupport::SimSerialLibrary& library_;
};

// One simulated module on a port.
struct SimModule {
  SimModule(testsupport::VirtualTime& time, testsupport::SimSerialLibrary& library, int port,
            const sim::ModuleConfig& config)
      : model(config, time.Ticks()), peer(time, library, port, model) {}
  sim::Tw17Model model;
  testsupport::SimModulePeer peer;
};

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  // Plugs port in with a module of config on it.
  SimModule& AddModule(int port, sim::ModuleConfig config = {});
  // Replaces the module on port (the technician swaps it).
  SimModule& SwapModule(int port, sim::ModuleConfig config);
  RunResult Run(std::vector<std::string> args);
  // Frames the tool wrote on port, as hex text.
  std::vector<std::string> Sent(int port = 1) const;

  testsupport::VirtualTime time{0xFFFF0000u};
  testsupport::SimSerialLibrary library{time};
  FakeEnvironment env{time, library};
  std::map<int, std::unique_ptr<SimModule>> modules;
};

}  // namespace clitest
