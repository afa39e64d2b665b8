// The baud table: rates the serial library can set, and its code for each.
#pragma once

#include <cstdint>

namespace serial {

struct BaudRow {
  std::int32_t rate;
  std::int32_t code;
};

inline constexpr int kBaudTableRows = 20;

// Fills the baud table on the first call in the process; later calls do nothing.
void InitCodeTables();

// Code of the first row whose rate equals rate exactly; -1 when none does.
std::int32_t BaudToCode(std::int32_t rate);

// Rate of a code; -1 for a code not in the table (used by the back ends).
std::int32_t CodeToBaud(std::int32_t code);

}  // namespace serial
