// Records as CSV for a spreadsheet and for a production record: one header, written once and
// checked when a later run appends (a record with other columns is refused, never mixed),
// fields quoted where they must be, an optional UTF-8 byte-order mark so that Excel opens the
// Chinese labels as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Environment.h"

namespace cli {

// fields as one CSV line ending in "\n": a field with a comma, a quote or a line end is quoted,
// its quotes doubled.
std::string CsvRow(const std::vector<std::string>& fields);

// Makes path ready for rows under header (a CsvRow): a file that is new or empty gets header
// (after a UTF-8 byte-order mark with excel); an existing one must begin with exactly header
// (a mark before it is taken either way). false with why otherwise; nothing is written then.
bool PrepareRecord(Environment& env, const std::string& path, const std::string& header,
                   bool excel, std::string& why);

// Text typed by a person (an operator's name, a file name) for a field: one that begins as a
// spreadsheet formula would (=, +, -, @) gets a leading apostrophe, so that it stays text.
std::string CsvText(std::string_view text);

// CRC-32 (IEEE 802.3) of text as eight hex digits: the profile's checksum in a record.
std::string Crc32Text(std::string_view text);

}  // namespace cli
