#include "cli/SystemEnvironment.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "platform/SteadyTickClock.h"
#include "platform/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>

#include "serial/win32/Win32SerialLibrary.h"
#else
#include "serial/posix/PortMap.h"
#include "serial/posix/PosixSerialLibrary.h"
#endif

namespace cli {

namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) { gInterrupted = true; }

class SystemEnvironment final : public Environment {
 public:
  SystemEnvironment() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#ifdef _WIN32
    // The labels are UTF-8; a console shows them so only in that code page.
    SetConsoleOutputCP(CP_UTF8);
#else
    entries_ = serial::PortMap::FromEnvironment().Entries();
#endif
  }

  serial::SerialLibrary& Library() override {
    if (!library_) {
#ifdef _WIN32
      library_ = std::make_unique<serial::Win32SerialLibrary>();
#else
      library_ = std::make_unique<serial::PosixSerialLibrary>(serial::PortMap(entries_));
#endif
    }
    return *library_;
  }

  platform::TickClock& Clock() override { return clock_; }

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

  std::vector<PortInfo> Ports() override {
    std::vector<PortInfo> ports;
    serial::SerialLibrary& library = Library();
    for (int number = 1; number <= 100; ++number) {
      if (!Mapped(number)) continue;
      if (library.sio_open(number) == 0) ports.push_back(Info(number));
      library.sio_close(number);
    }
    return ports;
  }

  std::optional<PortInfo> ResolvePort(const std::string& text, std::string& why) override {
    std::string digits = text;
    if (digits.size() > 3 && (digits.rfind("COM", 0) == 0 || digits.rfind("com", 0) == 0)) {
      digits = digits.substr(3);
    }
#ifdef _WIN32
    if (digits.rfind("\\\\.\\COM", 0) == 0) digits = digits.substr(7);
#endif
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
        digits.size() <= 3) {
      const int number = std::stoi(digits);
      if (number >= 1 && number <= 255 && Mapped(number)) return Info(number);
      why = "there is no port " + text + " (tw17ctl ports lists them)";
      return std::nullopt;
    }
#ifndef _WIN32
    if (!text.empty() && text.front() == '/') {
      std::error_code ignored;
      if (!std::filesystem::exists(text, ignored)) {
        why = text + " does not exist";
        return std::nullopt;
      }
      for (const auto& e : entries_) {
        if (e.path == text) return Info(e.number);
      }
      // A device outside the map gets the first free number.
      int number = 1;
      while (Mapped(number)) ++number;
      entries_.push_back({number, text});
      library_.reset();
      return Info(number);
    }
#endif
    why = "\"" + text + "\" names no port; give COMn" +
#ifdef _WIN32
          std::string()
#else
          std::string(" or a device path")
#endif
          + " (tw17ctl ports lists them)";
    return std::nullopt;
  }

  bool ReadFile(const std::string& path, std::string& text, std::string& why) override {
    const std::error_code error = platform::ReadRegularFile(path, kMaxTextFileBytes, text);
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

  bool FileExists(const std::string& path) override {
    std::error_code ignored;
    return std::filesystem::exists(platform::PathFromUtf8(path), ignored);
  }

  std::ostream& Out() override { return std::cout; }
  std::ostream& Err() override { return std::cerr; }

 private:
  // Now with milliseconds: local "2026-12-31 09:30:00.123", or UTC "2026-12-31T01:30:00.123Z".
  static std::string Stamp(bool utc) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        now.time_since_epoch()).count() % 1000;
    std::tm parts{};
#ifdef _WIN32
    if (utc) gmtime_s(&parts, &seconds);
    else localtime_s(&parts, &seconds);
#else
    if (utc) gmtime_r(&seconds, &parts);
    else localtime_r(&seconds, &parts);
#endif
    char text[40];
    const std::size_t n =
        std::strftime(text, sizeof text, utc ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &parts);
    std::snprintf(text + n, sizeof text - n, utc ? ".%03dZ" : ".%03d", static_cast<int>(ms));
    return text;
  }

  bool Mapped(int number) const {
#ifdef _WIN32
    return number >= 1 && number <= 255;
#else
    for (const auto& e : entries_) {
      if (e.number == number) return true;
    }
    return false;
#endif
  }

  PortInfo Info(int number) {
    PortInfo info;
    info.number = number;
    info.name = "COM" + std::to_string(number);
#ifdef _WIN32
    info.device = "\\\\.\\COM" + std::to_string(number);
#else
    for (const auto& e : entries_) {
      if (e.number == number) info.device = e.path;
    }
#endif
    return info;
  }

  platform::SteadyTickClock clock_;
  std::unique_ptr<serial::SerialLibrary> library_;
#ifndef _WIN32
  std::vector<serial::PortEntry> entries_;
#endif
};

}  // namespace

std::unique_ptr<Environment> MakeSystemEnvironment() {
  return std::make_unique<SystemEnvironment>();
}

}  // namespace cli
