/*
 * Turns port listings and serial failures into what the port panel and monitor show. A position in
 * the ports vector is also the list index, since PortEntries keeps the order and FindPort returns
 * that position; both must therefore work on the same listing. The functions keep no state and
 * return their text to the caller.
 */
#include "window/PortList.h"

#include "codec/FrameCodec.h"
#include "window/frmMain.h"

namespace window {

std::vector<ListEntry> PortEntries(const std::vector<serial::PortListing>& ports) {
  std::vector<ListEntry> entries;
  for (const serial::PortListing& port : ports) {
    entries.push_back({"COM" + std::to_string(port.number), port.description});
  }
  return entries;
}

// An empty name is refused first, otherwise it would match a listing whose stableName is empty.
// With duplicates the first entry wins.
int FindPort(const std::vector<serial::PortListing>& ports, std::string_view name) {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].stableName == name) return static_cast<int>(i);
  }
  return -1;
}

PortChoice RestorePortChoice(const std::vector<serial::PortListing>& ports,
                             std::string_view storedName, std::string_view storedIndex) {
  PortChoice choice;
  if (!storedName.empty()) {
    choice.index = FindPort(ports, storedName);
    if (choice.index < 0) {
      choice.note = std::string(kStoredPortAbsentText) + std::string(storedName) +
                    std::string(kChoosePortText);
    }
    // Returns even when the name was not found, so a stored name never falls through to the index,
    // which could select a different device.
    return choice;
  }
  const auto stored = codec::ParseWholeNumber(storedIndex);
  const auto count = static_cast<long long>(ports.size());
  // With two ports, "1" selects the second, while "2", "-1" or text that doesn't parse leaves the
  // index at -1, without a note.
  if (stored && *stored >= 0 && *stored < count) choice.index = static_cast<int>(*stored);
  return choice;
}

// Each case adds its optional detail only when that field is filled, so no empty brackets appear.
std::string OpenFailureText(const serial::OpenFailure& failure) {
  using serial::OpenCause;
  switch (failure.cause) {
    case OpenCause::Missing:
      return std::string(kPortMissingText) +
             (failure.detail.empty() ? std::string() : " (" + failure.detail + ")");
    case OpenCause::Busy:
      return std::string(kPortRefusedText) +
             (failure.holder.empty() ? std::string() : " (" + failure.holder + ")");
    case OpenCause::PermissionDenied: {
      // The same group name goes into both the explanation and the command, so the two can't
      // disagree. The -a keeps the user's other groups, and the new login is needed because a
      // running session keeps its old ones.
      const std::string group = failure.group.empty() ? "dialout" : failure.group;
      return std::string(kPortDeniedText) + failure.path + " (属组 " + group +
             "): 请执行 sudo usermod -aG " + group + " $USER, 然后重新登录";
    }
    case OpenCause::NotSerial:
      return (failure.path.empty() ? std::string("该端口") : failure.path) +
             std::string(kNotSerialText);
    case OpenCause::BadAddress:
      // substr(2) drops the leading colon and space, two single-byte characters, because no
      // address precedes the text here.
      return failure.detail.empty() ? std::string(kBadAddressText.substr(2)) : failure.detail;
    case OpenCause::UnknownHost:
      return failure.path + std::string(kUnknownHostText);
    case OpenCause::Refused:
      return failure.path + std::string(kConnectionRefusedText);
    case OpenCause::NoConnection:
      return failure.path + std::string(kNoConnectionText);
    case OpenCause::None:
    case OpenCause::Failed:
      break;
  }
  // A detail text takes precedence over the system error number, and zero counts as no number.
  if (!failure.detail.empty()) return std::string(kPortFailedText) + " (" + failure.detail + ")";
  return std::string(kPortFailedText) +
         (failure.systemError != 0 ? " (错误 " + std::to_string(failure.systemError) + ")" : "");
}

std::string MapProblemText(const serial::MapProblem& problem) {
  using serial::EntryFault;
  // Stays an empty string, not null, if no case matches, so the concatenation below remains valid.
  const char* why = "";
  switch (problem.fault) {
    case EntryFault::NotAnEntry: why = "应为 N=路径 或 路径"; break;
    case EntryFault::BadNumber: why = "编号应为 1 到 100 的整数"; break;
    case EntryFault::BadPath: why = "路径应为绝对路径或 tcp://主机:端口"; break;
    case EntryFault::PastLastNumber: why = "编号超过 100"; break;
    case EntryFault::RepeatedNumber: why = "编号重复"; break;
    case EntryFault::RepeatedPath: why = "路径重复"; break;
  }
  return "TW17_SERIAL_PORTS 条目 \"" + problem.entry + "\" 无效, 已忽略: " + why;
}

}  // namespace window
