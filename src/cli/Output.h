// Small helpers for the commands' human and JSON output.
#pragma once

#include <string>
#include <string_view>

#include "cli/Session.h"

namespace cli {

// "temperature               实时温度" padded to line up the values that follow.
std::string NameAndLabel(const device::Register& r);
// The JSON object of one reading: name, label, address, and value or error.
std::string ReadingJson(const Reading& reading);

}  // namespace cli
