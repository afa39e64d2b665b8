// docs/registers.md is checked by comparing it with the rendered catalogue, so every fact of a
// row must reach the text: a changed row that rendered the same would slip past the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "RegisterReference.h"

namespace {

using device::Register;

// Swaps in only the register rows; the other tables stay as CatalogueTables gives them, so a
// difference between two renderings can come only from the rows.
std::string Render(const std::vector<Register>& rows) {
  auto tables = tools::CatalogueTables();
  tables.registers = rows;
  return tools::RegisterReference(tables);
}

// Returns a copy, so that a test can edit rows without touching device::kRegisters.
std::vector<Register> Catalogue() {
  return {std::begin(device::kRegisters), std::end(device::kRegisters)};
}

TEST(RegisterReference, NamesEveryRegisterWithItsAddressAndLabel) {
  const std::string text = tools::RegisterReference(tools::CatalogueTables());
  for (const Register& r : device::kRegisters) {
    char address[8];
    // An address up to 0xFFFF takes six characters and the terminator, which fits the eight bytes;
    // address 2 gives 0x0002.
    std::snprintf(address, sizeof address, "0x%04X", r.address);
    const std::string row = std::string("| ") + address + " | `" + std::string(r.name) + "` | " +
                            std::string(r.label) + " |";
    EXPECT_NE(text.find(row), std::string::npos) << row;
  }
  EXPECT_NE(text.find("0x55AA"), std::string::npos);
  EXPECT_NE(text.find("0xAA55"), std::string::npos);
  EXPECT_NE(text.find("this tool's choice"), std::string::npos);
}

TEST(RegisterReference, AChangedRowChangesTheText) {
  const std::string original = Render(Catalogue());
  // These arrays live in the test body, outside the lambdas, so they still exist when Render reads
  // the changed rows.
  const std::string_view otherEntries[] = {"300", "600"};
  const std::string_view otherNames[] = {"p1", "p2"};
  struct Change {
    const char* what;
    std::function<void(std::vector<Register>&)> apply;
  };
  // Each entry changes one fact of one row, picked by its position in the catalogue. The highest
  // index is 11, so at least twelve rows are needed, and reordering the catalogue means checking
  // these indices again. A new field of Register that the text should show needs an entry here.
  const std::vector<Change> changes = {
      {"address", [](auto& rows) { rows[1].address = 0x0002; }},
      {"name", [](auto& rows) { rows[0].name = "temp"; }},
      {"label", [](auto& rows) { rows[0].label = "温度"; }},
      {"meaning", [](auto& rows) { rows[4].meaning = "something else"; }},
      {"shown", [](auto& rows) { rows[3].shown = false; }},
      {"read side dropped", [](auto& rows) { rows[10].read = {}; }},
      {"write side dropped", [](auto& rows) { rows[3].write = {}; }},
      {"decoding", [](auto& rows) { rows[3].read.decoding = device::Decoding::Unsigned16; }},
      {"encoding",
       [](auto& rows) { rows[1].write.encoding = device::WriteEncoding::SignedInteger; }},
      {"read button", [](auto& rows) { rows[1].read.button = "Command99"; }},
      {"entries", [&](auto& rows) { rows[2].entries = otherEntries; }},
      {"script names", [&](auto& rows) { rows[11].scriptNames = otherNames; }},
      {"limit", [](auto& rows) { rows[3].limit.text = "-10 to 10"; }},
  };
  for (const Change& change : changes) {
    // A fresh copy for each change keeps an earlier change from hiding one that does not reach the
    // text.
    auto rows = Catalogue();
    change.apply(rows);
    // This also fails when a change assigns the value the row already has, since the text then
    // stays the same.
    EXPECT_NE(Render(rows), original) << change.what;
  }
}

}  // namespace
