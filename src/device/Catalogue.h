// The register catalogue: one row for each of the TW17's 24 holding registers, with its script
// name, the window's label, what it means, how its 16 bits are read and written, its list
// entries and the limit the window states for it; and one row for each fixed command. The
// window's command tables (pipeline/CommandTables.h), the command-line tool, the register reference
// in docs/registers.md and the simulator agreement test all take the registers from here.
//
// Data only, checked at compile time in Catalogue.cpp. No toolkit, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "device/Decoding.h"
#include "device/RegisterMap.h"

namespace device {

// ReplyKind values with a meaning of their own; read buttons use others (pipeline/CommandTables.h).
inline constexpr int kIntakeOffKind = -1;     // a detection runs: the window takes no reply
inline constexpr int kLogOnlyKind = 0;        // set buttons and fixed commands: only logged
inline constexpr int kResetConfirmKind = 4;   // the reset, whose echo is confirmed

// List entries of the list registers, as the window's lists show them; a register holds the
// zero-based index of its entry (the sensor type holds a code, see kSensorTypeCodes).
inline constexpr std::string_view kBaudEntries[] = {"300",   "600",   "1200",  "2400",
                                                    "4800",  "9600",  "19200", "38400",
                                                    "43000", "56000", "57600", "115200"};
inline constexpr std::string_view kStopBitsEntries[] = {"1.0", "1.5", "2.0"};
inline constexpr std::string_view kParityEntries[] = {"NONE", "ODD", "EVEN"};
inline constexpr std::string_view kProtocolEntries[] = {"协议1", "协议2"};
inline constexpr std::string_view kSensorEntries[] = {"PT100", "PT1000", "K", "J", "R", "S",
                                                      "T",     "E",      "B", "N", "RES"};
inline constexpr std::string_view kDePinEntries[] = {"RS485_DE低电平", "RS485_DE高电平",
                                                     "温控PWM（0-20）", "温控PWM（4-20）",
                                                     "PWM远程控制"};
// ASCII names a script may use for the entries that are not ASCII themselves.
inline constexpr std::string_view kProtocolScriptNames[] = {"protocol1", "protocol2"};
inline constexpr std::string_view kDePinScriptNames[] = {"de_low", "de_high", "pwm_0_20",
                                                         "pwm_4_20", "pwm_remote"};

// Entries of the baud list that the PC side cannot run, and where the guard of "bt" moves them.
inline constexpr std::string_view kUnsupportedBaudEntry = "43000";
inline constexpr std::string_view kFallbackBaudEntry = "9600";
// The stop-bit entry the PC side cannot run ("PC端不支持1.5").
inline constexpr std::string_view kUnsupportedStopEntry = "1.5";

// What a read button puts into its target before it sends.
enum class Clear {
  Nothing,
  EmptyText,    // ""
  SpaceText,    // " "
  NoSelection,  // list index -1
};

enum class ValueSource { Fixed, FieldText, ListSelection };

enum class WriteEncoding {
  Fixed,           // the row's fixed value
  ListIndex,       // 00, selected index
  SensorTypeCode,  // 00, ListIndex_to_type of the selected index
  SplitListIndex,  // split number of the selected index
  SplitNumber,     // split number of the field's number, 0..65535
  Tenths,          // field's number x 10, 16-bit two's complement
  SignedInteger,   // field's number, 16-bit two's complement
};

// The read side of a register as the window has it. An empty button: the register is not read.
struct ReadSide {
  std::string_view button = {};
  int kind = 0;  // ReplyKind the button sets
  Clear clear = Clear::Nothing;
  Decoding decoding = Decoding::Unsigned16;
  std::string_view target = {};  // field, list or indicator the reply is shown in
};

// The write side of a register as its set button has it. An empty button: no set button.
struct WriteSide {
  std::string_view button = {};
  ValueSource source = ValueSource::FieldText;
  std::string_view control = {};  // field or list the value comes from
  WriteEncoding encoding = WriteEncoding::SplitNumber;
  bool selectionRequired = false;
};

// The limit the window states for a value (caption or tip); the window itself checks none.
struct StatedLimit {
  std::string_view text = {};  // as stated, "" for none
  bool range = false;          // min..max holds
  std::int32_t min = 0;        // in register units (tenths for a tenths value)
  std::int32_t max = 0;
  bool oneDecimal = false;     // at most one decimal place may be given
};

struct Register {
  std::string_view name;     // script name: lower-case ASCII, digits and '_'
  std::string_view label;    // the window's caption for it
  std::uint16_t address;
  std::string_view meaning;  // in English, for the reference
  bool shown = true;         // false: the window keeps its frame hidden
  ReadSide read = {};
  WriteSide write = {};
  std::span<const std::string_view> entries = {};      // list entries, empty for no list
  std::span<const std::string_view> scriptNames = {};  // ASCII names of the entries, if needed
  StatedLimit limit = {};

