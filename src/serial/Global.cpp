/*
 * Translates baud rates to serial library codes and back by linear search of one table, which
 * std::call_once fills from a constant array.
 */
#include "serial/Global.h"

#include <array>
#include <mutex>

namespace serial {
namespace {

constexpr std::array<BaudRow, kBaudTableRows> kRows{{
    {50, 0},     {75, 1},     {110, 2},     {134, 3},     {150, 4},
    {300, 5},    {600, 6},    {1200, 7},    {1800, 8},    {2400, 9},
    {4800, 10},  {7200, 11},  {9600, 12},   {19200, 13},  {38400, 14},
    {57600, 15}, {115200, 16}, {230400, 17}, {460800, 18}, {921600, 19},
}};

// The one piece of global mutable state: filled once, read-only afterwards.
std::array<BaudRow, kBaudTableRows> gBaudTable{};
std::once_flag gFilled;

}  // namespace

void InitCodeTables() {
  std::call_once(gFilled, [] { gBaudTable = kRows; });
}

std::int32_t BaudToCode(std::int32_t rate) {
  // Unfilled rows are {0, 0}, so a search before this call would miss 9600, which otherwise gives
  // 12.
  InitCodeTables();
  for (const BaudRow& row : gBaudTable) {
    if (row.rate == rate) return row.code;
  }
  return -1;
}

std::int32_t CodeToBaud(std::int32_t code) {
  InitCodeTables();
  // Codes are compared by value, so row order need not follow them.
  for (const BaudRow& row : gBaudTable) {
    if (row.code == code) return row.rate;
  }
  return -1;
}

}  // namespace serial
