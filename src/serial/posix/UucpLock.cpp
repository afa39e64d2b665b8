#include "serial/posix/UucpLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace serial::uucp {
namespace {

constexpr long kFreshLockSeconds = 2;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The owner's process id in a lock file: ten ASCII characters (spaces, digits, a newline after
// them), or the old four-byte binary form. nullopt when the file cannot be read or holds neither.
std::optional<pid_t> OwnerOf(const std::string& lockPath) {
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char text[64] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n == 4) {
    std::int32_t binary = 0;
    std::memcpy(&binary, text, sizeof binary);
    if (binary > 0) return static_cast<pid_t>(binary);
  }
  if (n <= 0) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || pid <= 0 || pid > INT_MAX) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A file of ours with our id in the standard form, beside the lock; "" when the folder cannot
// be written.
std::string WriteOwnFile(const std::string& folder) {
  const std::string path = folder + "/LTMP." + std::to_string(::getpid());
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return {};
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

}  // namespace

std::vector<std::string> DefaultLockFolders() { return {"/var/lock", "/run/lock"}; }

std::string LockName(const std::string& devicePath) {
  std::string real = devicePath;
  if (char* resolved = ::realpath(devicePath.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  const auto slash = real.rfind('/');
  return "LCK.." + (slash == std::string::npos ? real : real.substr(slash + 1));
}

LockResult Acquire(const std::vector<std::string>& folders, const std::string& devicePath,
                   std::string& lockPath, pid_t* owner) {
  lockPath.clear();
  if (owner != nullptr) *owner = 0;
  const std::string* folder = nullptr;
  for (const auto& candidate : folders) {
    if (IsFolder(candidate)) {
      folder = &candidate;
      break;
    }
  }
  if (folder == nullptr) return LockResult::Unlocked;
  const std::string path = *folder + "/" + LockName(devicePath);

  const std::string own = WriteOwnFile(*folder);
  // Whoever holds it, a lock we cannot take is still honoured when it is live. One that names
  // no process is taken as held while it is new: its maker may still be writing it.
  const auto heldByOther = [&path, owner] {
    if (const auto holder = OwnerOf(path)) {
      if (owner != nullptr) *owner = *holder;
      return Alive(*holder);
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && ::time(nullptr) - st.st_mtime < kFreshLockSeconds;
  };
  if (own.empty()) return heldByOther() ? LockResult::Held : LockResult::Unlocked;

  // link() either makes the whole file the lock at once or fails because a lock exists: no
  // other program ever sees a lock without its owner's id.
  LockResult result = LockResult::Unlocked;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::link(own.c_str(), path.c_str()) == 0) {
      lockPath = path;
      result = LockResult::Taken;
      break;
    }
    if (errno != EEXIST) break;  // a folder without hard links: go on without a lock
    if (heldByOther()) {
      result = LockResult::Held;
      break;
    }
    ::unlink(path.c_str());  // stale: its process is gone, or it names none
  }
  ::unlink(own.c_str());
  return result;
}

void Release(const std::string& lockPath) {
  if (lockPath.empty()) return;
  const auto owner = OwnerOf(lockPath);
  if (owner && *owner == ::getpid()) ::unlink(lockPath.c_str());
}

}  // namespace serial::uucp
