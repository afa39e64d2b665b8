#include "window/MonitorFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Utf8Path.h"

namespace window {
namespace {

struct Cause {
  int error;
  std::string_view text;
};

// The causes a technician can act on, in their words; anything else keeps the system's.
constexpr std::array<Cause, 7> kCauses{{
    {EACCES, "没有写入权限"},
    {EPERM, "没有写入权限"},
    {ENOENT, "文件夹不存在"},
    {ENOTDIR, "路径中有一项不是文件夹"},
    {EISDIR, "这是一个文件夹"},
    {EROFS, "磁盘只读"},
    {ENOSPC, "磁盘已满"},
}};

std::string CauseOf(int error) {
  for (const Cause& cause : kCauses) {
    if (cause.error == error) return std::string(cause.text);
  }
  if (error == 0) return "写入失败";
  return "写入失败 (" + std::string(std::strerror(error)) + ")";
}

}  // namespace

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> WriteMonitorFile(const std::string& path, std::string_view text) {
  if (path.empty()) return CauseOf(ENOENT);
  const std::string content = ToCrLf(text);
  errno = 0;
  std::ofstream file(platform::PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return CauseOf(errno);
  errno = 0;
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  file.flush();
  if (!file) return CauseOf(errno);
  // A full disk may show only when the file is closed, so the close counts as much as the write.
  errno = 0;
  file.close();
  if (file.fail()) return CauseOf(errno);
  return std::nullopt;
}

bool SaveMonitorToFile(std::string_view text, platform::FileChooser& chooser,
                       platform::Dialogs& dialogs) {
  const std::optional<std::string> path = chooser.ChooseSaveFile(kSaveMonitorQuestion);
  if (!path) return false;
  const std::optional<std::string> cause = WriteMonitorFile(*path, text);
  if (!cause) return true;
  dialogs.MsgBox("无法保存到文件“" + *path + "”: " + *cause, std::string(kSaveMonitorQuestion.title),
                 platform::MsgIcon::Warning, platform::MsgButtons::Ok);
  return false;
}

}  // namespace window
