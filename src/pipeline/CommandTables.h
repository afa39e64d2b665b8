// The read side and the write side of the register map as the window's buttons use them: one
// row per button, taken from the register catalogue (device/Catalogue.h) at compile time. The read
// buttons come in address order; the set buttons likewise, then the fixed commands.
// pipeline::Protocol walks these tables; nothing else holds per-button behaviour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/Catalogue.h"

namespace pipeline {

struct ReadCommand {
  std::string_view button;
  std::uint16_t reg;
  int kind;  // ReplyKind the button sets
  device::Clear clear;
  device::Decoding decoding;
  std::string_view target;
};

struct WriteCommand {
  std::string_view button;
  std::uint16_t reg;
  device::ValueSource source;
  std::string_view control;  // field or list the value comes from; empty for fixed values
  std::uint16_t fixedValue;
  device::WriteEncoding encoding;
  int kind;  // ReplyKind the button sets
  bool selectionRequired;
};

namespace command_tables {

constexpr std::size_t CountReadable() {
  std::size_t n = 0;
  for (const auto& r : device::kRegisters) n += r.Readable() ? 1 : 0;
  return n;
}

constexpr std::size_t CountWithSetButton() {
  std::size_t n = 0;
  for (const auto& r : device::kRegisters) n += r.HasSetButton() ? 1 : 0;
  return n;
}

constexpr auto MakeReadCommands() {
  std::array<ReadCommand, CountReadable()> rows{};
  std::size_t i = 0;
  for (const auto& r : device::kRegisters) {
    if (!r.Readable()) continue;
    rows[i++] = {r.read.button, r.address, r.read.kind, r.read.clear, r.read.decoding,
                 r.read.target};
  }
  return rows;
}

constexpr auto MakeWriteCommands() {
  std::array<WriteCommand, CountWithSetButton() + std::size(device::kFixedCommands)> rows{};
  std::size_t i = 0;
  for (const auto& r : device::kRegisters) {
    if (!r.HasSetButton()) continue;
    rows[i++] = {r.write.button, r.address, r.write.source, r.write.control, 0,
                 r.write.encoding, device::kLogOnlyKind, r.write.selectionRequired};
  }
  for (const auto& f : device::kFixedCommands) {
    rows[i++] = {f.button, f.address, device::ValueSource::Fixed, {}, f.value,
                 device::WriteEncoding::Fixed, f.kind, false};
  }
  return rows;
}

}  // namespace command_tables

inline constexpr auto kReadCommands = command_tables::MakeReadCommands();
inline constexpr auto kWriteCommands = command_tables::MakeWriteCommands();

inline constexpr std::size_t kReadCommandCount = kReadCommands.size();
inline constexpr std::size_t kWriteCommandCount = kWriteCommands.size();

}  // namespace pipeline
