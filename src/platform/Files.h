// Files the programs write and read, so that nothing is lost on a full disk, a crash or an odd
// path: a file is replaced by writing a new one beside it and renaming that into place (the old
// file stays whole until the new one is), a record grows by whole rows only, and a text file is
// read only when it is a regular file of a sane size. Paths are UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Causes of their own, beside the system's (std::generic_category) ones.
enum class FileError {
  NotRegular = 1,  // a device, a pipe or another special file
  TooLarge,        // more than the reader takes
};
const std::error_category& FileErrorCategory();
inline std::error_code make_error_code(FileError e) {
  return {static_cast<int>(e), FileErrorCategory()};
}

// content becomes the whole file at path: written to a new file in the same folder, flushed to
// the disk, and renamed over path. On any failure path is as it was (absent, or its old
// content) and no temporary file is left. An existing file keeps its permissions. A folder is
// refused (is_a_directory); a device or a pipe (/dev/stdout) is written into, not replaced.
std::error_code ReplaceWhole(const std::string& path, std::string_view content);

// Appends content (whole lines) to the file at path, creating it. When the file's last line was
// cut off (a crash, a full disk), a line end goes first, so that it does not run into content.
// Either all of it is appended or, on a failure, the file is cut back to its length before.
// A folder is refused; a device or a pipe is written into.
std::error_code AppendWhole(const std::string& path, std::string_view content);

// Whether ReplaceWhole could write path now, asked before the work that makes its content: a
// folder is refused (is_a_directory), a missing folder too (no_such_file_or_directory), and a
// folder that takes no new file (permission denied, read-only) says why; a device or a pipe
// must open for writing. Leaves nothing behind.
std::error_code CheckReplaceable(const std::string& path);

// The whole file at path, when it is a regular file of at most maxBytes; with startOnly its
// first maxBytes (the header of a record of any length).
std::error_code ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text,
                                bool startOnly = false);

// The cause in English for a message ("No space left on device", "not a regular file").
std::string Describe(const std::error_code& error);

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::FileError> : std::true_type {};
