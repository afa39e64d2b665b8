/*
 * Turns 16-bit register words into text and JSON, and typed text back into words, guided by the
 * decoding, encoding, entry list and limit in the Register passed in. ParseValue trims the text,
 * then hands it to the fixed commands, the list search or the number parser, which answer with raw
 * bits or a reason for refusal. ScriptText relies on ShowValue, but goes round it where the
 * decoding would drop or reinterpret bits that the write encoding carries. Nothing is remembered
 * between calls.
 */
#include "profile/ScriptValues.h"

#include "device/Decoding.h"
#include "device/Encoding.h"
#include "device/NumberText.h"

namespace profile {

using namespace device;  // the catalogue, its decodings and encodings

namespace {

// index must be below r.entries.size(). A non-empty scriptNames is indexed in parallel with
// entries, so the two lists must keep the same order and length.
std::string EntryName(const Register& r, std::size_t index) {
  return std::string(r.scriptNames.empty() ? r.entries[index] : r.scriptNames[index]);
}

ShownValue Entry(const Register& r, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= r.entries.size()) {
    // The number itself is kept as text and JSON, while known = false makes ScriptText return
    // nullopt for it.
    return {"(index " + std::to_string(index) + ", no entry)", index, false, false, index};
  }
  const auto i = static_cast<std::size_t>(index);
  std::string text(r.entries[i]);
  if (!r.scriptNames.empty()) text += " (" + std::string(r.scriptNames[i]) + ")";
  return {text, EntryName(r, i), false, true, index};
}

// Only ASCII letters change, whatever the locale, so the bytes of UTF-8 text compare exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Strips spaces only, not tabs. The result is a view into the caller's text and must not outlive
// it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

int FindEntry(const Register& r, std::string_view text) {
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    if (r.entries[i] == text || SameIgnoringCase(r.entries[i], text)) return static_cast<int>(i);
    if (!r.scriptNames.empty() && SameIgnoringCase(r.scriptNames[i], text)) {
      return static_cast<int>(i);
    }
  }
  // "2" for "2.0": a whole number names the entry that writes it with one zero decimal.
  const std::string withDecimal = std::string(text) + ".0";
  // This pass runs only after no entry or script name matched, so an entry "2" wins over "2.0".
  // With entries 1.0, 1.5, 2.0 the text "2" gives index 2.
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    if (r.entries[i] == withDecimal) return static_cast<int>(i);
  }
  return -1;
}

// index must be valid, as it is used unchecked. The address is tested too, so the same text in
// another register's list stays writable.
bool Unsupported(const Register& r, int index) {
  const auto entry = r.entries[static_cast<std::size_t>(index)];
  return (r.address == registers::kBaudRate && entry == kUnsupportedBaudEntry) ||
         (r.address == registers::kStopBits && entry == kUnsupportedStopEntry);
}

// The entries that may be written.
std::string Entries(const Register& r) {
  std::string text;
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    // Leaving these out keeps hints and refusals from offering an entry that ParseList then
    // refuses.
    if (Unsupported(r, static_cast<int>(i))) continue;
    if (!text.empty()) text += ", ";
    text += EntryName(r, i);
  }
  return text;
}

ParsedValue Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

std::string EncodingRange(WriteEncoding encoding) {
  switch (encoding) {
    case WriteEncoding::Tenths:
      return "-3276.8 to 3276.7";
    case WriteEncoding::SignedInteger:
      return "-32768 to 32767";
    default:
      return "0 to 65535";
  }
}

ParsedValue ParseList(const Register& r, std::string_view text) {
  const int index = FindEntry(r, text);
  // Must come before Unsupported: a -1 cast to an unsigned index would read outside the entries.
  if (index < 0) return Refuse("not an entry of the list; one of " + Entries(r));
  if (Unsupported(r, index)) {
    return Refuse("\"" + std::string(r.entries[static_cast<std::size_t>(index)]) +
                  "\" cannot be used: the PC side does not support it");
  }
  // The module takes the sensor's code here, not its place in the list; ShowValue maps the code
  // back with type_to_ListIndex.
  if (r.write.encoding == WriteEncoding::SensorTypeCode) {
    std::uint8_t code = 0;
    ListIndex_to_type(static_cast<std::uint8_t>(index), code);
    return {code, {}};
  }
  return {static_cast<std::uint16_t>(index), {}};
}

