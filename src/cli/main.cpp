// tw17ctl: the command-line tool. Everything but the real environment is in cli::Run.
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

#include "cli/Commands.h"
#include "cli/SystemEnvironment.h"
#include "version/Version.h"

namespace {

// The arguments as UTF-8. On Windows argv is in the ANSI code page, which cannot hold every
// character of a file name; the wide command line can.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
      const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      std::string arg(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
      if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
      args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The labels are UTF-8; a console shows them so only in that code page.
  SetConsoleOutputCP(CP_UTF8);
#endif
  const std::vector<std::string> args = Arguments(argc, argv);
  const auto env = cli::MakeSystemEnvironment();
  if (args.size() == 1 && args[0] == "--version") {
    env->Out() << version::VersionLine("tw17ctl");
    return 0;
  }
  return cli::Run(args, *env);
}
