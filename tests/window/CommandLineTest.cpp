// The program's command line: what ends the program before a window, and what opens it.
#include "window/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using window::CommandLineAnswer;

const window::HelpFacts kFacts{.program = "tw17",
                               .version = "1.0",
                               .settingsLocation = "/home/tech/.config/tw17.conf",
                               .portsFromEnvironment = true};

CommandLineAnswer Read(std::vector<std::string_view> args) {
  return window::ReadCommandLine(args, kFacts);
}

TEST(CommandLineTest, HelpAndVersionEndTheProgramWithStatusZero) {
  for (std::string_view help : {"--help", "-h"}) {
    const CommandLineAnswer answer = Read({help});
    EXPECT_EQ(answer.action, CommandLineAnswer::Action::Exit) << help;
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, window::HelpText(kFacts));
    EXPECT_EQ(answer.err, "");
  }
  const CommandLineAnswer version = Read({"--version"});
  EXPECT_EQ(version.action, CommandLineAnswer::Action::Exit);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tw17 1.0\n");
  // The first of them wins, whatever follows.
  EXPECT_EQ(Read({"--version", "--bogus"}).status, 0);
  EXPECT_EQ(Read({"--version", "--help"}).out, "tw17 1.0\n");
}

TEST(CommandLineTest, TheHelpTellsWhatTheProgramIsThePortVariableAndTheStore) {
  const std::string help = window::HelpText(kFacts);
  for (std::string_view part : {"usage: tw17", "TW17 temperature transmitter", "--version",
                                "TW17_SERIAL_PORTS", "N=PATH", "/home/tech/.config/tw17.conf",
                                "ComPort", "Baudrate"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  window::HelpFacts windows = kFacts;
  windows.portsFromEnvironment = false;
  windows.settingsLocation = "HKEY_CURRENT_USER\\Software\\tw17\\Config";
  const std::string windowsHelp = window::HelpText(windows);
  EXPECT_EQ(windowsHelp.find("TW17_SERIAL_PORTS"), std::string::npos);
  EXPECT_NE(windowsHelp.find("COMn"), std::string::npos);
  EXPECT_NE(windowsHelp.find("HKEY_CURRENT_USER\\Software\\tw17\\Config"), std::string::npos);
}

TEST(CommandLineTest, AnythingElseIsRefusedWithStatusTwoAndOpensNoWindow) {
  struct Case {
    std::vector<std::string_view> args;
    std::string err;
  } cases[] = {
      {{"--bogus"}, "tw17: unknown option '--bogus'\nTry 'tw17 --help'.\n"},
      {{"-x"}, "tw17: unknown option '-x'\nTry 'tw17 --help'.\n"},
      {{"--reverse=1"}, "tw17: unknown option '--reverse=1'\nTry 'tw17 --help'.\n"},
      {{"COM3"}, "tw17: unexpected argument 'COM3'\nTry 'tw17 --help'.\n"},
      {{"-"}, "tw17: unexpected argument '-'\nTry 'tw17 --help'.\n"},
      {{"-platform"}, "tw17: missing value for '-platform'\nTry 'tw17 --help'.\n"},
      {{"-style", "Windows", "--helpme"}, "tw17: unknown option '--helpme'\nTry 'tw17 --help'.\n"},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer answer = Read(c.args);
    EXPECT_EQ(answer.action, CommandLineAnswer::Action::Exit) << c.args[0];
    EXPECT_EQ(answer.status, 2) << c.args[0];
    EXPECT_EQ(answer.err, c.err);
    EXPECT_EQ(answer.out, "");
  }
}

TEST(CommandLineTest, NoArgumentsOrQtsOwnOptionsOpenTheWindow) {
  const std::vector<std::string_view> cases[] = {
      {},
      {"-platform", "offscreen"},
      {"--platform", "xcb"},
      {"-style=Windows"},
      {"-reverse", "-qwindowtitle", "TW17 -help"},  // a value is not read as an option
  };
  for (const auto& args : cases) {
    const CommandLineAnswer answer = Read(args);
    EXPECT_EQ(answer.action, CommandLineAnswer::Action::OpenWindow) << args.size();
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "");
  }
}

// tw17.exe on Win32 has no Qt: its help names no Qt options and it refuses them.
TEST(CommandLineTest, WithoutQtTheQtOptionsAreUnknown) {
  window::HelpFacts facts = kFacts;
  facts.qtOptions = false;
  facts.portsFromEnvironment = false;
  const std::string help = window::HelpText(facts);
  EXPECT_NE(help.find("usage: tw17 [--help | --version]\n"), std::string::npos) << help;
  EXPECT_EQ(help.find("Qt"), std::string::npos) << help;
  const std::vector<std::string_view> args{"-style", "fusion"};
  const CommandLineAnswer answer = window::ReadCommandLine(args, facts);
  EXPECT_EQ(answer.action, CommandLineAnswer::Action::Exit);
  EXPECT_EQ(answer.status, 2);
  EXPECT_EQ(answer.err, "tw17: unknown option '-style'\nTry 'tw17 --help'.\n");
  EXPECT_EQ(window::ReadCommandLine(std::vector<std::string_view>{}, facts).action,
            CommandLineAnswer::Action::OpenWindow);
}

}  // namespace
