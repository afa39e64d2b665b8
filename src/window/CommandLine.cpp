/*
 * Turns the arguments into one answer: open the window, or exit with a status and text for the two
 * output streams. ReadCommandLine goes from left to right and the first argument that settles the
 * matter wins, so a bad argument before --help is refused and no help is shown. Nothing is printed
 * here; the caller writes out and err. Qt's options are only checked for form and skipped.
 */
#include "window/CommandLine.h"

#include <array>

namespace window {
namespace {

struct QtOption {
  std::string_view name;  // without dashes
  bool takesValue;
};

// The options QGuiApplication and QApplication take themselves.
constexpr std::array<QtOption, 20> kQtOptions{{
    {"platform", true},      {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},        {"qwindowgeometry", true},    {"qwindowicon", true},
    {"qwindowtitle", true},  {"style", true},              {"stylesheet", true},
    {"session", true},       {"display", true},            {"geometry", true},
    {"name", true},          {"title", true},              {"visual", true},
    {"reverse", false},      {"widgetcount", false},       {"nograb", false},
    {"dograb", false},       {"sync", false},
}};

// The pointer goes into the static table and stays valid; null means the name is not one of Qt's.
const QtOption* FindQtOption(std::string_view name) {
  for (const QtOption& option : kQtOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

CommandLineAnswer Exit(int status, std::string out, std::string err) {
  return CommandLineAnswer{CommandLineAnswer::Action::Exit, status, std::move(out), std::move(err)};
}

}  // namespace

std::string HelpText(const HelpFacts& facts) {
  std::string text = "usage: " + facts.program + " [--help | --version]" +
                     (facts.qtOptions ? " [Qt options]" : "") + "\n" + facts.program +
                     " configures and debugs a TW17 temperature transmitter, a Modbus RTU slave\n"
                     "on an RS-485 line: its window opens a serial port, reads and writes the\n"
                     "module's settings one register at a time and shows every frame in hex.\n"
                     "\n"
                     "  --help      show this text\n"
                     "  --version   show the program's version\n";
  if (facts.qtOptions) text += "Qt's own options (-platform NAME, -style NAME, -reverse, ...) go to Qt.\n";
  text += "\n";
  if (facts.portsFromEnvironment) {
    text +=
        "Serial ports: the list shows the serial devices present as COM1, COM2, ..., USB\n"
        "adapters (ttyUSB*, then ttyACM*) first. TW17_SERIAL_PORTS replaces that list:\n"
        "comma-separated entries N=PATH or PATH, a bare PATH taking the next number, e.g.\n"
        "  TW17_SERIAL_PORTS=\"1=/dev/ttyUSB0,3=/dev/pts/4\" " +
        facts.program + "\n";
  } else {
    text += "Serial ports: port n is COMn; the list shows the ports that can be opened.\n";
  }
  text += "Settings: the port and baud rate chosen at the last open (ComPort and Baudrate\n"
          "in the section Config) are kept in\n  " +
          facts.settingsLocation + "\n";
  return text;
}

CommandLineAnswer ReadCommandLine(std::span<const std::string_view> args, const HelpFacts& facts) {
  const std::string tryHelp = "Try '" + facts.program + " --help'.\n";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") return Exit(0, HelpText(facts), {});
    if (arg == "--version") return Exit(0, facts.program + " " + facts.version + "\n", {});
    if (!arg.starts_with('-') || arg == "-" || arg == "--") {
      return Exit(2, {}, facts.program + ": unexpected argument '" + std::string(arg) + "'\n" +
                             tryHelp);
    }
    // One dash or two mean the same, so "-style" and "--style" both look up "style".
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool inlineValue = equals != std::string_view::npos;
    // "--platform=xcb" is cut to "platform" for the lookup; the messages below still quote the
    // whole argument.
    if (inlineValue) name = name.substr(0, equals);
    const QtOption* option = facts.qtOptions ? FindQtOption(name) : nullptr;
    // A flag given a value, such as "-reverse=1", is refused like an unknown name. Without
    // qtOptions the option is null here, so each dashed argument that gets this far is refused.
    if (option == nullptr || (inlineValue && !option->takesValue)) {
      return Exit(2, {}, facts.program + ": unknown option '" + std::string(arg) + "'\n" + tryHelp);
    }
    if (option->takesValue && !inlineValue) {
      if (i + 1 >= args.size()) {
        return Exit(2, {}, facts.program + ": missing value for '" + std::string(arg) + "'\n" +
                               tryHelp);
      }
      // The value is stepped over unread, even when it looks like an option: "-platform --help"
      // takes "--help" as the platform's name and opens the window.
      ++i;
    }
  }
  // The default answer is OpenWindow with status 0 and no text; no arguments at all end here too.
  return {};
}

}  // namespace window
