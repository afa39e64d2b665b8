// tw17ctl's words for the ports: why a port did not open and what a bad TW17_SERIAL_PORTS
// entry is, in the terms of the serial library's listing (serial/SerialLibrary.h).
#pragma once

#include <string>

#include "serial/SerialLibrary.h"

namespace cli {

// "another program holds it (minicom (pid 1234))", "permission denied: ... sudo usermod ...".
std::string ExplainOpenFailure(const serial::OpenFailure& failure);

// "TW17_SERIAL_PORTS: entry \"x=/dev/a\": the number must be a whole number from 1 to 100".
std::string ExplainMapProblem(const serial::MapProblem& problem);

}  // namespace cli
