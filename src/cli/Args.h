// tw17ctl's command line: a sub-command, its operands, and options ("--name VALUE",
// "--name=VALUE" or a flag "--name"), anywhere after the program name. Each sub-command says
// which options it takes; anything else is a usage error.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct OptionDef {
  std::string_view name;       // without "--"
  std::string_view valueName;  // "" for a flag
  std::string_view help;
  bool repeatable = false;
};

struct Args {
  std::string command;
  std::vector<std::string> operands;
  std::map<std::string, std::vector<std::string>, std::less<>> options;

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  std::optional<std::string> Get(std::string_view name) const;
  std::vector<std::string> All(std::string_view name) const;
};

// The option of that name among defs; nullptr when there is none.
const OptionDef* FindOption(std::span<const OptionDef> defs, std::string_view name);

// Splits argv[1..] into the command (the first operand), its operands and its options. An
// option's name tells whether it takes a value (known: every option of every command, with
// the same meaning wherever it appears); allowed(command, name) tells whether the command
// takes it. "--help" and "-h" are always accepted. nullopt with why on a usage error.
std::optional<Args> ParseArgs(
    std::span<const std::string> argv, std::span<const OptionDef> known,
    const std::function<bool(std::string_view command, std::string_view option)>& allowed,
    std::string& why);

// A whole number from min to max, nullopt otherwise.
std::optional<long long> ParseWhole(std::string_view text, long long min, long long max);
// Seconds with up to three decimals, as milliseconds, from minMs to maxMs.
std::optional<std::uint64_t> ParseSeconds(std::string_view text, std::uint64_t minMs,
                                          std::uint64_t maxMs);

}  // namespace cli
