/*
 * Checks the register and command tables while compiling and looks up their rows at run time. The
 * constexpr checks walk the tables and give false at the first broken rule, which the
 * static_asserts turn into a build error, so the lookups can rely on unique names and addresses.
 * The lookups return pointers into the constant tables, which stay valid for the whole run, or
 * nullptr when nothing matches.
 */
#include "device/Catalogue.h"

#include <algorithm>
#include <array>

#include "codec/RtuFrames.h"

namespace device {
namespace {

// The joiner differs by table: "de_pin" passes as a register name with '_', but would fail as a
// command name, where only '-' joins.
constexpr bool ScriptName(std::string_view name, char joiner) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == joiner)) return false;
  }
  return true;
}

// Names are compared only within their own table, so "restart" and "reset" may each name both a
// register and a command.
constexpr bool NamesWellFormedAndUnique() {
  for (std::size_t i = 0; i < std::size(kRegisters); ++i) {
    if (!ScriptName(kRegisters[i].name, '_')) return false;
    for (std::size_t j = i + 1; j < std::size(kRegisters); ++j) {
      if (kRegisters[i].name == kRegisters[j].name) return false;
    }
  }
  for (std::size_t i = 0; i < std::size(kFixedCommands); ++i) {
    if (!ScriptName(kFixedCommands[i].name, '-')) return false;
    for (std::size_t j = i + 1; j < std::size(kFixedCommands); ++j) {
      if (kFixedCommands[i].name == kFixedCommands[j].name) return false;
    }
  }
  return true;
}

constexpr bool AddressesAscending() {
  for (std::size_t i = 1; i < std::size(kRegisters); ++i) {
    // The strict comparison of neighbours rules out duplicates as well as disorder.
    if (kRegisters[i - 1].address >= kRegisters[i].address) return false;
  }
  return true;
}

constexpr std::size_t ReadButtonCount() {
  std::size_t n = 0;
  for (const auto& r : kRegisters) n += r.Readable() ? 1 : 0;
  return n;
}

constexpr std::size_t SetButtonCount() {
  std::size_t n = 0;
  for (const auto& r : kRegisters) n += r.HasSetButton() ? 1 : 0;
  return n;
}

// A read kind that repeated another, or took a kind with a meaning of its own, would send its
// replies into the wrong field.
constexpr bool ReadKindsDistinct() {
  for (std::size_t i = 0; i < std::size(kRegisters); ++i) {
    // A row without a read button keeps the default kind 0, which the test below would reject as
    // kLogOnlyKind.
    if (!kRegisters[i].Readable()) continue;
    const int kind = kRegisters[i].read.kind;
    if (kind == kIntakeOffKind || kind == kLogOnlyKind || kind == kResetConfirmKind) return false;
    for (std::size_t j = i + 1; j < std::size(kRegisters); ++j) {
      if (kRegisters[j].Readable() && kRegisters[j].read.kind == kind) return false;
    }
  }
  return true;
}

