#include "RegisterReference.h"

#include <cstdio>
#include <string_view>

namespace tools {
namespace {

using device::Decoding;
using device::Register;
using device::WriteEncoding;

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

std::string Code(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string Access(const Register& r, std::span<const device::FixedCommand> fixed) {
  bool byFixed = false;
  for (const auto& f : fixed) byFixed = byFixed || f.address == r.address;
  if (r.Readable() && r.HasSetButton()) return "read/write";
  if (r.Readable() && byFixed) return "read; written by fixed commands";
  if (r.Readable()) return "read only";
  if (r.HasSetButton()) return "write only";
  return byFixed ? "write only, fixed commands" : "none";
}

// How the 16 bits carry the value, from what the window reads and writes.
std::string Encoding(const Register& r) {
  if (!r.Readable() && !r.HasSetButton()) return "a fixed value (see Fixed commands)";
  switch (r.read.decoding) {
    case Decoding::SignedTenths:
      return "signed 16-bit, tenths (253 = 25.3, 0xFFFB = -0.5)";
    case Decoding::SignedTenthsErrorMarker:
      return "signed 16-bit, tenths (253 = 25.3); 0xF800 is the error marker";
    case Decoding::Unsigned16:
      if (r.HasSetButton() && r.write.encoding == WriteEncoding::SignedInteger) {
        return "16-bit; written as a signed number (-1 = 0xFFFF), read unsigned (65535)";
      }
      return "unsigned 16-bit";
    case Decoding::LowByteText:
      return "unsigned 16-bit written; the low byte is read, the high byte ignored";
    case Decoding::LowByteListIndex:
      return "index of the list entry, in the low byte";
    case Decoding::SensorType:
      return "sensor code (see Sensor codes), in the low byte";
    case Decoding::AutoSendColour:
      return "1 on, 0 off, in the low byte";
  }
  return "";
}

std::string Range(const Register& r) {
  if (r.IsList()) {
    if (r.read.decoding == Decoding::SensorType) return "the sensor codes";
    return "0 to " + std::to_string(r.entries.size() - 1);
  }
  if (!r.Readable() && !r.HasSetButton()) return "";
  switch (r.read.decoding) {
    case Decoding::SignedTenths:
    case Decoding::SignedTenthsErrorMarker:
      return "-3276.8 to 3276.7";
    case Decoding::Unsigned16:
      if (r.HasSetButton() && r.write.encoding == WriteEncoding::SignedInteger) {
        return "-32768 to 32767 written, 0 to 65535 read";
      }
      return "0 to 65535";
    case Decoding::LowByteText:
      return "0 to 65535 written, 0 to 255 read";
    case Decoding::AutoSendColour:
      return "0, 1";
    default:
      return "";
  }
}

std::string Entries(const Register& r) {
  std::string text;
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(i) + " \"" + std::string(r.entries[i]) + "\"";
    if (!r.scriptNames.empty()) text += " (" + Code(r.scriptNames[i]) + ")";
  }
  return text;
}

void RegisterTable(std::string& out, const ReferenceTables& t) {
  out +=
      "| Address | Name | Label | Access | Encoding and scaling | Range | Stated limit | Window |\n"
      "|---|---|---|---|---|---|---|---|\n";
  for (const auto& r : t.registers) {
    out += "| " + Hex4(r.address) + " | " + Code(r.name) + " | " + std::string(r.label) + " | " +
           Access(r, t.fixedCommands) + " | " + Encoding(r) + " | " + Range(r) + " | " +
           std::string(r.limit.text) + " | " + (r.shown ? "shown" : "hidden") + " |\n";
  }
}

void Meanings(std::string& out, const ReferenceTables& t) {
  for (const auto& r : t.registers) {
    out += "- " + Code(r.name) + " (" + Hex4(r.address) + "): " + std::string(r.meaning);
    if (r.Readable()) out += "; read button " + Code(r.read.button);
    if (r.HasSetButton()) out += ", set button " + Code(r.write.button);
    out += ".\n";
  }
}

void Lists(std::string& out, const ReferenceTables& t) {
  for (const auto& r : t.registers) {
    if (!r.IsList()) continue;
    out += "- " + Code(r.name) + " (" + Hex4(r.address) + "): " + Entries(r) + ".\n";
  }
}

void SensorCodes(std::string& out, const ReferenceTables& t) {
  const Register* sensor = nullptr;
  for (const auto& r : t.registers) {
    if (r.read.decoding == Decoding::SensorType) sensor = &r;
  }
  if (sensor == nullptr) return;
  out += "| Index | Entry | Code |\n|---|---|---|\n";
  for (int i = 0; i < device::registers::kSensorTypeCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::string entry = index < sensor->entries.size()
                                  ? "\"" + std::string(sensor->entries[index]) + "\""
                                  : "(no entry)";
    out += "| " + std::to_string(i) + " | " + entry + " | " +
           Hex2(device::registers::kSensorTypeCodes[index]) + " |\n";
  }
}

void FixedCommands(std::string& out, const ReferenceTables& t) {
  out += "| Command | Label | Button | Register | Value written |\n|---|---|---|---|---|\n";
  for (const auto& f : t.fixedCommands) {
    out += "| " + Code(f.name) + " | " + std::string(f.label) + " | " + Code(f.button) + " | " +
           Hex4(f.address) + " | " + Hex4(f.value) + " |\n";
  }
}

void AutoSend(std::string& out, const ReferenceTables& t) {
  for (const auto& a : t.autoSendFormats) {
    const std::string entry =
        a.protocol >= 0 && static_cast<std::size_t>(a.protocol) < std::size(device::kProtocolEntries)
            ? std::string(device::kProtocolEntries[static_cast<std::size_t>(a.protocol)])
            : std::string("?");
    const int bytes = 2 * a.count;
    out += "- " + std::to_string(a.protocol) + " \"" + entry + "\": station, 03, " +
           Hex2(static_cast<unsigned>(bytes)) + ", then " + std::to_string(a.count) +
           (a.count == 1 ? " register" : " registers") + " from " + Hex4(a.first) +
           " (high byte first), then the CRC: " + std::to_string(bytes + 5) +
           " bytes, laid out as the reply to a read of " +
           (a.count == 1 ? "that register" : "those registers") + ".\n";
  }
}

void Exceptions(std::string& out, const ReferenceTables& t) {
  out += "| Code | Name | Meaning (as tw17-sim answers) |\n|---|---|---|\n";
  for (const auto& e : t.exceptionCodes) {
    out += "| " + Hex2(e.code) + " | " + std::string(e.name) + " | " + std::string(e.meaning) +
           " |\n";
  }
}

}  // namespace

ReferenceTables CatalogueTables() {
  return {device::kRegisters, device::kFixedCommands, device::kAutoSendFormats,
          device::kExceptionCodes};
}

std::string RegisterReference(const ReferenceTables& t) {
  std::string out;
  out +=
      "# TW17 register reference\n\n"
      "<!-- Generated from the register catalogue (src/device/Catalogue.h) by "
      "tw17-register-doc; do not edit. CTest fails when this file and the catalogue differ. "
      "Regenerate: build/tools/registers/tw17-register-doc --write docs/registers.md -->\n\n"
      "For anyone who wires a TW17 to a PLC, a script or a Modbus master. The module is a "
      "Modbus RTU slave on RS-485. At the factory it answers at station 1, 9600 baud, 8 data "
      "bits, no parity, 1 stop bit.\n\n"
      "## On the line\n\n"
      "- Every register is one 16-bit holding register, high byte first. A read is function "
      "03 for one register (station, 03, address, 00 01, CRC); the reply is station, 03, 02, "
      "the value, CRC. A write is function 06 (station, 06, address, value, CRC); the module "
      "echoes the request.\n"
      "- The CRC is CRC-16/MODBUS over every byte before it, low byte first.\n"
      "- Station 0 is the broadcast address: every module on the line takes the request, and "
      "a module answers it with its own station address, so use it with one module only.\n"
      "- Station, baud rate, parity and stop bits are stored at once but take effect at the "
      "module's next start (power-up or the `restart` command).\n"
      "- The error marker: 0xF800 (-2048 as a signed value) in `temperature` or "
      "`module_temperature` means the measurement failed (a broken or missing sensor). The "
      "other signed registers have no error marker.\n\n"
      "## Registers\n\n";
  RegisterTable(out, t);
  out +=
      "\n\"Stated limit\" is the range or precision the window states for a value (in a "
      "caption or a tip); the window itself does not check it, the command-line tool does. "
      "The station's limit is not stated by the window: 1 to 247 are the addresses a Modbus "
      "slave can have. \"Window\" tells whether the window shows the register's frame.\n\n"
      "### What each register is\n\n";
  Meanings(out, t);
  out += "\n## List registers\n\nThe register holds the index of the entry (the first entry "
         "is 0). The baud entry \"43000\" and the stop-bit entry \"1.5\" are not supported on "
         "the PC side: the window's baud list never keeps \"43000\", and tw17ctl refuses "
         "both.\n\n";
  Lists(out, t);
  out += "\n## Sensor codes\n\n`sensor_type` holds a code, not an index. Code 0x1F has no "
         "entry in the list.\n\n";
  SensorCodes(out, t);
  out += "\n## Fixed commands\n\nEach writes a value of its own to one register.\n\n";
  FixedCommands(out, t);
  out += "\n### The restart and reset guard values\n\n"
         "The restart guard " + Hex4(device::registers::kRestartGuard) +
         " (to register " + Hex4(device::registers::kRestart) + ") and the reset guard " +
         Hex4(device::registers::kResetGuard) + " (to register " +
         Hex4(device::registers::kResetCommParams) +
         ") are this tool's choice, not values documented by the module's maker. They are "
         "distinct and neither 0 nor 1, so that a stray on/off write can never restart a "
         "module or reset its line settings. The simulator tw17-sim takes exactly these; check "
         "them against your module's firmware before you rely on them.\n\n"
         "The reset sets station 1 and 9600 8N1 and is taken only within two seconds of the "
         "module's power-up; the module confirms it by echoing the request at 9600 8N1 (tw17-sim "
         "answers exception 02 once the two seconds are over).\n\n"
         "## Automatic sending\n\n"
         "While `autosend` is 1 the module sends a frame every `autosend_interval` tenths of a "
         "second, without being asked, in the format that `autosend_protocol` selects:\n\n";
  AutoSend(out, t);
  out += "\nThese two formats are the ones this tool and its simulator use; like the guard "
         "values, check them against your module.\n\n"
         "## Exception replies\n\n"
         "A refused request is answered with station, function | 0x80, an exception code, "
         "CRC (5 bytes).\n\n";
  Exceptions(out, t);
  return out;
}

}  // namespace tools
