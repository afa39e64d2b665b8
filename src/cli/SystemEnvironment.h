// The real world for tw17ctl: the system's serial library (POSIX terminals by the port map,
// or Windows COM ports), the steady clock, sleeping, local time, files and Ctrl-C.
#pragma once

#include <memory>

#include "cli/Environment.h"

namespace cli {

std::unique_ptr<Environment> MakeSystemEnvironment();

}  // namespace cli
