/*
 * Turns register values into NAME=VALUE lines and such text back into checked entries, then orders
 * those for writing. Saving and parsing both pass values through CheckValue, so a value saved as a
 * setting is one the parser accepts on the same computer. What cannot be restored exactly is saved
 * as a comment, which the parser skips. Parsing gathers a message for each bad line and yields
 * entries only when there are no errors.
 */
#include "profile/Profile.h"

#include <algorithm>
#include <cstdio>

#include "profile/ScriptValues.h"
#include "serial/Global.h"

namespace profile {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The line without its comment.
std::string_view Uncommented(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A # inside a word stays part of the text: "A#1" is kept whole, "A #1" becomes "A ".
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

}  // namespace

ParsedValue CheckValue(const device::Register& r, std::string_view text) {
  ParsedValue parsed = ParseValue(r, text);
  if (parsed.raw && r.address == device::registers::kBaudRate) {
    // The code tables are set up before BaudToCode looks the rate up; the raw value serves as the
    // index into kBaudEntries.
    serial::InitCodeTables();
    const std::string_view entry = device::kBaudEntries[*parsed.raw];
    if (serial::BaudToCode(std::stoi(std::string(entry))) < 0) {
      return {std::nullopt, std::string(entry) +
                                " baud cannot be set on this computer's serial ports; the "
                                "module would be out of reach"};
    }
  }
  return parsed;
}

bool IsLineSetting(const device::Register& r) { return device::IsLineSetting(r.address); }

std::string ProfileHeader(std::string_view program, std::string_view when, std::string_view where,
                          std::optional<std::uint16_t> hardwareId) {
  std::string text = "# TW17 profile saved by " + std::string(program);
  if (!when.empty()) text += " on " + std::string(when);
  if (!where.empty()) text += " from " + std::string(where);
  if (hardwareId) text += ", hardware ID " + std::to_string(*hardwareId);
  return text +
         "\n# NAME=VALUE; tw17ctl apply writes the line settings (station, baud, parity, "
         "stop_bits) last.\n";
}

bool IsProfileSetting(const device::Register& r) {
  if (!r.Readable()) return false;
  // A register without a set button still counts when its values include "on".
  return r.HasSetButton() || ParseValue(r, "on").raw.has_value();
}

std::string SavedLine(const device::Register& r, std::uint16_t raw) {
  const std::string name(r.name);
  // Seven characters and the terminator fit: "0x", four digits for at most 0xFFFF, and the zero.
  char bits[8];
  std::snprintf(bits, sizeof bits, "0x%04X", raw);
  const std::string held = "# " + name + ": the module holds " + ShowValue(r, raw).text + " (" +
                           bits + ")";
  const auto text = ScriptText(r, raw);
  if (!text) return held + ", which no value names; left as it is\n";
  // The text is parsed back before it is trusted: it must be accepted and give the same raw value,
  // or applying the profile would change the module. Otherwise the line starts with # and only
  // informs.
  const ParsedValue parsed = CheckValue(r, *text);
  if (!parsed.raw) {
    return held + "; " + name + "=" + *text + " would be refused (" + parsed.error +
           "); left as it is\n";
  }
  if (*parsed.raw != raw) {
    return held + "; " + name + "=" + *text + " would not write it back; left as it is\n";
  }
  return name + "=" + *text + "\n";
}

std::optional<std::vector<ProfileEntry>> ParseProfile(std::string_view text,
                                                      std::string_view fileName,
                                                      std::vector<std::string>& errors) {
  // One message for a file that is not UTF-8 text, rather than one per garbled line.
  const bool utf16 = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
  // UTF-16 without a byte order mark shows itself by a zero in one of the first two bytes, as "T"
  // is 54 00 or 00 54; a zero found only later means binary.
  if (utf16 || text.find('\0') != std::string_view::npos) {
    errors.push_back(std::string(fileName) +
                     (utf16 || (text.size() > 1 && (text[0] == '\0' || text[1] == '\0'))
                          ? ": is UTF-16 text; save it as UTF-8 (or ANSI) text"
                          : ": is not a text file (it holds binary bytes)"));
    return std::nullopt;
  }
  // Left in place, the UTF-8 mark would stick to the first name or hide a leading # from
  // Uncommented.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<ProfileEntry> entries;
  int number = 0;
  const auto fail = [&](const std::string& what) {
    errors.push_back(std::string(fileName) + ":" + std::to_string(number) + ": " + what);
  };
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    // Without a final line end, end is npos and substr takes all that remains.
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view line = Trim(Uncommented(raw));
    if (line.empty()) continue;
    // The first = splits the line, so a value may itself contain one.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      fail("\"" + std::string(line) + "\" is not NAME=VALUE");
      continue;
    }
    const std::string name(Trim(line.substr(0, eq)));
    const std::string value(Trim(line.substr(eq + 1)));
    const device::Register* reg = device::FindRegister(name);
    if (reg == nullptr) {
      fail(UnknownName(name));
      continue;
    }
    const auto parsed = CheckValue(*reg, value);
    if (!parsed.raw) {
      fail(name + "=" + value + ": " + parsed.error);
      continue;
    }
    const auto earlier = std::find_if(entries.begin(), entries.end(),
                                      [&](const ProfileEntry& e) { return e.reg == reg; });
    // Only accepted lines are in entries, so a refused line does not make a later one for the same
    // register a duplicate.
    if (earlier != entries.end()) {
      fail(name + " is given twice (first on line " + std::to_string(earlier->line) + ")");
      continue;
    }
    entries.push_back({number, reg, value, *parsed.raw});
  }
  // Messages the caller left in errors count too, so pass it in empty.
  if (!errors.empty()) return std::nullopt;
  return entries;
}

std::vector<ProfileEntry> WriteOrder(const std::vector<ProfileEntry>& entries) {
  std::vector<ProfileEntry> ordered;
  for (const auto& e : entries) {
    if (!IsLineSetting(*e.reg)) ordered.push_back(e);
  }
  // Line settings follow the order of kLineSettingAddresses, whatever their order in the file. An
  // address that IsLineSetting accepts must be in that array, or its entry would drop out of the
  // result.
  for (std::uint16_t address : device::kLineSettingAddresses) {
    for (const auto& e : entries) {
      if (e.reg->address == address) ordered.push_back(e);
    }
  }
  return ordered;
}

}  // namespace profile
