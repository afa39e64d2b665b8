/*
 * Replaces, extends, probes and reads files named by UTF-8 paths, reporting failures as error
 * codes. Both writers first pass through WriteTarget, which refuses empty paths and folders and
 * writes devices and pipes directly. A replacement is built in a temporary file beside the target,
 * synced and renamed over it; an append goes onto the file itself and is cut back to the old
 * length if it fails. The descriptor helpers have one signature on both systems and leave their
 * cause in errno, so LastError has to run before another call changes it.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>

#include "platform/Utf8Path.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

class FileErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tw17-file"; }
  std::string message(int value) const override {
    // The category's numbers are FileError values; one outside the enum falls through to the
    // general text below.
    switch (static_cast<FileError>(value)) {
      case FileError::NotRegular: return "not a regular file";
      case FileError::TooLarge: return "too large";
    }
    return "file error";
  }
};

// An error code of 0 would read as success, so a failure that left errno at 0 becomes EIO. Callers
// clear errno first so that an old value is not reported.
std::error_code LastError() { return {errno ? errno : EIO, std::generic_category()}; }

// The few descriptor calls, the same on both systems.
#ifdef _WIN32
int OpenNew(const fs::path& p) {
  // Exclusive creation fails with EEXIST on a name already in use, so an existing file is not
  // overwritten. Binary mode keeps line ends as given.
  return _wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int OpenAppend(const fs::path& p) {
  // Read access is for LastByte. Append mode puts each write at the end, wherever SizeOf or
  // LastByte left the position.
  return _wopen(p.c_str(), _O_RDWR | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int OpenExisting(const fs::path& p, bool write) {
  return _wopen(p.c_str(), (write ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
}
int Write(int fd, const char* data, std::size_t n) {
  return _write(fd, data, static_cast<unsigned>(n));
}
int Sync(int fd) { return _commit(fd); }
int Close(int fd) { return _close(fd); }
// _chsize_s returns an error number, turned here into the 0 or -1 that ftruncate gives.
int Truncate(int fd, long long size) { return _chsize_s(fd, size) == 0 ? 0 : -1; }
long long SizeOf(int fd) { return _lseeki64(fd, 0, SEEK_END); }
bool LastByte(int fd, long long size, char& c) {
  // Needs size of at least 1; AppendWhole checks that first.
  return _lseeki64(fd, size - 1, SEEK_SET) == size - 1 && _read(fd, &c, 1) == 1;
}
#else
int OpenNew(const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
int OpenAppend(const fs::path& p) {
  return ::open(p.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}
int OpenExisting(const fs::path& p, bool write) {
  return ::open(p.c_str(), (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
}
int Write(int fd, const char* data, std::size_t n) { return static_cast<int>(::write(fd, data, n)); }
int Sync(int fd) { return ::fsync(fd); }
int Close(int fd) { return ::close(fd); }
int Truncate(int fd, long long size) { return ::ftruncate(fd, size); }
long long SizeOf(int fd) { return ::lseek(fd, 0, SEEK_END); }
bool LastByte(int fd, long long size, char& c) { return ::pread(fd, &c, 1, size - 1) == 1; }
#endif

// Writes all of data; false with errno on a failure (a short write is one).
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    errno = 0;
    // At most 1 MiB a call, so the count fits the int that Write returns; 2.5 MiB takes at least
    // three calls.
    const std::size_t chunk = std::min<std::size_t>(data.size(), 1 << 20);
    const int n = Write(fd, data.data(), chunk);
    if (n <= 0) {
      // Nothing written and no cause given would loop forever; it is reported as a full disk
      // instead.
      if (n == 0 && errno == 0) errno = ENOSPC;
      // Interrupted before writing anything: data is unchanged, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

enum class Kind { Absent, Regular, Directory, Special };

// Symbolic links are followed, so a link has the kind of what it points to, and a dangling one is
// Absent.
Kind KindOf(const fs::path& p) {
  std::error_code ec;
  const fs::file_status status = fs::status(p, ec);
  if (!fs::exists(status)) return Kind::Absent;
  if (fs::is_directory(status)) return Kind::Directory;
  return fs::is_regular_file(status) ? Kind::Regular : Kind::Special;
}

// A device or a pipe (/dev/stdout, /dev/full) is written into, never renamed over.
std::error_code WriteIntoSpecial(const fs::path& p, std::string_view content) {
  errno = 0;
  const int fd = OpenExisting(p, true);
  if (fd < 0) return LastError();
  const bool ok = WriteAll(fd, content);
  // Taken before Close, which may change errno. A close error counts only when the writing
  // succeeded, so the first failure is the one returned.
  const std::error_code failure = ok ? std::error_code{} : LastError();
  if (Close(fd) != 0 && ok) return LastError();
  return failure;
}

// The file path names for writing, and whether it exists; or the outcome when it is not a
// file to write whole (no path, a folder) or was written into (a device, a pipe).
std::optional<std::error_code> WriteTarget(const std::string& path, std::string_view content,
                                           fs::path& target, bool& exists) {
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  target = PathFromUtf8(path);
  const Kind kind = KindOf(target);
  if (kind == Kind::Directory) return std::make_error_code(std::errc::is_a_directory);
  // A successful write also returns a value here, an error code of 0, which tells the caller that
  // nothing is left to do. Only nullopt means go on.
  if (kind == Kind::Special) return WriteIntoSpecial(target, content);
  exists = kind == Kind::Regular;
  return std::nullopt;
}

// The same folder keeps the later rename within one file system. For "log.csv" the name is like
// ".log.csv.tw17-48213.tmp"; it may already be taken, which OpenNew finds out.
fs::path TemporaryBeside(const fs::path& target) {
  static std::mt19937 random{std::random_device{}()};
  fs::path name(u8".");
  name += target.filename();
  name += ".tw17-" + std::to_string(random() % 1'000'000'000u) + ".tmp";
  return target.parent_path() / name;
}

}  // namespace

// Error categories are compared by address, so every caller must get this one object.
const std::error_category& FileErrorCategory() {
  static const FileErrors category;
  return category;
}

std::error_code ReplaceWhole(const std::string& path, std::string_view content) {
  fs::path target;
  bool exists = false;
  if (const auto refused = WriteTarget(path, content, target, exists)) return *refused;
  fs::path temporary;
  int fd = -1;
  // Only a name already taken is worth another try. After ten of them errno is still EEXIST, which
  // is what gets returned.
  for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
    temporary = TemporaryBeside(target);
    errno = 0;
    fd = OpenNew(temporary);
    if (fd < 0 && errno != EEXIST) return LastError();
  }
  if (fd < 0) return LastError();
  // Synced before the rename, so that the target's name does not come to stand for content still
  // missing from the disk.
  bool ok = WriteAll(fd, content) && Sync(fd) == 0;
  std::error_code failure = ok ? std::error_code{} : LastError();
  if (Close(fd) != 0 && ok) {
    ok = false;
    failure = LastError();
  }
  std::error_code ec;
  if (ok && exists) {
    // The new file keeps the old one's permissions (a shared record, a read-only bit).
    const auto perms = fs::status(target, ec).permissions();
    if (!ec) fs::permissions(temporary, perms, ec);
    // Failing to carry the permissions over does not fail the replacement.
    ec.clear();
  }
  if (ok) {
    fs::rename(temporary, target, ec);
    if (ec) {
      ok = false;
      failure = ec;
    }
  }
  if (!ok) {
    // Reuses ec, so the cause must already be in failure.
    fs::remove(temporary, ec);
    return failure;
  }
#ifndef _WIN32
  // The rename itself reaches the disk with the folder.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // The content is already in place by now, so a folder that cannot be opened is not an error.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
#endif
  return {};
}

std::error_code CheckReplaceable(const std::string& path) {
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  const fs::path target = PathFromUtf8(path);
  switch (KindOf(target)) {
    case Kind::Directory:
      return std::make_error_code(std::errc::is_a_directory);
    case Kind::Special: {
      errno = 0;
      // Opened and closed without writing, so the check sends nothing to the device.
      const int fd = OpenExisting(target, true);
      if (fd < 0) return LastError();
      Close(fd);
      return {};
    }
    case Kind::Absent:
    case Kind::Regular:
      break;
  }
  // A bare file name has no parent path and means the current folder.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (KindOf(folder) != Kind::Directory) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  // The one sure test: a new file beside it, as ReplaceWhole makes, made and removed.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const fs::path probe = TemporaryBeside(target);
    errno = 0;
    const int fd = OpenNew(probe);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return LastError();
    Close(fd);
    std::error_code ignored;
    fs::remove(probe, ignored);
    return {};
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code AppendWhole(const std::string& path, std::string_view content) {
  fs::path target;
  bool exists = false;
  if (const auto refused = WriteTarget(path, content, target, exists)) return *refused;
  errno = 0;
  const int fd = OpenAppend(target);
  if (fd < 0) return LastError();
  // The length to return to if the append fails.
  const long long before = SizeOf(fd);
  std::string whole;
  char last = '\n';
  // A last line without its line end is closed first: "a\nb" plus "c\n" becomes "a\nb\nc\n". An
  // empty or new file gets no extra line end.
  if (before > 0 && LastByte(fd, before, last) && last != '\n') whole = "\n";
  whole.append(content);
  const bool ok = before >= 0 && WriteAll(fd, whole) && Sync(fd) == 0;
  // Saved before Truncate and Sync can overwrite errno.
  std::error_code failure = ok ? std::error_code{} : LastError();
  if (!ok && before >= 0) {
    Truncate(fd, before);  // no half row stays behind
    Sync(fd);
  }
  if (Close(fd) != 0 && ok) return LastError();
  // A file that was absent before this call is removed again, not left empty.
  if (!ok && !exists) {
    std::error_code ignored;
    fs::remove(target, ignored);
  }
  return failure;
}

std::error_code ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text,
                                bool startOnly) {
  const fs::path source = PathFromUtf8(path);
  std::error_code ec;
  const fs::file_status status = fs::status(source, ec);
  if (ec) return ec;
  if (fs::is_directory(status)) return std::make_error_code(std::errc::is_a_directory);
  if (!fs::is_regular_file(status)) return FileError::NotRegular;
  const auto size = fs::file_size(source, ec);
  if (ec) return ec;
  // With startOnly a larger file is accepted and only its first maxBytes are returned.
  if (size > maxBytes && !startOnly) return FileError::TooLarge;
  const int fd = OpenExisting(source, false);
  if (fd < 0) return LastError();
  // Errors up to here leave the caller's text as it was; a later one may leave part of the file in
  // it.
  text.clear();
  char buffer[65536];
  while (true) {
#ifdef _WIN32
    const int n = _read(fd, buffer, sizeof buffer);
#else
    const auto n = ::read(fd, buffer, sizeof buffer);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const auto failure = LastError();
      Close(fd);
      return failure;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // With maxBytes 100000, two full reads give 131072 bytes, cut back to 100000.
    if (text.size() >= maxBytes && startOnly) {
      text.resize(maxBytes);
      break;
    }
    if (text.size() > maxBytes) {  // it grew while being read
      Close(fd);
      return FileError::TooLarge;
    }
  }
  Close(fd);
  return {};
}

std::string Describe(const std::error_code& error) { return error.message(); }

}  // namespace platform
