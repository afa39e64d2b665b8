// UTF-8 text of the core to and from the UTF-16 of the wide Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace ui_win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace ui_win32
