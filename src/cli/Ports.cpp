/*
 * Puts port faults into words and turns what the user typed into a port. ResolvePort asks the
 * library for a number first, then looks that number up in the listing for the device path and
 * description. When there is no number, it decides between a bad network address, a port that is
 * absent and text that names nothing, since the message and exit status depend on it. Ports and
 * ResolvePort build their entries through InfoOf.
 */
#include "cli/Ports.h"

#include "cli/Environment.h"
#include "serial/net/NetAddress.h"

namespace cli {

std::string ExplainOpenFailure(const serial::OpenFailure& failure) {
  using serial::OpenCause;
  switch (failure.cause) {
    case OpenCause::Missing:
      return "the port is not there (" +
             (failure.detail.empty() ? std::string("absent, unplugged, or no such device")
                                     : failure.detail) +
             ")";
    case OpenCause::Busy:
      return "another program holds it" +
             (failure.holder.empty() ? std::string() : " (" + failure.holder + ")");
    case OpenCause::PermissionDenied: {
      // Without a group from the system the advice falls back to dialout, so the command shown is
      // complete either way.
      const std::string group = failure.group.empty() ? "dialout" : failure.group;
      return "permission denied: " + (failure.path.empty() ? "the device" : failure.path) +
             " belongs to the group " + group + "; add yourself to it with `sudo usermod -aG " +
             group + " $USER`, then log out and in again";
    }
    case OpenCause::NotSerial:
      return (failure.path.empty() ? std::string("it") : failure.path) + " is not a serial device";
    case OpenCause::BadAddress:
    case OpenCause::UnknownHost:
    case OpenCause::Refused:
    case OpenCause::NoConnection:
      return failure.detail.empty() ? "the network link did not connect" : failure.detail;
    // These have no wording of their own: the detail is used if there is one, else a general
    // sentence with the error number when it is not 0.
    case OpenCause::None:
    case OpenCause::Failed:
      break;
  }
  if (!failure.detail.empty()) return failure.detail;
  return "the system refused it" +
         (failure.systemError != 0 ? " (error " + std::to_string(failure.systemError) + ")"
                                   : std::string());
}

std::string ExplainMapProblem(const serial::MapProblem& problem) {
  using serial::EntryFault;
  const char* why = "";
  switch (problem.fault) {
    case EntryFault::NotAnEntry: why = "not N=PATH or PATH"; break;
    case EntryFault::BadNumber: why = "the number must be a whole number from 1 to 100"; break;
    case EntryFault::BadPath: {
      // A network address says itself what is wrong with it.
      const auto equals = problem.entry.find('=');
      const std::string path = equals == std::string::npos ? problem.entry : problem.entry.substr(equals + 1);
      std::string fault;
      if (serial::net::LooksLikeNetAddress(path) && !serial::net::ParseNetAddress(path, fault)) {
        return "TW17_SERIAL_PORTS: entry \"" + problem.entry + "\": " + fault;
      }
      why = "the path must be absolute (or a tcp:// address)";
      break;
    }
    case EntryFault::PastLastNumber: why = "it would be numbered past 100"; break;
    case EntryFault::RepeatedNumber: why = "an earlier entry has that number"; break;
    case EntryFault::RepeatedPath: why = "an earlier entry has that path"; break;
  }
  return "TW17_SERIAL_PORTS: entry \"" + problem.entry + "\": " + why;
}

namespace {

PortInfo InfoOf(const serial::PortListing& port) {
  return {port.number, "COM" + std::to_string(port.number), port.path, port.description};
}

}  // namespace

std::vector<PortInfo> Environment::Ports() {
  std::vector<PortInfo> ports;
  for (const serial::PortListing& port : Library().ListPorts()) ports.push_back(InfoOf(port));
  return ports;
}

std::optional<PortInfo> Environment::ResolvePort(const std::string& text, std::string& why,
                                                 int* status) {
  const std::optional<int> number = Library().ResolvePort(text);
  std::string addressFault;
  // The address check runs only when the library gave no number, and its own fault text replaces
  // the general message.
  if (!number && serial::net::LooksLikeNetAddress(text) && !serial::net::ParseNetAddress(text, addressFault)) {
    why = addressFault;
    if (status != nullptr) *status = kExitPort;
    return std::nullopt;
  }
  if (!number) {
    // A well-formed name such as "COM7" with no port behind it is a port error; text that does not
    // parse as a name is a usage error.
    const bool aName = serial::ParsePortName(text).has_value();
    why = aName ? "there is no port " + text + " (tw17ctl ports lists them)"
                : "\"" + text + "\" names no port; give COMn, a device path or a network "
                  "address (tcp://, modbus-tcp://, rfc2217://; tw17ctl ports lists them)";
    if (status != nullptr) *status = aName ? kExitPort : kExitUsage;
    return std::nullopt;
  }
  // A port named by its path or address is shown by that name, not by a number the user
  // never gave it.
  const bool byNumber = serial::ParsePortName(text).has_value();
  // The number alone lacks the device and description, so the matching listing entry supplies
  // them.
  for (const serial::PortListing& port : Library().ListPorts()) {
    if (port.number != *number) continue;
    PortInfo info = InfoOf(port);
    if (!byNumber) info.name = text;
    return info;
  }
  // Not present now (a path that does not exist yet): the open tells why.
  return PortInfo{*number, byNumber ? "COM" + std::to_string(*number) : text,
                  byNumber ? std::string() : text, {}};
}

}  // namespace cli
