// tw17ctl: the command-line tool. Everything but the real environment is in cli::Run.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/SystemEnvironment.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto env = cli::MakeSystemEnvironment();
  return cli::Run(args, *env);
}
