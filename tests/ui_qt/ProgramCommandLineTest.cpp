// The built program's command line with no display at all: answered before Qt needs one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "version/Version.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell as a separate process and compares its exit status and
// both output streams with what is expected. RunProgram sends the streams to files, reads them
// back with Slurp into an Outcome and removes the files, so each test starts afresh. The status
// stays -1 until a run has filled it in.
struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program with args (already quoted for the shell), without DISPLAY, WAYLAND_DISPLAY
// or QT_QPA_PLATFORM, so that making a window would abort it.
Outcome RunProgram(const std::string& args) {
  // The process id in the name keeps test processes that run at the same time apart.
  const fs::path dir = fs::temp_directory_path() / ("tw17_cli_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              std::string(TW17_PROGRAM) + "' " + args + " >'" +
                              (dir / "out").string() + "' 2>'" + (dir / "err").string() +
                              "' </dev/null";
  const int raw = std::system(command.c_str());
  Outcome run;
  // An end by signal counts as 128 plus the signal's number, so an abort (6) gives 134 and cannot
  // be taken for the expected 0 or 2.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = Slurp(dir / "out");
  run.err = Slurp(dir / "err");
  fs::remove_all(dir);
  return run;
}

TEST(ProgramCommandLineTest, HelpWithoutADisplayPrintsTheTextAndEndsWithZero) {
  const Outcome run = RunProgram("--help");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("usage: tw17 ")) << run.out;
  EXPECT_NE(run.out.find("TW17_SERIAL_PORTS"), std::string::npos);
  EXPECT_NE(run.out.find("tw17.conf"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST(ProgramCommandLineTest, VersionWithoutADisplayPrintsTheVersionAndEndsWithZero) {
  const Outcome run = RunProgram("--version");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, version::VersionLine("tw17"));
}

TEST(ProgramCommandLineTest, AnUnknownOptionEndsWithTwoAndAMessage) {
  const Outcome run = RunProgram("--frobnicate");
  EXPECT_EQ(run.status, 2);
  // The complaint belongs on the error stream alone.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tw17: unknown option '--frobnicate'\nTry 'tw17 --help'.\n");
}

}  // namespace
