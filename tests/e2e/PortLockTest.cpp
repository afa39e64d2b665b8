// The real window and the real POSIX back end with the system's UUCP lock folder: a port whose
// lock file a live process holds (minicom's way, no flock, no TIOCEXCL) is not listed; a stale
// one is removed and the port opens, locked by us until it is closed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "E2eFixture.h"
#include "serial/posix/UucpLock.h"

namespace e2e {
namespace {

class PortLock : public E2eTest {
 protected:
  void SetUp() override {
    for (const auto& candidate : serial::uucp::DefaultLockFolders()) {
      if (std::filesystem::is_directory(candidate)) {
        folder = candidate;
        break;
      }
    }
    if (folder.empty() || ::access(folder.c_str(), W_OK) != 0) {
      GTEST_SKIP() << "no writable lock folder here";
    }
  }
  void TearDown() override {
    E2eTest::TearDown();
    if (holder > 0) {
      ::kill(holder, SIGKILL);
      ::waitpid(holder, nullptr, 0);
    }
    if (!lockFile.empty()) std::filesystem::remove(lockFile);
  }
  void WriteLock(pid_t pid) {
    lockFile = folder + "/" + serial::uucp::LockName(sim->SlavePath());
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    std::ofstream(lockFile) << text;
  }
  std::string LockText() const {
    std::ifstream in(lockFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int Listed() const {
    return qobject_cast<QComboBox*>(window->Control("ComboPort"))->count();
  }

  std::string folder;
  std::string lockFile;
  pid_t holder = -1;
};

// The adapter is there, so it is listed; its open names the program whose lock holds it.
TEST_F(PortLock, APortLockedByALiveProgramIsListedAndItsOpenNamesTheHolder) {
  ASSERT_NO_FATAL_FAILURE(StartSim());
  holder = ::fork();
  if (holder == 0) {
    for (;;) ::pause();
  }
  WriteLock(holder);
  ASSERT_NO_FATAL_FAILURE(BuildWindow());
  EXPECT_EQ(Listed(), 1);
  ASSERT_TRUE(window->SetListIndex("ComboPort", 0));
  ASSERT_NO_FATAL_FAILURE(Click("cmdOpenPort"));
  EXPECT_FALSE(window->oComm()->PortOpen());
  const std::string pid = "(pid " + std::to_string(holder) + ")";
  EXPECT_NE(Monitor().find("COM1 打开失败: 串口被占用 ("), std::string::npos) << Monitor();
  EXPECT_NE(Monitor().find(pid), std::string::npos) << Monitor();
  EXPECT_TRUE(std::filesystem::exists(lockFile));
}

TEST_F(PortLock, AStaleLockIsRemovedAndThePortOpens) {
  ASSERT_NO_FATAL_FAILURE(StartSim());
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  WriteLock(gone);
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  window->SetText("Slaveaddr", "1");
  ASSERT_NO_FATAL_FAILURE(OpenCom1("9600"));
  char ours[16];
  std::snprintf(ours, sizeof ours, "%10d\n", static_cast<int>(::getpid()));
  EXPECT_EQ(LockText(), ours);
  EXPECT_TRUE(PressAndAwaitReply("Command20").has_value());
  ASSERT_NO_FATAL_FAILURE(Click("cmdClosePort"));
  EXPECT_FALSE(std::filesystem::exists(lockFile));
}

}  // namespace
}  // namespace e2e
