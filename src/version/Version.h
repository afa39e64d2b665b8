// The program's version, the commit it was built from and the day it was built: one home for
// tw17, tw17.exe, tw17ctl and tw17-sim (--version) and the About box. The project's VERSION in
// CMakeLists.txt is the one place the number is set. Standard C++ only.
#pragma once

#include <string>
#include <string_view>

namespace version {

// "1.0.0" built at its release tag v1.0.0; between tags what git describe adds, e.g.
// "1.0.0-12-g1a2b3c4" (12 commits past the last tag, at commit 1a2b3c4), and "-dirty" when the
// checkout had uncommitted changes.
std::string_view Version();

// The commit's short hash; empty for a build outside a git checkout.
std::string_view Commit();

// The build day, "2026-12-31" (UTC).
std::string_view BuildDate();

// "<program> <version>\n": the answer to --version.
std::string VersionLine(std::string_view program);

}  // namespace version
