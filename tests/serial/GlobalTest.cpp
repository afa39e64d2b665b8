/*
 * Checks the lookup between baud rates and the serial library's codes in both directions, with -1
 * as the answer for anything outside the table. InitCodeTables comes before the lookups that
 * expect a match.
 */
#include <gtest/gtest.h>

#include "serial/Global.h"

namespace {

struct Row {
  std::int32_t rate;
  std::int32_t code;
};

// The table as the serial library numbers its rates; 43000 and 56000 are deliberately absent.
constexpr Row kExpected[] = {
    {50, 0},     {75, 1},     {110, 2},     {134, 3},     {150, 4},
    {300, 5},    {600, 6},    {1200, 7},    {1800, 8},    {2400, 9},
    {4800, 10},  {7200, 11},  {9600, 12},   {19200, 13},  {38400, 14},
    {57600, 15}, {115200, 16}, {230400, 17}, {460800, 18}, {921600, 19},
};

TEST(GlobalTest, EveryRateMapsToItsCodeAndBack) {
  serial::InitCodeTables();
  for (const Row& row : kExpected) {
    EXPECT_EQ(serial::BaudToCode(row.rate), row.code) << row.rate;
    EXPECT_EQ(serial::CodeToBaud(row.code), row.rate) << row.code;
  }
}

// Neighbours of a listed rate, such as 133 and 135 around 134, must not be rounded to it.
TEST(GlobalTest, OnlyExactRatesMatch) {
  for (const std::int32_t rate : {135, 133, 43000, 56000, 0, -9600, 9601, 1843200}) {
    EXPECT_EQ(serial::BaudToCode(rate), -1) << rate;
  }
  // The codes run from 0 to 19, so these two lie just outside either end.
  EXPECT_EQ(serial::CodeToBaud(20), -1);
  EXPECT_EQ(serial::CodeToBaud(-1), -1);
}

TEST(GlobalTest, InitCodeTablesAgainChangesNothing) {
  serial::InitCodeTables();
  serial::InitCodeTables();
  EXPECT_EQ(serial::BaudToCode(134), 3);
  EXPECT_EQ(serial::BaudToCode(921600), 19);
}

}  // namespace
