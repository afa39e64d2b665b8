// tw17-register-doc: writes the register reference, or checks that a file holds it.
//   tw17-register-doc                 prints it
//   tw17-register-doc --write FILE    writes it to FILE
//   tw17-register-doc --check FILE    exit 0 when FILE holds exactly it, 1 when not
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "RegisterReference.h"

namespace {

int Usage() {
  std::cerr << "usage: tw17-register-doc [--write FILE | --check FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = tools::RegisterReference(tools::CatalogueTables());
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  if (argc != 3) return Usage();
  const std::string_view mode = argv[1];
  const std::string path = argv[2];
  if (mode == "--write") {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
      std::cerr << "tw17-register-doc: cannot write " << path << "\n";
      return 1;
    }
    return 0;
  }
  if (mode == "--check") {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "tw17-register-doc: cannot read " << path << "\n";
      return 1;
    }
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (held == text) return 0;
    std::cerr << path << " differs from the register catalogue (src/device/Catalogue.h).\n"
              << "Regenerate it: tw17-register-doc --write " << path << "\n";
    return 1;
  }
  return Usage();
}
