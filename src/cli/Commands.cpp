/*
 * Turns a command line into one handler call and an exit status, driven by constant tables. Run
 * and RunAtShell both enter RunWith, which parses the words against the union of the options,
 * answers help itself, looks the command up in kCommands and calls its handler with a Context. A
 * handler can get its line through OpenSession, which opens a new session or borrows the shell's,
 * and can report trouble through UsageError, UsageErrors or Failure, whose result is the status to
 * return. The same tables feed the help texts and the check of which command takes which option.
 */
#include "cli/Commands.h"

#include <algorithm>
#include <ostream>

#include "cli/Json.h"

namespace cli {

namespace {

// Two rules hang on this list besides the help texts. RunWith accepts these options for commands
// with talksToModule set, and OpenSession refuses them at the shell's prompt, where the port is
// already open. An option added here gets both.
constexpr OptionDef kCommonOptions[] = {
    {"port", "COMn|PATH", "serial port (default: the only one present)"},
    {"baud", "RATE", "line rate (default 9600)"},
    {"parity", "none|even|odd", "parity (default none)"},
    {"stop", "1|2", "stop bits (default 1)"},
    {"station", "N", "station address, 0 to 247; 0 is broadcast (default 1)"},
    {"timeout", "MS", "time-out of one try (default: the frames' line time plus 1 s)"},
    {"retries", "N", "tries after the first without an answer (default 2)"},
    {"trace", "", "print every frame in hex with a millisecond time stamp on stderr"},
};
// --json is taken by every command.
constexpr OptionDef kJsonOption[] = {{"json", "", "output for scripts, as JSON"}};

constexpr OptionDef kWriteOptions[] = {
    {"no-verify", "", "do not read the values back"}};
constexpr OptionDef kSaveOptions[] = {{"force", "", "replace FILE if it exists"}};
constexpr OptionDef kApplyOptions[] = {
    {"restart", "", "restart the module afterwards, find it at its new settings and verify"},
    {"dry-run", "", "print the frames that would be sent; send nothing"},
};
// The port row is what lets RunWith pass several --port options to provision. CommandHelp shows it
// in place of the common port row.
constexpr OptionDef kProvisionOptions[] = {
    {"first-station", "N", "station address of the first module (required)"},
    {"record", "FILE", "append one CSV line per module to FILE"},
    {"count", "N", "stop after N modules (default: until Ctrl-C)"},
    {"port", "COMn|PATH", "a port to serve; give it once for each port", true},
    {"detect", "", "also take modules at other settings, found as detect finds them"},
    {"operator", "NAME", "who runs the line, for the record"},
    {"excel", "", "start a new record with a UTF-8 byte-order mark, for Excel"},
};
constexpr OptionDef kLogOptions[] = {
    {"every", "SECONDS", "time between two samples (default 1)"},
    {"csv", "FILE", "also append the samples to FILE as CSV"},
    {"duration", "SECONDS", "stop after this long (default: until Ctrl-C)"},
    {"listen", "", "take the module's automatic sending instead of asking"},
    {"excel", "", "start a new CSV file with a UTF-8 byte-order mark, for Excel"},
};
constexpr OptionDef kRegisterOptions[] = {
    {"format", "dec|hex|signed|float", "how a read shows values (default dec); float takes "
                                       "two registers a value"},
    {"word-order", "high-first|low-first", "which register of a float holds its high half "
                                           "(default high-first)"},
};
// The baud row replaces the common one in this command's help, as it also allows "all". For
// parsing the two count as one option, because KnownOptions keeps the common row, which it meets
// first.
constexpr OptionDef kScanOptions[] = {
    {"stations", "N-M", "the stations to ask (default 1-247)"},
    {"baud", "RATE|all", "line rate, or every rate from 300 to 115200 (default 9600)"},
};
constexpr OptionDef kResetOptions[] = {
    {"wait", "SECONDS", "give up after this long without an echo (default 30)"}};

// ToolHelp lists the commands in the order of these rows. The last three fields of a row are its
// own options, whether it takes the common line options, and its handler. Names must be unique,
// since FindCommand stops at the first match. restart, setting-mode and autosend share RunFixed,
// which can tell them apart by the command name in the Context's args.
constexpr Command kCommands[] = {
    {"ports", "ports", "list the serial ports, numbered as the window lists them",
     "Lists every serial port that can be opened, as COMn with its device. On Linux the\n"
     "numbering comes from TW17_SERIAL_PORTS when it is set (\"1=/dev/ttyUSB0,2=/dev/ttyS0\"),\n"
     "otherwise USB adapters come first, so a single adapter is COM1.\n",
     {}, false, RunPorts},
    {"names", "names", "list the register names, labels and the values each takes",
     "Lists every register: its name for scripts, the window's label, whether it can be read\n"
     "and written, and what a value may be.\n",
     {}, false, RunNames},
    {"detect", "detect",
     "find the port, rate and station at which a module answers",
     "Tries every port present (or the one --port names) at the rates 300 to 115200, with\n"
     "the window's probe (a read of registers 0 to 4 at station 0), and prints port, rate\n"
     "and station of each module that answers. Progress goes to stderr. Connect one module\n"
     "at a time: every module answers station 0.\n",
     {}, true, RunDetect},
    {"read", "read [NAME... | all]", "read registers and print their values (default: all)",
     "Reads each named register (all readable ones without a name or with \"all\") and\n"
     "prints its value: temperatures in degrees with one decimal, lists by their entry. The\n"
     "sensor error marker counts as a failure (exit status 1).\n",
     {}, true, RunRead},
    {"write", "write NAME=VALUE...", "write registers, read each back and compare",
     "Checks every value first (a bad one sends nothing), then writes them in the order\n"
     "given, reading each back. Station, baud, parity and stop bits take effect when the\n"
     "module restarts (tw17ctl restart). Example: write sensor_type=K sensor_correction=-0.5\n",
     kWriteOptions, true, RunWrite},
    {"save", "save FILE", "save the module's settings as a profile (NAME=VALUE lines)",
     "Reads every setting and writes FILE: one NAME=VALUE line each, with a comment naming\n"
     "the module. Edit it and give it to apply or provision. FILE is checked first (its folder\n"
     "exists and takes a new file; an existing one needs --force), before the module is read.\n",
     kSaveOptions, true, RunSave},
    {"apply", "apply FILE", "write a profile's settings and verify them",
     "Checks the whole profile first (errors name the line; nothing is sent), writes the\n"
     "module settings, then the line settings (station, baud, parity, stop bits), and reads\n"
     "every value back. With --restart it restarts the module, finds it at its new settings\n"
     "and verifies there. If the module refuses a value or the port goes, it stops and says\n"
     "exactly which settings were written.\n",
     kApplyOptions, true, RunApply},
    {"provision", "provision FILE --first-station N",
     "set up modules one after another, as on a production line",
     "Waits for a module at the factory settings (station 1, 9600 8N1, or the line options\n"
     "given), applies the profile with station N, restarts it, verifies it at its new\n"
     "settings and prints one line (hardware ID, station, result); then waits for the next\n"
     "module (another hardware ID) and gives it N+1, until Ctrl-C or --count. Several\n"
     "--port options serve several ports side by side, each on its own. With --detect a module\n"
     "that does not answer at the factory settings is looked for at every rate (station 0), as\n"
     "detect does. A port that goes is waited for, and the run goes on when it is back.\n",
     kProvisionOptions, true, RunProvision},
    {"log", "log [NAME...]", "log values with time stamps until Ctrl-C or --duration",
     "Reads the named registers (default: temperature) every --every seconds and prints\n"
     "them with the local time; --csv appends them to a file too. --listen takes the\n"
     "frames the module sends by itself (switch that on with tw17ctl autosend on). A port\n"
     "that goes is waited for, and the log goes on when it is back.\n",
     kLogOptions, true, RunLog},
    {"register", "register read ADDRESS[:COUNT] | write ADDRESS=VALUE",
     "read or write raw holding registers",
     "For registers the catalogue does not name and module firmware this tool does not know.\n"
     "read asks for COUNT registers (default 1, at most 125) from ADDRESS in one request\n"
     "(function 03); write sets one register (function 06) and reads it back. Addresses and\n"
     "values are decimal or hexadecimal after 0x; a value may be negative (-1 is 0xFFFF).\n"
     "Examples: register read 0x0000:5   register read 0x021C:2 --format float\n"
     "          register write 0x010C=20\n",
     kRegisterOptions, true, RunRegister},
    {"scan", "scan", "list every station that answers on the line, with its hardware ID",
     "Asks each station of --stations (default 1-247) once for its hardware ID, with a short\n"
     "time-out scaled to the rate (the frames' line time and 50 ms; --timeout to change it),\n"
     "at --baud (default 9600) or at every rate with --baud all. Progress goes to stderr.\n"
     "A station that answers with a Modbus exception is listed too.\n",
     kScanOptions, true, RunScan},
    {"shell", "shell", "type commands at a prompt over one open port, with history",
     "Opens the port once and takes commands, one a line, as they would follow \"tw17ctl\",\n"
     "without the line options (the shell's own hold for every command). \"station N\" talks\n"
     "to station N from then on, \"help\" lists the commands, \"quit\" or Ctrl-D ends the\n"
     "shell. At a terminal the line can be edited and Up and Down walk the history; Ctrl-C\n"
     "ends the command running, or drops the line being typed. Lines from a pipe or a file\n"
     "run one after another without a prompt; Ctrl-C ends them all. Automatic sending held\n"
     "off by the first read stays off until the shell ends. The exit status is the highest\n"
     "of the commands'. detect, scan, provision and reset set up ports of their own: run\n"
     "them outside the shell. Quotes (\"...\" or '...') keep spaces in a word; # begins a\n"
     "comment.\n",
     {}, true, RunShell},
    {"restart", "restart", "restart the module (new line settings take effect)",
     "Reads the station, baud, parity and stop bits first and says at which the module comes\n"
     "back, then writes the restart guard value 0x55AA to register 0x0025 (this tool's choice\n"
     "of value). A module that answers none of those reads is not restarted.\n",
     {}, true, RunFixed},
    {"reset", "reset",
     "reset to station 1, 9600 8N1 (power the module up after starting it)",
     "The module takes the reset only within two seconds of power-up: start the command,\n"
     "then switch the module on. It sends the reset (guard value 0xAA55 to register 0x0109,\n"
     "this tool's choice) again and again until the module echoes it, for --wait seconds.\n"
     "Without --station it uses broadcast station 0, as the module's address may be unknown.\n",
     kResetOptions, true, RunReset},
    {"setting-mode", "setting-mode on|off", "enter or leave the module's setting mode",
     "Writes 1 (on) or 0 (off) to register 0x010A.\n", {}, true, RunFixed},
    {"autosend", "autosend on|off", "switch the module's automatic sending on or off",
     "Writes 1 (on) or 0 (off) to register 0x000E. The interval and the frame format are\n"
     "the settings autosend_interval and autosend_protocol.\n",
     {}, true, RunFixed},
};

// Names must match exactly, case included. The pointer goes into the constant table, so it stays
// valid for the whole run; nullptr means there is no such command, and callers test for it.
const Command* FindCommand(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool Takes(std::span<const OptionDef> defs, std::string_view name) {
  return FindOption(defs, name) != nullptr;
}

// Gives one line per option in table order. An option with an empty valueName shows just its name,
// as --json does.
std::string OptionLines(std::span<const OptionDef> defs) {
  std::string text;
  for (const auto& def : defs) {
    std::string left = "  --" + std::string(def.name);
    if (!def.valueName.empty()) left += " " + std::string(def.valueName);
    // The help text starts after 26 characters when the left part is shorter than that: "
    // --parity none|even|odd" has 24 and gets two spaces. "  --format dec|hex|signed|float" has
    // 31, so it is kept whole and followed by two spaces.
    if (left.size() < 26) left.resize(26, ' ');
    else left += "  ";
    text += left + std::string(def.help) + "\n";
  }
  return text;
}

std::string ToolHelp() {
  std::string text =
      "tw17ctl - read, write, find, provision and log TW17 temperature transmitters\n"
      "(Modbus RTU slaves on RS-485) from the command line.\n\n"
      "Usage: tw17ctl COMMAND [ARGUMENTS] [OPTIONS]\n"
      "       tw17ctl COMMAND --help     the command's own help\n"
      "       tw17ctl --version          the program's version\n\n"
      "Commands:\n";
  for (const auto& command : kCommands) {
    std::string left = "  " + std::string(command.synopsis);
    // A synopsis too wide for the column sends its summary to the next line. "  provision FILE
    // --first-station N" has 34 characters, so a line break and 26 spaces follow, while "  read
    // [NAME... | all]" with 22 is padded by four.
    if (left.size() < 26) left.resize(26, ' ');
    else left += "\n" + std::string(26, ' ');
    text += left + std::string(command.summary) + "\n";
  }
  text +=
      "\nOptions of the commands that talk to a module:\n" + OptionLines(kCommonOptions) +
      OptionLines(kJsonOption) +
      "\nExit status: 0 when everything asked was done and verified; 1 when the module\n"
      "refused, did not answer or a check failed; 2 for a bad command line or input (then\n"
      "nothing was sent); 3 when the port cannot be opened.\n\n"
      "Examples:\n"
      "  tw17ctl ports\n"
      "  tw17ctl read all --port COM1\n"
      "  tw17ctl write station=5 baud=19200 --port COM1 && tw17ctl restart --port COM1\n"
      "  tw17ctl log temperature --every 10 --csv day.csv\n"
      "  tw17ctl shell --port COM1\n\n"
      "Register names: tw17ctl names. More: docs/cli.md and docs/registers.md.\n";
  return text;
}

std::string CommandHelp(const Command& command) {
  std::string summary(command.summary);
  // The table's summaries begin in lower case and have no full stop, which suits the list in
  // ToolHelp. Here they stand as a sentence: the first letter is lowered by 32 in code, so 'l'
  // (108) becomes 'L' (76), and a stop is added below. The range test leaves other characters
  // alone.
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') summary[0] -= 'a' - 'A';
  std::string text = "Usage: tw17ctl " + std::string(command.synopsis) +
                     (command.talksToModule ? " [OPTIONS]" : "") + "\n\n" + summary + ".\n\n" +
                     std::string(command.help);
  if (!command.options.empty()) text += "\nOptions:\n" + OptionLines(command.options);
  if (command.talksToModule) {
    std::string common;
    for (const auto& def : kCommonOptions) {
      // A common option that the command lists itself was already printed above in its own
      // wording, so it is skipped here: port for provision, baud for scan. The span of one element
      // lets OptionLines format a single row.
      if (!Takes(command.options, def.name)) common += OptionLines(std::span(&def, 1));
    }
    text += "\nLine options:\n" + common;
  }
  text += OptionLines(kJsonOption);
  return text;
}

// Builds the list for ParseArgs with each option name once, before it is known which command was
// typed. Where a name occurs in several tables the first definition wins, and the common options
// go in first. Whether the typed command takes an option is decided by the callback in RunWith.
std::vector<OptionDef> KnownOptions() {
  std::vector<OptionDef> known(std::begin(kCommonOptions), std::end(kCommonOptions));
  known.push_back(kJsonOption[0]);
  for (const auto& command : kCommands) {
    for (const auto& def : command.options) {
      if (!Takes(known, def.name)) known.push_back(def);
    }
  }
  // --port may be repeated where a command says so; the command checks the count.
  for (auto& def : known) {
    // The loop above dropped provision's own port row as a duplicate, so the mark has to be set on
    // the common row. RunWith later turns down a second --port for commands without a port row.
    if (def.name == "port") def.repeatable = true;
  }
  return known;
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

// With --json this is just Failure with the code "usage". The text form differs from Failure's by
// its second line, which names the command's help.
int UsageError(Context& c, const std::string& why) {
  if (c.json) return Failure(c, "usage", why, kExitUsage);
  c.env.Err() << "tw17ctl " << c.args.command << ": " << why << "\n"
              << "See: tw17ctl " << c.args.command << " --help\n";
  return kExitUsage;
}

int UsageErrors(Context& c, const std::vector<std::string>& whys, const std::string& footer) {
  if (c.json) {
    JsonValue list = JsonValue::array();
    for (const auto& why : whys) list.push_back(why);
    // The main message is the first of whys, so a script that reads nothing else still gets a
    // reason; the full list follows under "errors". The footer is used only when whys is empty and
    // is otherwise left out of the JSON.
    JsonValue error = ErrorObject("usage", whys.empty() ? footer : whys.front());
    error["errors"] = list;
    c.env.Out() << JsonLine({{"ok", false}, {"error", error}});
    return kExitUsage;
  }
  for (const auto& why : whys) c.env.Err() << "tw17ctl " << c.args.command << ": " << why << "\n";
  if (!footer.empty()) c.env.Err() << footer << "\n";
  return kExitUsage;
}

// JSON goes to Out and text to Err, so a script finds the error object where it reads results.
// status comes back unchanged, which lets a caller report and leave in one return statement.
int Failure(Context& c, std::string_view code, const std::string& why, int status) {
  if (c.json) {
    c.env.Out() << JsonLine({{"ok", false}, {"error", ErrorObject(code, why)}});
  } else {
    c.env.Err() << "tw17ctl " << c.args.command << ": " << why << "\n";
  }
  return status;
}

// A returned outcome that holds a status means a failure that has already been reported, so the
// caller only has to return that status and should print nothing more.
OpenOutcome OpenSession(Context& c, std::unique_ptr<Session>& session,
                        std::uint8_t stationDefault) {
  std::string why;
  // This value stands unless ConnectionFrom sets another through the pointer. While it is
  // kExitUsage, a missing connection is blamed on the options and the user is pointed to the help;
  // with another status it is reported as a port failure with the cause Missing.
  int status = kExitUsage;
  auto connection = ConnectionFrom(c.args, c.env, why, stationDefault, &status);
  if (!connection) {
    if (status == kExitUsage) return {UsageError(c, why), serial::OpenCause::None};
    return {Failure(c, "port", why, status), serial::OpenCause::Missing};
  }
  // session is filled before Open is tried, so it is not null after a failed Open. The outcome,
  // not the pointer, tells whether the session can be used.
  session = std::make_unique<Session>(c.env, *connection);
  // The flag is a local of RunWith, read once the handler has returned. A session held by a local
  // of the handler ends before that, so what it reports at its end still counts.
  session->ReportLeftOffTo(c.leftOff);
  if (!session->Open(why)) {
    return {Failure(c, "port", why, session->OpenFailureStatus()), session->OpenCause()};
  }
  return {};
}

// Without a shell this opens a session through the other overload. At the shell it opens nothing,
// and stationDefault has no effect there.
OpenOutcome OpenSession(Context& c, SessionRef& session, std::uint8_t stationDefault) {
  if (c.shell == nullptr) {
    std::unique_ptr<Session> own;
    const OpenOutcome outcome = OpenSession(c, own, stationDefault);
    // An outcome converts to true on failure, so the session is handed over only after a
    // successful open. Otherwise own is destroyed here and the caller's SessionRef stays as it
    // was; a handler must return before using it.
    if (!outcome) session.Own(std::move(own));
    return outcome;
  }
  // The first line option found, in table order, ends the command before the session is borrowed.
  // --json is not in this table, so it can still be given for a single command at the prompt.
  for (const auto& def : kCommonOptions) {
    if (!c.args.Has(def.name)) continue;
    std::string why = "--" + std::string(def.name) +
                      ": a line option; the shell's start gives it for every command";
    if (def.name == "station") why += " (station N changes the station)";
    return {UsageError(c, why), serial::OpenCause::None};
  }
  session.Borrow(*c.shell);
  return {};
}

namespace {

// The order of the steps matters: a parse error comes first, then help, then the unknown command,
// then the handler. Help returns before a Context exists, so it runs no handler. shell is nullptr
// for a call from outside the shell and is passed on in the Context.
int RunWith(std::span<const std::string> argv, Environment& env, Session* shell) {
  const std::vector<OptionDef> known = KnownOptions();
  std::string why;
  const auto args = ParseArgs(
      argv, known,
      [](std::string_view commandName, std::string_view option) {
        if (option == "json") return true;
        // An option belongs to a command through its own table or, with talksToModule, through the
        // common one. --csv passes for log by its table and --port passes for read by the common
        // one, while ports takes neither.
        const Command* command = FindCommand(commandName);
        if (command == nullptr) return false;
        return Takes(command->options, option) ||
               (command->talksToModule && Takes(kCommonOptions, option));
      },
      why);
  // Before the command line is understood, --json anywhere in it asks for a JSON error.
  const bool json = std::find(argv.begin(), argv.end(), "--json") != argv.end();
  // Serves the errors found before there is a Context, which UsageError needs. The text therefore
  // names no command and points to the tool's help.
  const auto fail = [&](const std::string& message) {
    if (json) {
      env.Out() << JsonLine({{"ok", false}, {"error", ErrorObject("usage", message)}});
    } else {
      env.Err() << "tw17ctl: " << message << "\nSee: tw17ctl --help\n";
    }
    return kExitUsage;
  };
  if (!args) return fail(why);
  if (args->command.empty()) {
    if (args->Has("help")) {
      env.Out() << ToolHelp();
      return kExitOk;
    }
    if (json) return fail("no command given");
    // A call without a command gets the whole help on Err with the usage status, whereas --help
    // prints it on Out with status 0. With --json the line above has returned a short error object
    // instead.
    env.Err() << "tw17ctl: no command given\n\n" << ToolHelp();
    return kExitUsage;
  }
  // "help" has no row in kCommands, so it must be caught before the lookup below, which would call
  // it unknown. "help read" prints read's help; with no operand or an unknown one the tool's help
  // is printed, also with status 0.
  if (args->command == "help") {
    const Command* command = args->operands.empty() ? nullptr : FindCommand(args->operands[0]);
    env.Out() << (command ? CommandHelp(*command) : ToolHelp());
    return kExitOk;
  }
  const Command* command = FindCommand(args->command);
  if (command == nullptr) return fail("unknown command \"" + args->command + "\"");
  if (args->Has("help")) {
    env.Out() << CommandHelp(*command);
    return kExitOk;
  }
  bool leftOff = false;
  // The Context holds references to env and the parsed args and a pointer to leftOff, so it is
  // valid only during this call.
  Context context{env, *args, args->Has("json"), &leftOff, shell};
  // Parsing lets a repeated --port through for any command, so the count is checked here, before
  // the handler can open a port. "read --port COM1 --port COM2" ends with the usage status, while
  // provision lists port itself and goes on.
  if (args->All("port").size() > 1 && !Takes(command->options, "port")) {
    return UsageError(context, "--port is given twice");
  }
  const int status = command->run(context);
  // The module was left with its automatic sending off: the run did not end as it began.
  return leftOff && status == kExitOk ? kExitFailed : status;
}

}  // namespace

int Run(std::span<const std::string> argv, Environment& env) { return RunWith(argv, env, nullptr); }

// The Context keeps just a pointer to shell, so the session must live until this returns.
int RunAtShell(std::span<const std::string> words, Environment& env, Session& shell) {
  return RunWith(words, env, &shell);
}

}  // namespace cli
