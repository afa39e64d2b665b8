// Keeping the monitor box's text: the context-menu entry "保存到文件…" of both front ends.
// Standard C++ only; the front end gives the box's text, a FileChooser and the Dialogs.
//
// The file holds the box's text exactly, as UTF-8 without a byte-order mark, with every line
// end written as CR LF (a lone LF or CR in the text becomes CR LF). An existing file at the
// chosen path is replaced. A path that cannot be written gives one warning box naming the path
// and the cause; nothing else is shown on success.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Seams.h"

namespace window {

inline constexpr std::string_view kSaveMonitorEntry = "保存到文件…";

// What the save dialog asks: its title, the name it suggests, and its one file type.
inline constexpr platform::SaveFileQuestion kSaveMonitorQuestion{
    .title = "保存到文件",
    .suggestedName = "监视记录.txt",
    .typeName = "文本文件",
    .typePattern = "*.txt",
};

// The continuous record of the monitor (连续记录到文件…): every logged line, time-stamped, is
// appended to the file as it is logged and flushed to the disk before the next one.
inline constexpr platform::SaveFileQuestion kRecordQuestion{
    .title = "连续记录到文件",
    .suggestedName = "监视记录.txt",
    .typeName = "文本文件",
    .typePattern = "*.txt",
};

// A file error in the user's words ("磁盘已满").
std::string FileCause(const std::error_code& error);

// text with every line end as CR LF.
std::string ToCrLf(std::string_view text);

// Writes ToCrLf(text) as the whole content of the file at path (UTF-8). nullopt when the file
// was written and closed; otherwise the cause in words for the user.
std::optional<std::string> WriteMonitorFile(const std::string& path, std::string_view text);

// The entry's action: asks for a path (a cancel does nothing), writes the text there, and on
// failure shows the warning box. True when a file was written.
bool SaveMonitorToFile(std::string_view text, platform::FileChooser& chooser,
                       platform::Dialogs& dialogs);

}  // namespace window
