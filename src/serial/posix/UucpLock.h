// UUCP lock files, the convention minicom, picocom, cu and many other programs use instead of
// flock or TIOCEXCL: a file LCK..<device> in the lock folder (/var/lock, else /run/lock) that
// holds the owner's process id as ten characters and a newline ("      1570\n"; the old
// four-byte binary form is read too). A lock whose process is gone is stale and removed.
//
// The device is named by the base name of its real path, so that a symbolic link and the
// device it points at share one lock: /dev/ttyUSB0 is LCK..ttyUSB0, /dev/pts/3 is LCK..3.
//
// Not thread-safe; nothing here is static.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace serial::uucp {

std::vector<std::string> DefaultLockFolders();  // {"/var/lock", "/run/lock"}

// The lock file's name for a device path: "LCK.." and the base name of its real path.
std::string LockName(const std::string& devicePath);

enum class LockResult {
  Taken,     // the lock is ours now (path in lockPath)
  Held,      // a live process holds it: the port must not open
  Unlocked,  // no lock folder, or one we cannot write: the port opens without a lock
};

// Takes the lock of devicePath in the first of folders that exists. When it is Held and owner
// is given, *owner is the holder's process id (0 when the lock names none).
LockResult Acquire(const std::vector<std::string>& folders, const std::string& devicePath,
                   std::string& lockPath, pid_t* owner = nullptr);

// Removes lockPath if it still names this process.
void Release(const std::string& lockPath);

}  // namespace serial::uucp
