// tw17ctl's JSON output, through nlohmann-json: numbers as numbers, text as UTF-8, keys in the
// order they are set; one document per line.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/RtuClient.h"

namespace cli {

using JsonValue = nlohmann::ordered_json;

// {"code": code, "message": message}: what every failure carries in JSON.
JsonValue ErrorObject(std::string_view code, std::string_view message);
// The code of a failed transaction: "exception", "mismatch", "no_answer", "port_lost",
// "port_error".
std::string_view ErrorCode(const client::Result& result);
// value as one line of JSON, ending in a line end.
std::string JsonLine(const JsonValue& value);

}  // namespace cli
