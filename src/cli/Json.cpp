/*
 * Turns results and values into the JSON that commands print; text that is not valid UTF-8 does
 * not stop a line from being written.
 */
#include "cli/Json.h"

namespace cli {

JsonValue ErrorObject(std::string_view code, std::string_view message) {
  return JsonValue{{"code", code}, {"message", message}};
}

std::string_view ErrorCode(const client::Result& result) {
  switch (result.outcome) {
    case client::Outcome::Ok: return "ok";
    case client::Outcome::Exception: return "exception";
    case client::Outcome::Mismatch: return "mismatch";
    case client::Outcome::NoAnswer: return "no_answer";
    case client::Outcome::Ambiguous: return "ambiguous";
    case client::Outcome::PortLost: return "port_lost";
    case client::Outcome::PortError: return "port_error";
  }
  return "error";
}

std::string JsonLine(const JsonValue& value) {
  // Indent -1 keeps the document on one line; the replace handler writes U+FFFD for a bad byte
  // where the default one throws.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace cli
