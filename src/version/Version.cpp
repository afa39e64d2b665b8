/*
 * Hands out the build's version macros through functions, so code that includes Version.h sees
 * neither the macros nor VersionInfo.h.
 */
#include "version/Version.h"

#include <string>

#include "version/VersionInfo.h"

namespace version {

std::string_view Version() { return TW17_VERSION_TEXT; }
std::string_view Commit() { return TW17_COMMIT; }
std::string_view BuildDate() { return TW17_BUILD_DATE; }

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + std::string(Version()) + "\n";
}

}  // namespace version
