// File names travel through the core as UTF-8 text. char8_t makes the conversion to a path UTF-8
// on every platform (wide on Windows, where a narrow path would mean the ANSI code page).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

}  // namespace platform
