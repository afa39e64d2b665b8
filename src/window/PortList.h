// The port panel's list of ports: its entries and tips, which entry the stored choice selects,
// and the monitor's words for a port that does not open and for a bad port variable entry.
//
// Identity. Beside "ComPort" (the list index chosen at the last open) the store keeps
// "ComPortName", the chosen port's stable name (serial::PortListing::stableName: the COM name on
// Windows, the /dev/serial/by-id name of an adapter on Linux, else its path). At load the entry
// with that name is selected, wherever the list now puts it; when no entry has it (the adapter
// is not plugged in) nothing is selected and the monitor says so, because another device at
// the old index may be another line of modules. Only a store without a name (written before
// names were kept) falls back to the index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "serial/SerialLibrary.h"
#include "window/MainView.h"

namespace window {

inline constexpr std::string_view kKeyComPortName = "ComPortName";
inline constexpr std::string_view kStoredPortAbsentText = "上次使用的串口未连接: ";  // + name
inline constexpr std::string_view kChoosePortText = ", 请选择串口";
inline constexpr std::string_view kPortMissingText = "串口不存在或已拔出";
inline constexpr std::string_view kPortDeniedText = "没有权限打开 ";  // + path
inline constexpr std::string_view kNotSerialText = " 不是串口设备";    // after the path
inline constexpr std::string_view kPortFailedText = "系统拒绝打开";
// A network port that did not connect: the address, then why.
inline constexpr std::string_view kBadAddressText = ": 网络地址格式错误";
inline constexpr std::string_view kUnknownHostText = ": 未知主机";
inline constexpr std::string_view kConnectionRefusedText = ": 连接被拒绝 (该端口无服务)";
inline constexpr std::string_view kNoConnectionText = ": 无法连接";

// "COMn" entries with the listing's descriptions as tips, in the listing's order.
std::vector<ListEntry> PortEntries(const std::vector<serial::PortListing>& ports);

struct PortChoice {
  int index = -1;    // the entry to select, -1 for none
  std::string note;  // a monitor line to append, "" for none
};
// The entry a stored choice selects (rules above). storedIndex is the stored "ComPort" text.
PortChoice RestorePortChoice(const std::vector<serial::PortListing>& ports,
                             std::string_view storedName, std::string_view storedIndex);

// The entry whose stable name is name; -1 when none (or name is "").
int FindPort(const std::vector<serial::PortListing>& ports, std::string_view name);

// Why a port did not open, after "COMn 打开失败: ": absent, held (by whom, when known), not
// permitted (with the device's group and the command that adds the user to it), no serial
// device.
std::string OpenFailureText(const serial::OpenFailure& failure);

// One line for an entry of TW17_SERIAL_PORTS that gives no port.
std::string MapProblemText(const serial::MapProblem& problem);

}  // namespace window