// Scales the decimal to the register's unit, encodes it and joins the two bytes. "25.3" on a
// tenths register becomes 253 and is returned as 0x00FD.
ParsedValue ParseNumber(const Register& r, std::string_view text) {
  const auto decimal = ParseDecimal(text, ".");
  if (!decimal) return Refuse("not a number");
  const bool tenths = r.write.encoding == WriteEncoding::Tenths;
  if (r.limit.oneDecimal && decimal->fraction.size() > 1) {
    return Refuse("at most one decimal place");
  }
  // A value the register cannot hold exactly is refused, never rounded: 0.05 would be written
  // as 0.0 and 1.5 as 2.
  const std::size_t places = tenths ? 1 : 0;
  // The search starts after the places the register can hold, so extra zeros pass: for a
  // whole-number register "5.0" is accepted and "5.5" refused. A fraction no longer than places
  // gives npos.
  if (decimal->fraction.find_first_not_of('0', places) != std::string::npos) {
    return Refuse(tenths ? "the register holds tenths: at most one decimal place"
                         : "the register holds whole numbers: no decimal places");
  }
  const auto n = RoundScaled(*decimal, tenths ? 1 : 0);
  std::optional<ValueBytes> bytes;
  if (n) {
    bytes = r.write.encoding == WriteEncoding::SplitNumber ? EncodeSplitNumber(*n)
                                                          : EncodeSigned16(*n);
  }
  // bytes stays empty when RoundScaled gives no number, so *n below is read only when it exists.
  if (!bytes) return Refuse("outside " + EncodingRange(r.write.encoding));
  // The limits are compared with the scaled number, so for a tenths register min and max count
  // tenths: 12.7 is 127.
  if (r.limit.range && (*n < r.limit.min || *n > r.limit.max)) {
    return Refuse("outside the stated limit " + std::string(r.limit.text));
  }
  return {static_cast<std::uint16_t>((bytes->high << 8) | bytes->low), {}};
}

}  // namespace

ShownValue ShowValue(const Register& r, std::uint16_t raw) {
  const std::uint8_t low = raw & 0xFF;
  // Reinterprets the word as two's complement: 0xFFF6 is 65526 unsigned but -10 here, shown as
  // "-1.0" in tenths.
  const auto value = static_cast<int>(static_cast<std::int16_t>(raw));
  switch (r.read.decoding) {
    case Decoding::SignedTenthsErrorMarker:
      // Tested before the fall-through, or the marker would be shown as an ordinary temperature.
      if (raw == registers::kTemperatureError) return {std::string(kErrorText), nullptr, true};
      [[fallthrough]];
    case Decoding::SignedTenths: {
      // Always one decimal (the window leaves out a zero tenth): columns and logs line up.
      std::string text = TenthsText(value, ".");
      if (value % 10 == 0) text += ".0";
      return {text, value / 10.0};
    }
    case Decoding::Unsigned16:
      return {std::to_string(raw), raw};
    case Decoding::LowByteText:
      // The high byte is ignored: 0x0105 shows as 5.
      return {std::to_string(low), low};
    case Decoding::LowByteListIndex:
      return Entry(r, low);
    case Decoding::SensorType: {
      // Starting at -1 makes the test below report an unknown code even if type_to_ListIndex
      // leaves index untouched.
      std::int16_t index = -1;
      type_to_ListIndex(low, index);
      if (index < 0 || static_cast<std::size_t>(index) >= r.entries.size()) {
        return {"(code " + std::to_string(low) + ", no entry)", low, false, false};
      }
      return Entry(r, index);
    }
    case Decoding::AutoSendColour:
      if (low <= 1) return {low ? "on" : "off", low ? "on" : "off"};
      return {std::to_string(low), low, false, false};
  }
  return {std::to_string(raw), raw};
}

