/*
 * Connects the command-line tool to its process and operating system. The signal handler sets two
 * process-wide flags and does nothing else; pauses and line reads look at them and stop by
 * themselves. The shell clears the first flag through ForgetCtrlC to go on after a Ctrl-C, while
 * the second stays set and makes that call refuse. File calls turn an error code into a bool and a
 * reason in words.
 */
#include "cli/SystemEnvironment.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/LineEditor.h"
#include "platform/LocalTime.h"
#include "platform/SteadyTickClock.h"
#include "platform/Utf8Path.h"
#include "serial/SystemSerialLibrary.h"

namespace cli {

namespace {

// Set by each handled signal and cleared by ForgetCtrlC alone. Atomic because the handler and
// worker threads use it besides the main thread.
std::atomic<bool> gInterrupted{false};
// SIGTERM or SIGHUP: the run is to end, a shell too (a Ctrl-C ends the command at hand).
std::atomic<bool> gEndAsked{false};

extern "C" void OnInterrupt(int signal) {
  // Set before gInterrupted, so that code which sees the interruption also finds that the run is
  // to end.
  if (signal != SIGINT) gEndAsked = true;
  gInterrupted = true;
}

class SystemEnvironment final : public Environment {
 public:
  SystemEnvironment() {
    // Each ends a command as Ctrl-C does: the port is closed, its lock and exclusive mode
    // given back, and the record's last line written whole.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#ifdef SIGHUP
    std::signal(SIGHUP, OnInterrupt);
#endif
  }

  serial::SerialLibrary& Library() override {
    // Made at the first use, so a command that touches no port never builds it; later calls get
    // the same object.
    if (!library_) library_ = serial::MakeSystemSerialLibrary();
    return *library_;
  }

  platform::TickClock& Clock() override { return clock_; }

  // Sleeps in slices of at most 50 ms so that a signal is noticed soon: Pause(120) sleeps about
  // 50, 50 and 20 ms. False means cut short, and comes at once when the flag is already set, even
  // for 0 ms.
  bool Pause(std::uint32_t ms) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!gInterrupted) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return true;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          until - now, std::chrono::milliseconds(50)));
    }
    return false;
  }

  bool Interrupted() const override { return gInterrupted; }

  std::string Timestamp() const override { return Stamp(false); }
  std::string UtcTimestamp() const override { return Stamp(true); }

  bool ReadFile(const std::string& path, std::string& text, std::string& why) override {
    const std::error_code error = platform::ReadRegularFile(path, kMaxTextFileBytes, text);
    // Written on failure only: after a success why still holds whatever the caller had in it. The
    // calls below that take why do the same.
    if (error) why = platform::Describe(error);
    return !error;
  }

  bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& text,
                     std::string& why) override {
    const std::error_code error = platform::ReadRegularFile(path, maxBytes, text, true);
    if (error) why = platform::Describe(error);
    return !error;
  }

  bool WriteFile(const std::string& path, const std::string& text, std::string& why) override {
    const std::error_code error = platform::ReplaceWhole(path, text);
    if (error) why = platform::Describe(error);
    return !error;
  }

  bool AppendFile(const std::string& path, const std::string& text, std::string& why) override {
    const std::error_code error = platform::AppendWhole(path, text);
    if (error) why = platform::Describe(error);
    return !error;
  }

  bool CanWriteFile(const std::string& path, std::string& why) override {
    const std::error_code error = platform::CheckReplaceable(path);
    // The file itself need not exist to be written, so this error is put down to its folder; the
    // result is still false.
    if (error == std::errc::no_such_file_or_directory) {
      why = "its folder does not exist";
    } else if (error) {
      why = platform::Describe(error);
    }
    return !error;
  }

  bool FileExists(const std::string& path) override {
    std::error_code ignored;
    // With an error_code the check does not throw on a file system error; a path that cannot be
    // examined counts as not existing.
    return std::filesystem::exists(platform::PathFromUtf8(path), ignored);
  }

  std::ostream& Out() override { return std::cout; }
  std::ostream& Err() override { return std::cerr; }

  std::optional<std::string> ReadLine(const std::string& prompt) override {
    const auto stop = [] { return gInterrupted.load(); };
    // Piped input gets no prompt and no line editor.
    if (!Interactive()) return platform::ReadInputLine(stop);
    if (!editor_) editor_ = std::make_unique<platform::LineEditor>();
    std::string line;
    switch (editor_->Read(prompt, line, stop)) {
      case platform::LineEditor::Outcome::Line: return line;
      case platform::LineEditor::Outcome::Dropped:
        // After a Ctrl-C an empty line goes back, which RunShell skips before it prompts again.
        // After SIGTERM or SIGHUP the flag stays set and nullopt ends the shell.
        if (ForgetCtrlC()) return std::string();
        return std::nullopt;
      case platform::LineEditor::Outcome::Ended: break;
    }
    return std::nullopt;
  }

  bool Interactive() const override { return interactive_; }

  bool ForgetCtrlC() override {
    if (gEndAsked) return false;
    gInterrupted = false;
    return true;
  }

  // Each worker on a thread of its own; Ctrl-C reaches every one through Interrupted().
  void RunSideBySide(const std::vector<std::function<Step()>>& workers,
                     std::uint32_t idleMs) override {
    std::vector<std::thread> threads;
    threads.reserve(workers.size());
    for (const auto& worker : workers) {
      // The thread keeps a reference into workers, which holds because the threads are joined
      // before this returns.
      threads.emplace_back([this, &worker, idleMs] {
        while (true) {
          const Step step = worker();
          if (step == Step::Done) break;
          // Once interrupted, Pause returns at once, so a worker must then answer Done soon or it
          // loops without rest.
          if (step == Step::Idle) Pause(idleMs);
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }

  std::unique_ptr<serial::SerialLibrary> NewLibrary() override {
    // A new object for each call, owned by the caller and apart from library_, so that workers on
    // different threads need not share one.
    return serial::MakeSystemSerialLibrary();
  }

 private:
  // Now with milliseconds: local "2026-12-31 09:30:00.123", or UTC "2026-12-31T01:30:00.123Z".
  static std::string Stamp(bool utc) {
    // Seconds and milliseconds both come from this one reading; two readings could fall either
    // side of a new second and not belong together.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        now.time_since_epoch()).count() % 1000;
    const std::tm parts = utc ? platform::UtcTime(seconds) : platform::LocalTime(seconds);
    char text[40];
    const std::size_t n =
        std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &parts);
    // strftime has no milliseconds, so they are written from its terminating null on: n is 19 in
    // both forms, and 7 ms adds ".007".
    std::snprintf(text + n, sizeof text - n, utc ? ".%03dZ" : ".%03d", static_cast<int>(ms));
    return text;
  }

  platform::SteadyTickClock clock_;
  std::unique_ptr<serial::SerialLibrary> library_;
  // Asked once, so the choice between editor and plain reading cannot change during a run.
  const bool interactive_ = platform::StdinIsTerminal();
  std::unique_ptr<platform::LineEditor> editor_;  // made for the first line typed
};

}  // namespace

// Creating the environment also installs the signal handlers, for the whole process.
std::unique_ptr<Environment> MakeSystemEnvironment() {
  return std::make_unique<SystemEnvironment>();
}

}  // namespace cli
