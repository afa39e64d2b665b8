// The program's command line, read before any window or display is made: --help and --version
// answer and end the program; Qt's own options (-platform NAME, -style NAME, ... also with two
// dashes or NAME after '=') are left for Qt; anything else is refused with status 2, as the
// window takes no arguments. Standard C++ only.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "version/Version.h"

namespace window {

// What the help text tells about this installation.
struct HelpFacts {
  std::string program = "tw17";  // the executable's name without extension
  std::string version{version::Version()};
  // Where the two stored choices live: a file path, or a registry key on Windows.
  std::string settingsLocation;
  bool portsFromEnvironment = true;  // TW17_SERIAL_PORTS is read (POSIX)
  bool qtOptions = true;  // Qt's own options are taken (the Qt program; not tw17.exe on Win32)
};

struct CommandLineAnswer {
  enum class Action { OpenWindow, Exit };
  Action action = Action::OpenWindow;
  int status = 0;    // the exit status with Action::Exit
  std::string out;   // for standard output
  std::string err;   // for standard error
};

// args: the arguments after the program name.
CommandLineAnswer ReadCommandLine(std::span<const std::string_view> args, const HelpFacts& facts);

std::string HelpText(const HelpFacts& facts);

}  // namespace window