namespace {

// "on" for autosend: the value of the fixed command at its address named "on".
std::optional<std::uint16_t> FixedValue(const Register& r, std::string_view text) {
  for (const auto& f : kFixedCommands) {
    // Without the empty test, empty text would match a command that has no valueName.
    if (f.address == r.address && !f.valueName.empty() && SameIgnoringCase(f.valueName, text)) {
      return f.value;
    }
  }
  return std::nullopt;
}

std::string FixedValueNames(const Register& r) {
  std::string names;
  for (const auto& f : kFixedCommands) {
    if (f.address != r.address || f.valueName.empty()) continue;
    if (!names.empty()) names += ", ";
    names += std::string(f.valueName);
  }
  return names;
}

}  // namespace

ParsedValue ParseValue(const Register& r, std::string_view text) {
  text = Trim(text);
  // Registers without a set button accept only the named fixed values at their address. This comes
  // before the empty-text test, so empty text here is answered with those names or the reason
  // there are none.
  if (!r.HasSetButton()) {
    if (const auto value = FixedValue(r, text)) return {*value, {}};
    const std::string names = FixedValueNames(r);
    if (!names.empty()) return Refuse("one of " + names);
    return Refuse(r.Readable() ? "read only" : "not a setting; it has a command of its own");
  }
  if (text.empty()) return Refuse("no value");
  return r.IsList() ? ParseList(r, text) : ParseNumber(r, text);
}

std::optional<std::string> ScriptText(const Register& r, std::uint16_t raw) {
  if (r.HasSetButton() && r.write.encoding == WriteEncoding::SignedInteger) {
    // All 16 bits are read as signed: 0xFFFE gives "-2", which ParseNumber takes back, while 65534
    // would be outside the signed range.
    return std::to_string(static_cast<std::int16_t>(raw));
  }
  // Written whole but read by its low byte: the whole number, so that a high byte is not lost.
  if (r.HasSetButton() && r.write.encoding == WriteEncoding::SplitNumber) {
    // For example 0x0105 gives "261", where a low-byte decoding would give "5" and lose the 256.
    return std::to_string(raw);
  }
  const ShownValue shown = ShowValue(r, raw);
  if (!shown.known || shown.error) return std::nullopt;
  // Entry stores a string only for a known index; for an unknown one get<std::string> would throw
  // on the number, hence the test above. shown.text will not do, since it may have the script name
  // appended in brackets.
  if (r.IsList()) return shown.json.get<std::string>();  // the entry's script name
  return shown.text;
}

std::string UnknownName(std::string_view name) {
  std::string why = "unknown name \"" + std::string(name) + "\" (tw17ctl names lists them)";
  std::string lower(name);
  for (char& ch : lower) ch = Lower(ch);
  if (lower == "all") return why + "; all stands alone, without names beside it";
  if (lower != name && FindRegister(lower) != nullptr) {
    return why + "; names are lower case: " + lower;
  }
  return why;
}

std::string_view UnitOf(const Register& r) {
  struct Unit {
    std::uint16_t address;
    std::string_view unit;
  };
  static constexpr Unit kUnits[] = {
      {registers::kBaudRate, "baud"},
      {registers::kAutoSendInterval, "0.1 s"},
      {registers::kDeLeadTime, "µs"},
      {registers::kDeLagTime, "µs"},
  };
  // Addresses are tried before the decoding, so a register in the table keeps its own unit.
  for (const Unit& u : kUnits) {
    if (u.address == r.address) return u.unit;
  }
  const bool tenths = r.read.decoding == Decoding::SignedTenths ||
                      r.read.decoding == Decoding::SignedTenthsErrorMarker;
  return tenths ? "°C" : "";
}

std::string ValueHint(const Register& r) {
  if (!r.HasSetButton()) {
    const std::string names = FixedValueNames(r);
    if (!names.empty()) return "one of " + names;
    return r.Readable() ? "read only" : "command of its own";
  }
  if (r.IsList()) return "one of " + Entries(r);
  // ParseNumber enforces both ranges; the stated limit is the one named when there is one.
  std::string hint = r.limit.range ? std::string(r.limit.text) : EncodingRange(r.write.encoding);
  if (r.limit.oneDecimal) hint += ", one decimal place";
  return hint;
}

}  // namespace profile