// Every read button, set button and fixed command's button, each once.
constexpr bool ButtonsUnique() {
  // 21 + 16 + 6 = 43 names. The loops below fill the array under the same conditions that are
  // counted here, so k ends exactly at n.
  constexpr std::size_t n = ReadButtonCount() + SetButtonCount() + std::size(kFixedCommands);
  std::array<std::string_view, n> names{};
  std::size_t k = 0;
  for (const auto& r : kRegisters) {
    if (r.Readable()) names[k++] = r.read.button;
    if (r.HasSetButton()) names[k++] = r.write.button;
  }
  for (const auto& f : kFixedCommands) names[k++] = f.button;
  for (std::size_t i = 0; i < n; ++i) {
    // Only a fixed command can fail this, as register buttons are collected only when they have a
    // name.
    if (names[i].empty()) return false;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}

constexpr bool IsListDecoding(Decoding d) {
  return d == Decoding::LowByteListIndex || d == Decoding::SensorType;
}

// These encodings start from a selected index; the others take a fixed value or the number in a
// field.
constexpr bool IsListEncoding(WriteEncoding e) {
  return e == WriteEncoding::ListIndex || e == WriteEncoding::SensorTypeCode ||
         e == WriteEncoding::SplitListIndex;
}

// A list register is read and written as a list, and no other register is.
constexpr bool ListsConsistent() {
  for (const auto& r : kRegisters) {
    // An index travels in the low byte, 0 to 255, so 256 entries are the most a list can hold.
    if (r.entries.size() > 256) return false;
    // Script names are matched to entries by position, so a partial list would shift or lose
    // names.
    if (!r.scriptNames.empty() && r.scriptNames.size() != r.entries.size()) return false;
    if (r.Readable() && IsListDecoding(r.read.decoding) != r.IsList()) return false;
    if (r.HasSetButton()) {
      if (IsListEncoding(r.write.encoding) != r.IsList()) return false;
      // Encoding and source are separate columns: a row with ListIndex but FieldText passes the
      // line above and is caught here.
      if ((r.write.source == ValueSource::ListSelection) != r.IsList()) return false;
      if (r.write.selectionRequired && r.write.source != ValueSource::ListSelection) return false;
    }
    if (r.limit.range && r.limit.min > r.limit.max) return false;
  }
  return true;
}

constexpr bool FixedCommandsOnCatalogueRegisters() {
  for (const auto& f : kFixedCommands) {
    bool found = false;
    for (const auto& r : kRegisters) {
      // Addresses are unique, so at most one row sets found; a register with a set button leaves
      // it false.
      if (r.address == f.address) found = !r.HasSetButton();
    }
    if (!found) return false;
    // A script names the values of a register apart: "on" writes one value only.
    for (const auto& g : kFixedCommands) {
      // "on" may occur at two different addresses, as it does for setting mode and automatic
      // sending. An empty value name is exempt, because restart and reset are no settings.
      if (&g != &f && g.address == f.address && !f.valueName.empty() &&
          g.valueName == f.valueName) {
        return false;
      }
    }
  }
  return true;
}

// Constexpr so that the assertions below can use it too; FindRegisterAt offers the same search to
// other files.
constexpr const Register* RegisterAt(std::uint16_t address) {
  for (const auto& r : kRegisters) {
    if (r.address == address) return &r;
  }
  return nullptr;
}

static_assert(NamesWellFormedAndUnique(), "script names must be unique lower-case ASCII");
static_assert(AddressesAscending(), "registers must be listed once each, in address order");
static_assert(ReadKindsDistinct(),
              "read kinds must be unique and none of -1 (intake off), 0 (log only), 4 (reset)");
static_assert(ButtonsUnique(), "every button must have one row and a name");
static_assert(ListsConsistent(), "a list register must be read and written as its list");
static_assert(FixedCommandsOnCatalogueRegisters(),
              "a fixed command writes a register that has no set button, each value named once");
// Adding or removing a button in the tables means changing these counts with it. Three of the 24
// registers have no read button: restart, reset and setting mode.
static_assert(ReadButtonCount() == 21 && SetButtonCount() == 16 && std::size(kFixedCommands) == 6,
              "the window has 21 read buttons, 16 set buttons and 6 fixed commands");
// EntryIndex gives -1 for a missing entry; with the present list the two are 8 and 5.
static_assert(kUnsupportedBaudIndex >= 0 && kFallbackBaudIndex >= 0,
              "the guard of bt needs both of its entries in the baud list");
// Compares pointers, not contents: the baud row must use the very list from which the guard's
// indexes were computed.
static_assert(RegisterAt(registers::kBaudRate)->entries.data() == std::data(kBaudEntries));
static_assert(EntryIndex(kStopBitsEntries, kUnsupportedStopEntry) >= 0);
static_assert(std::size(kSensorEntries) + 1 == registers::kSensorTypeCount,
              "every sensor entry has a code; the last code has no entry");

}  // namespace

// The match is exact and case-sensitive. An empty name finds nothing, since no row may have one.
const Register* FindRegister(std::string_view name) {
  const auto* it = std::find_if(std::begin(kRegisters), std::end(kRegisters),
                                [&](const Register& r) { return r.name == name; });
  return it == std::end(kRegisters) ? nullptr : it;
}

const Register* FindRegisterAt(std::uint16_t address) { return RegisterAt(address); }

const AutoSendFormat* AutoSendFormatOf(std::span<const std::uint8_t> frame) {
  // The length test comes first because the function code and byte count are read from positions 1
  // and 2.
  if (frame.size() < 3 || frame[1] != codec::kReadHolding) return nullptr;
  for (const auto& format : kAutoSendFormats) {
    const std::size_t bytes = 2u * format.count;
    // The 5 covers station, function, byte count and two CRC bytes: one register gives byte count
    // 2 and 7 bytes, five give 10 and 15. An ordinary read reply of the same size matches as well,
    // so the caller must know from context which one it has.
    if (frame[2] == bytes && frame.size() == 5 + bytes) return &format;
  }
  return nullptr;
}

const FixedCommand* FindFixedCommand(std::string_view name) {
  const auto* it = std::find_if(std::begin(kFixedCommands), std::end(kFixedCommands),
                                [&](const FixedCommand& f) { return f.name == name; });
  return it == std::end(kFixedCommands) ? nullptr : it;
}

}  // namespace device
