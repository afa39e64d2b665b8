/*
 * Saves the monitor text by asking for a path, normalising line ends, replacing the file and
 * turning an error code into words for the warning box. Control runs from SaveMonitorToFile
 * through WriteMonitorFile to ToCrLf, and a failure comes back through CauseOf. An empty optional
 * means cancel when it comes from the chooser, but success when it comes from the writer.
 */
#include "window/MonitorFile.h"

#include <array>
#include <system_error>

#include "platform/Files.h"

namespace window {
namespace {

struct Cause {
  std::errc error;
  std::string_view text;
};

// The causes a technician can act on, in their words; anything else keeps the system's.
constexpr std::array<Cause, 7> kCauses{{
    {std::errc::permission_denied, "没有写入权限"},
    {std::errc::operation_not_permitted, "没有写入权限"},
    {std::errc::no_such_file_or_directory, "文件夹不存在"},
    {std::errc::not_a_directory, "路径中有一项不是文件夹"},
    {std::errc::is_a_directory, "这是一个文件夹"},
    {std::errc::read_only_file_system, "磁盘只读"},
    {std::errc::no_space_on_device, "磁盘已满"},
}};

// The table compares through std::errc, so a platform's own code matches when its category maps to
// that condition. An empty error matches no row and gets the plain failure text.
std::string CauseOf(const std::error_code& error) {
  for (const Cause& cause : kCauses) {
    if (error == cause.error) return std::string(cause.text);
  }
  if (error == platform::FileError::NotRegular) return "这不是普通文件";
  if (!error) return "写入失败";
  return "写入失败 (" + error.message() + ")";
}

}  // namespace

std::string FileCause(const std::error_code& error) { return CauseOf(error); }

// "a\r\n\nb" becomes "a\r\n\r\nb": the CR writes a pair and skips its LF, then the lone LF writes
// its own. Without that skip, existing CR LF ends would double.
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
  // Written beside the file and renamed into place: a full disk leaves the old file whole.
  const std::error_code error = platform::ReplaceWhole(path, ToCrLf(text));
  if (!error) return std::nullopt;
  return CauseOf(error);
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
