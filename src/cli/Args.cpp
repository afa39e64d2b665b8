/*
 * Turns argument strings into a command, operands and option values, and number text into
 * range-checked numbers. ParseArgs makes one pass over argv and asks FindOption for each name,
 * because the definition decides whether a value follows. The command may stand after its options,
 * so the allowed check runs only once the pass is done. Failures come back as nullopt; ParseArgs
 * also sets why, while callers of the number parsers word their own message.
 */
#include "cli/Args.h"

#include <charconv>
#include <functional>

#include "device/NumberText.h"

namespace cli {

// For a repeatable option this is the last value given. A flag gives an empty string, not nullopt,
// since ParseArgs stores "" for it.
std::optional<std::string> Args::Get(std::string_view name) const {
  const auto it = options.find(name);
  if (it == options.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Args::All(std::string_view name) const {
  const auto it = options.find(name);
  return it == options.end() ? std::vector<std::string>{} : it->second;
}

const OptionDef* FindOption(std::span<const OptionDef> defs, std::string_view name) {
  for (const auto& def : defs) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

std::optional<Args> ParseArgs(
    std::span<const std::string> argv, std::span<const OptionDef> known,
    const std::function<bool(std::string_view command, std::string_view option)>& allowed,
    std::string& why) {
  Args args;
  std::vector<std::string> operands;
  bool operandsOnly = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (operandsOnly) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      args.options["help"].push_back("");
      continue;
    }
    if (!arg.starts_with("-") || arg == "-") {
      operands.push_back(arg);
      continue;
    }
    if (!arg.starts_with("--")) {
      why = "unknown option " + arg + " (options are written --name)";
      return std::nullopt;
    }
    const auto eq = arg.find('=');
    // For "--every=5" the '=' is at index 7, so the name is the 5 characters from index 2:
    // "every".
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionDef* def = FindOption(known, name);
    if (def == nullptr) {
      why = "unknown option --" + name;
      return std::nullopt;
    }
    std::string value;
    if (def->valueName.empty()) {
      if (eq != std::string::npos) {
        why = "--" + name + " takes no value";
        return std::nullopt;
      }
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argv.size()) {
      // The next argument is taken whatever it looks like, so a value may begin with a dash; the
      // increment keeps the loop from parsing it again.
      value = argv[++i];
    } else {
      why = "--" + name + " needs a value (" + std::string(def->valueName) + ")";
      return std::nullopt;
    }
    auto& values = args.options[name];
    // operator[] has just created the entry if it was new, so an empty list means first use.
    if (!values.empty() && !def->repeatable) {
      why = "--" + name + " is given twice";
      return std::nullopt;
    }
    values.push_back(value);
  }
  if (!operands.empty()) {
    args.command = operands.front();
    operands.erase(operands.begin());
  }
  args.operands = std::move(operands);
  for (const auto& [name, values] : args.options) {
    if (name != "help" && !allowed(args.command, name)) {
      why = "--" + name + (args.command.empty() ? " needs a command"
                                               : " is not an option of " + args.command);
      return std::nullopt;
    }
  }
  return args;
}

std::optional<long long> ParseWhole(std::string_view text, long long min, long long max) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "5x"; empty text already fails in from_chars.
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint64_t> ParseSeconds(std::string_view text, std::uint64_t minMs,
                                          std::uint64_t maxMs) {
  const auto decimal = device::ParseDecimal(text, ".");
  // At most three decimals means that scaling to milliseconds drops nothing: "1.25" becomes 1250.
  if (!decimal || decimal->negative || decimal->fraction.size() > 3) return std::nullopt;
  const auto ms = device::RoundScaled(*decimal, 3);
  if (!ms || *ms < 0) return std::nullopt;
  const auto value = static_cast<std::uint64_t>(*ms);
  if (value < minMs || value > maxMs) return std::nullopt;
  return value;
}

}  // namespace cli
