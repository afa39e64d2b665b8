// The maker's web address, shown in the main window's caption and as the splash's link. A
// reserved domain, so that no stranger's site is ever opened.
#pragma once

#include <string_view>

namespace window {

inline constexpr std::string_view kWebAddress = "https://www.quarnex.example";

}  // namespace window
