// The version: its form, the header script on a throw-away git history (at a tag, past it,
// with uncommitted changes, without git), and --version of every built program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "version/Version.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Checks the version text in three places: in this program, in the header a CMake script writes,
// and in the answer of each listed program. The script tests build a real git repository in a
// temporary folder, bring it into a state with tags, commits or edits, and then call Define.
// Define runs the script afresh on each call, so it sees the repository as it is at that moment.
// The last test starts the programs through the shell and compares their whole output with
// VersionLine.
const std::regex kVersionForm(R"((\d+\.\d+\.\d+)(-(\d+)-g([0-9a-f]{7,}))?(-dirty)?)");

TEST(VersionTest, IsTheProjectVersionWithWhatGitDescribeAdds) {
  const std::string text(version::Version());
  // The match keeps iterators into the text, so the text is a named string that outlives it. For
  // 2.3.4-2-gabc1234-dirty, m[1] is 2.3.4, m[2] is -2-gabc1234, m[3] is 2 and m[4] is abc1234.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, kVersionForm)) << text;
  EXPECT_EQ(m[1].str(), TW17_PROJECT_VERSION);
  if (m[2].matched) {
    // Between tags the commit in the version is the one Commit() names.
    EXPECT_EQ(m[4].str(), std::string(version::Commit()));
  }
  EXPECT_TRUE(std::regex_match(std::string(version::BuildDate()),
                               std::regex(R"(20\d\d-[01]\d-[0-3]\d)")))
      << version::BuildDate();
  EXPECT_EQ(version::VersionLine("tw17ctl"), "tw17ctl " + text + "\n");
}

#ifndef _WIN32
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  // system returns a wait status, not the exit code, which WEXITSTATUS takes out of it; -1 means
  // that no child could be started.
  return raw == -1 ? -1 : WEXITSTATUS(raw);
}

// A small git history in a temporary folder, and the header the build writes for it.
class HeaderScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("tw17_version_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "repo");
    Git("init -q");
    Commit("one");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Name, address and signing are given on the command line, so commits work whatever the user's
  // git configuration says. A failed ASSERT leaves just this helper, not the test that called it.
  void Git(const std::string& args) {
    ASSERT_EQ(Shell("git -C '" + (dir_ / "repo").string() +
                    "' -c user.name=t -c user.email=t@example.invalid -c commit.gpgsign=false " +
                    args + " >/dev/null 2>&1"),
              0)
        << args;
  }
  void Commit(const std::string& content) {
    // The unnamed stream closes at the end of this statement, so the content is on disk before git
    // add reads it. The same word is the commit message and goes unquoted to the shell, so it must
    // not contain spaces.
    std::ofstream(dir_ / "repo" / "file") << content;
    Git("add file");
    Git("commit -q -m " + content);
  }
  // The header's line "#define NAME value" gives value.
  std::string Define(const std::string& name, const std::string& sourceDir = "") {
    const fs::path header = dir_ / "VersionInfo.h";
    const std::string command = std::string("'") + TW17_CMAKE + "' -DSOURCE_DIR='" +
                                (sourceDir.empty() ? (dir_ / "repo").string() : sourceDir) +
                                "' -DPROJECT_VERSION=2.3.4 -DOUTPUT='" + header.string() +
                                "' -P '" TW17_SOURCE_DIR "/cmake/WriteVersionHeader.cmake'";
    EXPECT_EQ(Shell(command), 0) << command;
    const std::string text = Slurp(header);
    std::smatch m;
    // The dot stops at the line's end, so the group is the rest of the line. String values come
    // back with their quotes, which is why the tests expect "\"2.3.4\"" but a bare 0.
    if (!std::regex_search(text, m, std::regex("#define " + name + " (.*)\n"))) return "<none>";
    return m[1].str();
  }
  std::string Head() {
    const fs::path out = dir_ / "head";
    Shell("git -C '" + (dir_ / "repo").string() + "' rev-parse --short HEAD >'" + out.string() + "'");
    std::string text = Slurp(out);
    return text.substr(0, text.find('\n'));
  }

  fs::path dir_;
};

