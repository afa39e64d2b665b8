// shell: tw17ctl's commands at a prompt over one open port, for a service engineer at a
// cabinet. Each line is one command as it would follow "tw17ctl" (without the line options,
// which the shell's start gave); its error ends that command, not the shell. Lines from a pipe
// run one after another, and the shell's exit status is the highest of theirs.
#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"

namespace cli {

namespace {

// Commands that open ports or set up the line themselves, and so do not run over the shell's
// open port.
constexpr struct {
  std::string_view name;
  std::string_view why;
} kNotInShell[] = {
    {"shell", "the shell is already running"},
    {"provision", "it serves ports of its own"},
    {"detect", "it tries every port and rate itself"},
    {"scan", "it sets up the line for each rate itself"},
    {"reset", "it changes the line between its sends"},
};

std::optional<std::string_view> WhyNotInShell(std::string_view command) {
  for (const auto& n : kNotInShell) {
    if (n.name == command) return n.why;
  }
  return std::nullopt;
}

// The words of a line: separated by spaces and tabs, "double" or 'single' quotes keep spaces
// in one word; a # at the start of a word begins a comment. nullopt when a quote is not closed.
std::optional<std::vector<std::string>> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (const char ch : line) {
    if (quote != 0) {
      if (ch == quote) {
        quote = 0;
      } else {
        word += ch;
      }
      continue;
    }
    if (ch == ' ' || ch == '\t' || ch == '\r') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    if (ch == '#' && !inWord) break;
    if (ch == '"' || ch == '\'') {
      quote = ch;
    } else {
      word += ch;
    }
    inWord = true;
  }
  if (quote != 0) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string ShellHelp() {
  std::string text =
      "Commands at this prompt (each as after \"tw17ctl\", without the line options):\n";
  const auto add = [&](std::string left, std::string_view summary) {
    left = "  " + left;
    if (left.size() < 26) {
      left.resize(26, ' ');
    } else {
      left += "\n" + std::string(26, ' ');
    }
    text += left + std::string(summary) + "\n";
  };
  for (const Command& command : Commands()) {
    if (!WhyNotInShell(command.name)) add(std::string(command.synopsis), command.summary);
  }
  add("station N", "talk to station N from now on");
  add("help [COMMAND]", "this list, or a command's own help");
  add("quit", "end the shell (also exit, or Ctrl-D)");
  return text;
}

}  // namespace

int RunShell(Context& c) {
  if (!c.args.operands.empty()) return UsageError(c, "takes no arguments");
  SessionRef session;
  if (const auto failed = OpenSession(c, session)) return *failed;
  const bool interactive = c.env.Interactive();
  if (interactive) {
    c.env.Err() << "tw17ctl shell at " << session->Where()
                << "; help lists the commands, quit ends it\n";
  }
  int worst = kExitOk;
  while (true) {
    const auto line = c.env.ReadLine("tw17ctl " + session->Where() + "> ");
    if (!line) break;
    auto words = Words(*line);
    int status = kExitOk;
    if (!words) {
      status = Failure(c, "usage", "a quote is not closed: " + *line, kExitUsage);
    } else if (words->empty()) {
      continue;
    } else if ((*words)[0] == "quit" || (*words)[0] == "exit") {
      break;
    } else if ((*words)[0] == "help" && words->size() == 1) {
      c.env.Out() << ShellHelp();
    } else if ((*words)[0] == "station") {
      const auto station = words->size() == 2 ? ParseWhole((*words)[1], 0, 247) : std::nullopt;
      if (station) {
        session->SetStation(static_cast<std::uint8_t>(*station));
      } else {
        status = Failure(c, "usage", "station: give a station address 0 to 247 (0 is broadcast)",
                         kExitUsage);
      }
    } else if (const auto why = WhyNotInShell((*words)[0])) {
      status = Failure(c, "usage",
                       (*words)[0] + ": not at the shell's prompt: " + std::string(*why) +
                           "; run it outside the shell",
                       kExitUsage);
    } else {
      if (c.json && std::find(words->begin(), words->end(), "--json") == words->end()) {
        words->push_back("--json");
      }
      status = RunAtShell(*words, c.env, *session);
    }
    worst = std::max(worst, status);
    c.env.Out() << std::flush;
    if (c.env.Interrupted()) {
      // Ctrl-C ends the command at hand; at a terminal the shell goes on, a script stops.
      if (!interactive || !c.env.ForgetCtrlC()) break;
    }
  }
  return worst;
}

}  // namespace cli