  // Read by a button of its own: the window shows it, tw17ctl reads it.
  constexpr bool Readable() const { return !read.button.empty(); }
  // Written from a value by a set button of its own. A register without one may still be
  // written, by the fixed commands at its address.
  constexpr bool HasSetButton() const { return !write.button.empty(); }
  constexpr bool IsList() const { return !entries.empty(); }
};

// A command that writes a value of its own to a register.
struct FixedCommand {
  std::string_view name;    // script name: lower-case ASCII, digits and '-'
  std::string_view label;   // the button's caption
  std::string_view button;
  std::uint16_t address;
  std::uint16_t value;
  int kind;                 // ReplyKind the button sets
  // The name a script gives this value of the register ("on", "off"); "" for a command that
  // is no setting (a restart, a reset).
  std::string_view valueName = {};
};

namespace catalogue_rows {
constexpr StatedLimit kCorrectionLimit{.text = "-12.8 to 12.7", .range = true, .min = -128,
                                       .max = 127};
constexpr StatedLimit kByteLimit{.text = "1 to 255", .range = true, .min = 1, .max = 255};
constexpr StatedLimit kOneDecimal{.text = "one decimal place", .oneDecimal = true};
// Not stated by the window: the addresses a Modbus slave can answer at.
constexpr StatedLimit kStationLimit{.text = "1 to 247 (Modbus slave addresses)", .range = true,
                                    .min = 1, .max = 247};
}  // namespace catalogue_rows

// In address order.
inline constexpr Register kRegisters[] = {
    {.name = "temperature", .label = "实时温度", .address = registers::kTemperature,
     .meaning = "real-time temperature of the sensor",
     .read = {"Command8", 2, Clear::EmptyText, Decoding::SignedTenthsErrorMarker, "TC"}},
    {.name = "station", .label = "站地址设置", .address = registers::kStationAddress,
     .meaning = "station address of the module; takes effect at the next start",
     .read = {"Command20", 9, Clear::SpaceText, Decoding::Unsigned16, "fhGPRSaddr"},
     .write = {"Command21", ValueSource::FieldText, "fhGPRSaddr", WriteEncoding::SplitNumber},
     .limit = catalogue_rows::kStationLimit},
    {.name = "baud", .label = "波特率", .address = registers::kBaudRate,
     .meaning = "line rate of the module; takes effect at the next start",
     .read = {"Command7", 10, Clear::NoSelection, Decoding::LowByteListIndex, "bt"},
     .write = {"Command6", ValueSource::ListSelection, "bt", WriteEncoding::ListIndex, true},
     .entries = kBaudEntries},
    {.name = "sensor_correction", .label = "传感器温度校准(-12.8-12.7)",
     .address = registers::kSensorCorrection,
     .meaning = "correction added to the sensor temperature",
     .read = {"Command10", 31, Clear::EmptyText, Decoding::SignedTenths, "tadjust"},
     .write = {"Command9", ValueSource::FieldText, "tadjust", WriteEncoding::Tenths},
     .limit = catalogue_rows::kCorrectionLimit},
    {.name = "module_temperature", .label = "模块温度", .address = registers::kModuleTemperature,
     .meaning = "temperature of the module (the cold junction)",
     .read = {"Command11", 3, Clear::EmptyText, Decoding::SignedTenthsErrorMarker, "Module_T"}},
    {.name = "cold_junction_correction", .label = "冷端温度校准(-12.8-12.7)",
     .address = registers::kColdJunctionCorrection,
     .meaning = "correction added to the cold-junction temperature",
     .read = {"Command42", 18, Clear::Nothing, Decoding::SignedTenths, "ntcjust"},
     .write = {"Command43", ValueSource::FieldText, "ntcjust", WriteEncoding::Tenths},
     .limit = catalogue_rows::kCorrectionLimit},
    {.name = "sensor_type", .label = "传感器类型设置", .address = registers::kSensorType,
     .meaning = "type of the connected sensor, as a sensor code",
     .read = {"Command35", 36, Clear::NoSelection, Decoding::SensorType, "sensor_type"},
     .write = {"Command34", ValueSource::ListSelection, "sensor_type",
               WriteEncoding::SensorTypeCode, true},
     .entries = kSensorEntries},
    {.name = "stop_bits", .label = "停止位", .address = registers::kStopBits,
     .meaning = "stop bits of the module's line; takes effect at the next start",
     .read = {"Command65", 50, Clear::NoSelection, Decoding::LowByteListIndex, "usart_stop"},
     .write = {"Command64", ValueSource::ListSelection, "usart_stop", WriteEncoding::ListIndex,
               true},
     .entries = kStopBitsEntries},
    {.name = "parity", .label = "校验", .address = registers::kParity,
     .meaning = "parity of the module's line; takes effect at the next start",
     .read = {"Command55", 51, Clear::NoSelection, Decoding::LowByteListIndex, "usart_PS"},
     .write = {"Command60", ValueSource::ListSelection, "usart_PS", WriteEncoding::ListIndex, true},
     .entries = kParityEntries},
    {.name = "autosend", .label = "自动发送功能", .address = registers::kAutoSend,
     .meaning = "automatic sending on (1) or off (0); written by the fixed commands",
     .read = {"Command2", 5, Clear::Nothing, Decoding::AutoSendColour, "autosenden"}},
    {.name = "autosend_interval", .label = "自动发送时间间隔（0.1S）",
     .address = registers::kAutoSendInterval,
     .meaning = "interval of automatic sending, in tenths of a second",
     .read = {"Command26", 7, Clear::EmptyText, Decoding::LowByteText, "SNEDTIME"},
     .write = {"Command27", ValueSource::FieldText, "SNEDTIME", WriteEncoding::SplitNumber},
     .limit = catalogue_rows::kByteLimit},
    {.name = "autosend_protocol", .label = "自动发送协议", .address = registers::kAutoSendProtocol,
     .meaning = "frame format of automatic sending",
     .read = {"Command24", 6, Clear::Nothing, Decoding::LowByteListIndex, "protocol"},
     // No selection would write 00 FF, which the module would take as protocol 255.
     .write = {"Command3", ValueSource::ListSelection, "protocol", WriteEncoding::SplitListIndex,
               true},
     .entries = kProtocolEntries, .scriptNames = kProtocolScriptNames},
    {.name = "hardware_id", .label = "ID", .address = registers::kHardwareId,
     .meaning = "the module's hardware random number, its identification",
     .read = {"Command36", 8, Clear::SpaceText, Decoding::Unsigned16, "random_ID"}},
    {.name = "restart", .label = "重启模块", .address = registers::kRestart,
     .meaning = "restart of the module: write the restart guard value"},
    {.name = "resistance", .label = "电阻值", .address = registers::kResistance,
     .meaning = "resistance of the sensor",
     .read = {"Command41", 19, Clear::EmptyText, Decoding::Unsigned16, "RESDATA"}},
    {.name = "reset", .label = "复位通信参数", .address = registers::kResetCommParams,
     .meaning = "reset of station and line settings to 1, 9600 8N1: write the reset guard value "
                "within two seconds of power-up"},
    {.name = "setting_mode", .label = "进入设置/退出设置", .address = registers::kSettingMode,
     .meaning = "setting mode: 1 enter, 0 leave"},
    {.name = "de_pin", .label = "DE驱动电平", .address = registers::kDePinFunction,
     .meaning = "function of the RS-485 DE pin", .shown = false,
     .read = {"Command16", 11, Clear::NoSelection, Decoding::LowByteListIndex, "DEP"},
     .write = {"Command17", ValueSource::ListSelection, "DEP", WriteEncoding::ListIndex, true},
     .entries = kDePinEntries, .scriptNames = kDePinScriptNames},
    {.name = "de_lead", .label = "DE驱动提前时间（us)", .address = registers::kDeLeadTime,
     .meaning = "DE drive lead time in microseconds", .shown = false,
     .read = {"Command15", 12, Clear::SpaceText, Decoding::LowByteText, "DEAT"},
     .write = {"Command14", ValueSource::FieldText, "DEAT", WriteEncoding::SplitNumber},
     .limit = catalogue_rows::kByteLimit},
    {.name = "de_lag", .label = "DE驱动滞后时间（us)", .address = registers::kDeLagTime,
     .meaning = "DE drive lag time in microseconds", .shown = false,
     .read = {"Command18", 13, Clear::SpaceText, Decoding::LowByteText, "DEDT"},
     .write = {"Command28", ValueSource::FieldText, "DEDT", WriteEncoding::SplitNumber},
     .limit = catalogue_rows::kByteLimit},
    {.name = "pwm_prescaler", .label = "PWM分频", .address = registers::kPwmPrescaler,
     .meaning = "PWM prescaler", .shown = false,
     .read = {"Command37", 16, Clear::EmptyText, Decoding::LowByteText, "PWM_PSC"},
     .write = {"Command33", ValueSource::FieldText, "PWM_PSC", WriteEncoding::SplitNumber},
     .limit = catalogue_rows::kByteLimit},
    {.name = "pwm_value", .label = "PWM值设置", .address = registers::kPwmValue,
     .meaning = "PWM value (written signed, read unsigned)", .shown = false,
     .read = {"Command40", 17, Clear::EmptyText, Decoding::Unsigned16, "PWM_DATA"},
     .write = {"Command39", ValueSource::FieldText, "PWM_DATA", WriteEncoding::SignedInteger}},
    {.name = "pwm_upper", .label = "PWM输出上限温度", .address = registers::kPwmUpperTemperature,
     .meaning = "temperature at the upper end of the PWM output", .shown = false,
     .read = {"Command29", 14, Clear::EmptyText, Decoding::SignedTenths, "DACOUT_Conversion_H"},
     .write = {"Command30", ValueSource::FieldText, "DACOUT_Conversion_H", WriteEncoding::Tenths},
     .limit = catalogue_rows::kOneDecimal},
    {.name = "pwm_lower", .label = "PWM输出下限温度", .address = registers::kPwmLowerTemperature,
     .meaning = "temperature at the lower end of the PWM output", .shown = false,
     .read = {"Command31", 15, Clear::EmptyText, Decoding::SignedTenths, "DACOUT_Conversion_L"},
     .write = {"Command32", ValueSource::FieldText, "DACOUT_Conversion_L", WriteEncoding::Tenths},
     .limit = catalogue_rows::kOneDecimal},
};

inline constexpr FixedCommand kFixedCommands[] = {
    {"setting-mode-on", "进入设置", "Command13", registers::kSettingMode, 0x0001, kLogOnlyKind,
     "on"},
    {"setting-mode-off", "退出设置", "Command12", registers::kSettingMode, 0x0000, kLogOnlyKind,
     "off"},
    {"autosend-on", "打开", "Command19", registers::kAutoSend, 0x0001, kLogOnlyKind, "on"},
    {"autosend-off", "关闭", "Command22", registers::kAutoSend, 0x0000, kLogOnlyKind, "off"},
    {"restart", "重启模块", "Command38", registers::kRestart, registers::kRestartGuard,
     kLogOnlyKind},
    {"reset", "复位通信参数", "Command25", registers::kResetCommParams, registers::kResetGuard,
     kResetConfirmKind},
};

// Frames the module sends on its own while automatic sending is on, by the index of its
// protocol entry: a read reply (station, 03, byte count) of count registers from first.
struct AutoSendFormat {
  int protocol;  // index into kProtocolEntries
  std::uint16_t first;
  std::uint8_t count;
};
inline constexpr AutoSendFormat kAutoSendFormats[] = {
    {0, registers::kTemperature, 1},
    {1, registers::kTemperature, 5},
};

// Modbus exception codes and what they mean for this module: in English for the command line
// and the reference, and in the window's monitor words ("" where the window shows the code).
struct ExceptionCode {
  std::uint8_t code;
  std::string_view name;
  std::string_view meaning;
  std::string_view windowText;
};
inline constexpr ExceptionCode kExceptionCodes[] = {
    {0x01, "illegal function", "the module knows no such function code", "不支持的功能"},
    {0x02, "illegal data address",
     "no such register, a read-only register written, or a reset after the power-up window",
     "无效的寄存器地址"},
    {0x03, "illegal data value", "the register does not take this value", "无效的数值"},
    {0x04, "slave device failure", "the module failed to carry out the request", "模块故障"},
    {0x06, "slave device busy", "the module is busy; try again", ""},
    // A Modbus TCP gateway's own answers: the module was not reached at all.
    {0x0A, "gateway path unavailable",
     "the gateway has no path to the module's line (not configured, or the line is busy)",
     "网关无法连通串口线路"},
    {0x0B, "gateway target device failed to respond",
     "the gateway got no answer from the module (station address, rate or wiring)",
     "网关目标设备无应答"},
};

// The automatic-sending format a frame has (station, 03, byte count, values, CRC taken as
// checked), by its byte count and length; nullptr for any other frame.
const AutoSendFormat* AutoSendFormatOf(std::span<const std::uint8_t> frame);

inline constexpr std::size_t kRegisterCount = std::size(kRegisters);

// Index of entry in a list, -1 when the list lacks it. Also usable at compile time.
constexpr int EntryIndex(std::span<const std::string_view> entries, std::string_view entry) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == entry) return static_cast<int>(i);
  }
  return -1;
}

// The guard of "bt": "43000" is moved to "9600".
inline constexpr int kUnsupportedBaudIndex = EntryIndex(kBaudEntries, kUnsupportedBaudEntry);
inline constexpr int kFallbackBaudIndex = EntryIndex(kBaudEntries, kFallbackBaudEntry);

// The line settings: registers whose new values the module takes only at its next start, and
// which the PC's port panel and station box must then match.
inline constexpr std::uint16_t kLineSettingAddresses[] = {
    registers::kStationAddress, registers::kBaudRate, registers::kParity, registers::kStopBits};
constexpr bool IsLineSetting(std::uint16_t address) {
  for (std::uint16_t a : kLineSettingAddresses) {
    if (a == address) return true;
  }
  return false;
}

// The register of a script name, or of an address; nullptr when there is none.
const Register* FindRegister(std::string_view name);
const Register* FindRegisterAt(std::uint16_t address);
const FixedCommand* FindFixedCommand(std::string_view name);

}  // namespace device
