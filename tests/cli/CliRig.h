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
#include "FakeEnvironment.h"
#include "cli/Environment.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace clitest {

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
