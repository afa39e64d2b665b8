/*
 * Plugs simulated modules into ports, runs commands against them and collects output and sent
 * frames. Output is cleared before each run, while files, modules and time carry over to the next.
 */
#include "CliRig.h"

#include <algorithm>
#include <cstdio>

#include "codec/FrameCodec.h"

namespace clitest {

SimModule& CliTest::AddModule(int port, sim::ModuleConfig config) {
  library.AddPort(port);
  modules[port] = std::make_unique<SimModule>(time, library, port, config);
  return *modules[port];
}

SimModule& CliTest::SwapModule(int port, sim::ModuleConfig config) {
  // Assignment alone would build the new module before destroying the old one, putting both on the
  // port.
  modules[port].reset();
  modules[port] = std::make_unique<SimModule>(time, library, port, config);
  return *modules[port];
}

RunResult CliTest::Run(std::vector<std::string> args) {
  env.out.str("");
  env.err.str("");
  const int status = cli::Run(args, env);
  return {status, env.out.str(), env.err.str()};
}

std::vector<std::string> CliTest::Sent(int port) const {
  std::vector<std::string> frames;
  for (const auto& write : library.Writes(port)) frames.push_back(codec::GetHEXString(write.bytes));
  return frames;
}

}  // namespace clitest
