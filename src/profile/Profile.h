// Profiles: small text files of NAME=VALUE lines that hold a module's settings, written by
// tw17ctl save and the window's 保存配置…, read by tw17ctl apply and provision and the window's
// 载入配置…. '#' starts a comment (at the start of a line, or after a space); blank lines are
// skipped; spaces around the name and the value are ignored; CR LF line ends and a UTF-8
// byte-order mark are taken. Every value is checked as `tw17ctl write` checks it, so a profile
// that parses can be sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/Catalogue.h"
#include "profile/ScriptValues.h"

namespace profile {

struct ProfileEntry {
  int line = 0;  // 1-based line number in the file
  const device::Register* reg = nullptr;
  std::string value;  // as written in the file
  std::uint16_t raw = 0;
};

// nullopt with every error, each "FILE:LINE: what", when the text is not a valid profile.
std::optional<std::vector<ProfileEntry>> ParseProfile(std::string_view text,
                                                      std::string_view fileName,
                                                      std::vector<std::string>& errors);

// A value as `write` and profiles take it: ParseValue, and for the baud rate also a
// rate this computer's serial library can set (else the module would be out of its reach).
ParsedValue CheckValue(const device::Register& r, std::string_view text);

// Registers whose new values take effect only at the module's next start
// (device::kLineSettingAddresses).
bool IsLineSetting(const device::Register& r);

// Entries in the order they are written: module settings as in the file, then the line
// settings (station, baud, parity, stop bits).
std::vector<ProfileEntry> WriteOrder(const std::vector<ProfileEntry>& entries);

// The registers a profile holds when saved: every setting that can be read and written.
bool IsProfileSetting(const device::Register& r);

// The line save writes for register r holding raw: "NAME=VALUE" when that line writes back
// exactly these 16 bits, else a comment "# NAME: the module holds ...; why" (a value outside the
// stated limit, such as a factory 0, a list index without an entry, bits a value would not
// write back). apply leaves a commented register as the module holds it, so every profile save
// writes applies back to the same module unchanged.
std::string SavedLine(const device::Register& r, std::uint16_t raw);

// The two comment lines a saved profile starts with: which program saved it, when ("" leaves
// it out), from where ("COM1 9600 8N1, station 1"; "" leaves it out) and the module's hardware
// ID (when known).
std::string ProfileHeader(std::string_view program, std::string_view when, std::string_view where,
                          std::optional<std::uint16_t> hardwareId);

}  // namespace profile
