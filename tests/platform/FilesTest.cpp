// Files that survive a full disk, a crash and odd paths: a replaced file stays whole until the
// new one is, a record grows by whole rows, and only a regular file of a sane size is read.
// A full disk is a file-size limit in a child process (EFBIG where the disk would give ENOSPC).
#include "platform/Files.h"

#include "platform/Utf8Path.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tw17-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Paths as the programs pass them: UTF-8 text.
  std::string Path(const std::string& name) const {
    const std::u8string text = (dir_ / platform::PathFromUtf8(name)).u8string();
    return {text.begin(), text.end()};
  }
  static std::string Content(const std::string& path) {
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(platform::PathFromUtf8(path), std::ios::binary) << text;
  }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(FilesTest, AReplaceIsCheckedBeforehandAndTheCheckLeavesNothing) {
  EXPECT_EQ(platform::CheckReplaceable(Path("")), std::errc::is_a_directory);
  EXPECT_EQ(platform::CheckReplaceable(Path("no/such/folder.txt")),
            std::errc::no_such_file_or_directory);
  Put(Path("file.txt"), "kept");
  EXPECT_EQ(platform::CheckReplaceable(Path("file.txt/child.txt")),
            std::errc::no_such_file_or_directory);  // its "folder" is a file
  EXPECT_FALSE(platform::CheckReplaceable(Path("file.txt")));
  EXPECT_FALSE(platform::CheckReplaceable(Path("new.txt")));
  EXPECT_EQ(Content(Path("file.txt")), "kept");
  EXPECT_EQ(Entries(), 1u);  // no probe left beside it, no new file made
#ifndef _WIN32
  // A folder that takes no new file, even for root.
  EXPECT_TRUE(platform::CheckReplaceable("/proc/tw17-profile.txt"));
#endif
}

#ifndef _WIN32
// Runs body in a child whose files cannot grow past limit bytes, as on a disk that is full
// there; the child's exit status is body's value.
int WithFileLimit(rlim_t limit, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(FilesTest, AFailedReplaceLeavesTheOldFileWholeAndNoTemporary) {
  const std::string path = Path("bench.txt");
  const std::string old(5000, 'o');
  Put(path, old);
  const int failed = WithFileLimit(1000, [&] {
    return platform::ReplaceWhole(path, std::string(20000, 'n')) ? 1 : 0;
  });
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(Content(path), old);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FilesTest, AFailedWriteToANewNameLeavesNoFile) {
  const std::string path = Path("new.txt");
  EXPECT_EQ(WithFileLimit(1000, [&] {
              return platform::ReplaceWhole(path, std::string(20000, 'n')) ? 1 : 0;
            }),
            1);
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(FilesTest, AFailedAppendCutsTheRecordBackToItsWholeRows) {
  const std::string path = Path("day.csv");
  Put(path, "time,temperature\n1,25.0\n");
  EXPECT_EQ(WithFileLimit(30, [&] {
              return platform::AppendWhole(path, "2,25.1\n3,25.2\n") ? 1 : 0;
            }),
            1);
  EXPECT_EQ(Content(path), "time,temperature\n1,25.0\n");
}

TEST_F(FilesTest, TheFullDeviceSaysTheDiskIsFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(platform::ReplaceWhole("/dev/full", "x\n"), std::errc::no_space_on_device);
  EXPECT_EQ(platform::AppendWhole("/dev/full", "x\n"), std::errc::no_space_on_device);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));  // written into, never renamed over
}

TEST_F(FilesTest, AReplacedFileKeepsItsPermissions) {
  const std::string path = Path("shared.csv");
  Put(path, "old\n");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_FALSE(platform::ReplaceWhole(path, "new\n"));
  EXPECT_EQ(Content(path), "new\n");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

TEST_F(FilesTest, ARowCutOffByACrashIsEndedBeforeNewRows) {
  const std::string path = Path("day.csv");
  Put(path, "time,temperature\n1,25.0\n2,2");
  ASSERT_FALSE(platform::AppendWhole(path, "3,25.2\n"));
  ASSERT_FALSE(platform::AppendWhole(path, "4,25.3\n"));
  EXPECT_EQ(Content(path), "time,temperature\n1,25.0\n2,2\n3,25.2\n4,25.3\n");
  ASSERT_FALSE(platform::AppendWhole(Path("new.csv"), "a\n"));
  EXPECT_EQ(Content(Path("new.csv")), "a\n");
}

TEST_F(FilesTest, AReplaceWritesTheWholeContentAndLeavesNothingBeside) {
  const std::string path = Path("配置.txt");
  Put(path, std::string(100000, 'o'));
  ASSERT_FALSE(platform::ReplaceWhole(path, "station=1\n"));
  EXPECT_EQ(Content(path), "station=1\n");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FilesTest, OddPathsAreRefusedWithTheirCause) {
  EXPECT_EQ(platform::ReplaceWhole(Path(""), "x"), std::errc::is_a_directory);
  EXPECT_EQ(platform::AppendWhole(Path(""), "x"), std::errc::is_a_directory);
  EXPECT_EQ(platform::ReplaceWhole(Path("no/such/folder.txt"), "x"),
            std::errc::no_such_file_or_directory);
  std::string text;
  EXPECT_EQ(platform::ReadRegularFile(Path(""), 1000, text), std::errc::is_a_directory);
  EXPECT_EQ(platform::ReadRegularFile(Path("absent.txt"), 1000, text),
            std::errc::no_such_file_or_directory);
  if (fs::exists("/dev/zero")) {
    EXPECT_EQ(platform::ReadRegularFile("/dev/zero", 1000, text), platform::FileError::NotRegular);
    EXPECT_EQ(platform::Describe(platform::FileError::NotRegular), "not a regular file");
  }
  Put(Path("big.txt"), std::string(1001, 'x'));
  EXPECT_EQ(platform::ReadRegularFile(Path("big.txt"), 1000, text), platform::FileError::TooLarge);
  Put(Path("ok.txt"), std::string(1000, 'x'));
  EXPECT_FALSE(platform::ReadRegularFile(Path("ok.txt"), 1000, text));
  EXPECT_EQ(text.size(), 1000u);
}

}  // namespace
