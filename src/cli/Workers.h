// Ports served side by side (provision with several --port): one port's view of the
// environment for its worker, and output that reaches the terminal in whole lines.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "cli/Environment.h"

namespace cli {

// An output stream that hands on whole lines only: text is kept until its line ends, then the
// line goes to target in one write under lock, so that lines of workers never mix mid-line.
// What is left without a line end goes out, ended, when the stream goes.
class LineStream final : public std::ostream {
 public:
  LineStream(std::ostream& target, std::mutex& lock);
  ~LineStream() override;

 private:
  class Buffer final : public std::streambuf {
   public:
    Buffer(std::ostream& target, std::mutex& lock) : target_(target), lock_(lock) {}
    void Emit(bool all);

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    std::ostream& target_;
    std::mutex& lock_;
    std::string pending_;
  };
  Buffer buffer_;
};

// One worker's environment: everything is the parent's except the serial library (its own
// when the parent gives one, NewLibrary) and the output streams (whole lines, under the lock
// all workers share).
class PortEnvironment final : public Environment {
 public:
  PortEnvironment(Environment& parent, std::mutex& outputLock);

  serial::SerialLibrary& Library() override { return own_ ? *own_ : parent_.Library(); }
  platform::TickClock& Clock() override { return parent_.Clock(); }
  bool Pause(std::uint32_t ms) override { return parent_.Pause(ms); }
  bool Interrupted() const override { return parent_.Interrupted(); }
  std::string Timestamp() const override { return parent_.Timestamp(); }
  std::string UtcTimestamp() const override { return parent_.UtcTimestamp(); }
  bool ReadFile(const std::string& path, std::string& text, std::string& why) override {
    return parent_.ReadFile(path, text, why);
  }
  bool WriteFile(const std::string& path, const std::string& text, std::string& why) override {
    return parent_.WriteFile(path, text, why);
  }
  bool AppendFile(const std::string& path, const std::string& text, std::string& why) override {
    return parent_.AppendFile(path, text, why);
  }
  bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& text,
                     std::string& why) override {
    return parent_.ReadFileStart(path, maxBytes, text, why);
  }
  bool FileExists(const std::string& path) override { return parent_.FileExists(path); }
  bool CanWriteFile(const std::string& path, std::string& why) override {
    return parent_.CanWriteFile(path, why);
  }
  std::ostream& Out() override { return out_; }
  std::ostream& Err() override { return err_; }
  std::optional<std::string> ReadLine(const std::string& prompt) override {
    return parent_.ReadLine(prompt);
  }
  bool Interactive() const override { return parent_.Interactive(); }
  bool ForgetCtrlC() override { return parent_.ForgetCtrlC(); }

 private:
  Environment& parent_;
  std::unique_ptr<serial::SerialLibrary> own_;
  LineStream out_;
  LineStream err_;
};

}  // namespace cli
