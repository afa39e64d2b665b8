/*
 * Builds CSV rows and checks the file they are to be appended to. CsvRow makes the header as well
 * as the rows, and PrepareRecord compares that header byte for byte with the start of the file.
 * CsvText belongs before CsvRow, on the bare field, because quoting puts a quote in front.
 */
#include "cli/Csv.h"

#include <cstdio>

namespace cli {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

std::string CsvRow(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) row += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      row += f;
      continue;
    }
    row += '"';
    for (char c : f) {
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  return row + "\n";
}

bool PrepareRecord(Environment& env, const std::string& path, const std::string& header,
                   bool excel, std::string& why) {
  std::string start;
  if (env.FileExists(path)) {
    // Enough for the header it holds too, to name its columns.
    if (!env.ReadFileStart(path, header.size() + kBom.size() + 4096, start, why)) return false;
  }
  if (start.empty()) {
    return env.WriteFile(path, (excel ? std::string(kBom) : std::string()) + header, why);
  }
  std::string_view head = start;
  if (head.starts_with(kBom)) head.remove_prefix(kBom.size());
  // header includes its line end, so a file with more columns is refused too: "a,b,c\n" does not
  // begin with "a,b\n".
  if (!head.starts_with(header)) {
    const auto end = head.find('\n');
    why = "it holds other columns (" + std::string(head.substr(0, end)) +
          "); give a new file for these: " + header.substr(0, header.size() - 1);
    return false;
  }
  return true;
}

std::string CsvText(std::string_view text) {
  if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos) {
    return "'" + std::string(text);
  }
  return std::string(text);
}

std::string Crc32Text(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : text) {
    crc ^= static_cast<std::uint8_t>(c);
    // 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the constant is
    // mixed in only for a 1 bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", crc ^ 0xFFFFFFFFu);
  return hex;
}

}  // namespace cli