TEST_F(HeaderScript, AtTheReleaseTagTheVersionIsThePlainNumber) {
  Git("tag v2.3.4");
  EXPECT_EQ(Define("TW17_VERSION_TEXT"), "\"2.3.4\"");
  EXPECT_EQ(Define("TW17_VERSION_BUILD"), "0");
  EXPECT_EQ(Define("TW17_COMMIT"), "\"" + Head() + "\"");
  EXPECT_EQ(Define("TW17_VERSION_MAJOR"), "2");
  EXPECT_EQ(Define("TW17_VERSION_MINOR"), "3");
  EXPECT_EQ(Define("TW17_VERSION_PATCH"), "4");
}

TEST_F(HeaderScript, PastTheTagTheCommitsAndTheHashAreAppended) {
  // The tag is 2.3.3 but the text starts with 2.3.4: the number comes from PROJECT_VERSION, and
  // the tag only sets where counting starts. Two commits follow it, hence -2.
  Git("tag v2.3.3");
  Commit("two");
  Commit("three");
  EXPECT_EQ(Define("TW17_VERSION_TEXT"), "\"2.3.4-2-g" + Head() + "\"");
  EXPECT_EQ(Define("TW17_VERSION_BUILD"), "2");
}

TEST_F(HeaderScript, WithoutATagEveryCommitCounts) {
  // SetUp made the first commit and this is the second, so the count is 2.
  Commit("two");
  EXPECT_EQ(Define("TW17_VERSION_TEXT"), "\"2.3.4-2-g" + Head() + "\"");
}

TEST_F(HeaderScript, UncommittedChangesMarkTheVersionDirty) {
  Git("tag v2.3.4");
  // Overwrites a tracked file without committing it. HEAD is still at the tag, so only -dirty is
  // added, with no count or hash.
  std::ofstream(dir_ / "repo" / "file") << "changed";
  EXPECT_EQ(Define("TW17_VERSION_TEXT"), "\"2.3.4-dirty\"");
}

TEST_F(HeaderScript, OutsideAGitCheckoutTheVersionIsThePlainNumberAndNoCommit) {
  // This folder lies beside the repository, not in it, since git also searches the parent folders
  // for one.
  fs::create_directories(dir_ / "plain");
  EXPECT_EQ(Define("TW17_VERSION_TEXT", (dir_ / "plain").string()), "\"2.3.4\"");
  EXPECT_EQ(Define("TW17_COMMIT", (dir_ / "plain").string()), "\"\"");
}

TEST(ProgramVersionTest, EveryBuiltProgramAnswersVersionWithItsNameAndTheVersion) {
  const std::string list = TW17_PROGRAMS;
  std::vector<std::pair<std::string, std::string>> programs;
  // The list has the form name=path,name=path. Without a further comma, end is npos; substr then
  // cuts its huge length down to what is left, and at jumps to the end of the list.
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find(',', at);
    const std::string entry = list.substr(at, end - at);
    const std::size_t eq = entry.find('=');
    programs.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    at = end == std::string::npos ? list.size() : end + 1;
  }
  ASSERT_GE(programs.size(), 2u) << "tw17ctl and tw17-sim are always built here";
  const fs::path out = fs::temp_directory_path() / ("tw17_version_out_" + std::to_string(getpid()));
  for (const auto& [name, path] : programs) {
    // No display: --version is answered before any window is made.
    const int status = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + path +
                             "' --version >'" + out.string() + "' 2>&1 </dev/null");
    EXPECT_EQ(status, 0) << name;
    EXPECT_EQ(Slurp(out), version::VersionLine(name)) << name;
  }
  fs::remove(out);
}
#endif

}  // namespace
