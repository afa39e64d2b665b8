// tw17_serial_probe: a Windows console program that drives the Win32 serial back end, and a
// cComm on top of it, one command per line on stdin, one answer line on stdout. The Linux side
// (wine_serial_test.py) owns the pseudo-terminal, tells the probe what to do, and checks.
//
// Bytes travel as compact upper-case hex ("0103000A"), "-" for none. cComm runs on virtual
// time: its poll timer ticks only when told to ("cadvance"), so no answer depends on when Wine
// schedules the probe; only the serial calls themselves are real.
//
//   open P | close P | ioctl P CODE MODE | flowctrl P WORD | dtr P L | rts P L   -> <cmd> RC
//   getbaud P -> getbaud RC          gettimeout P -> gettimeout RC MS
//   settimeout P MS -> settimeout RC
//   read P -> read RC MICROSECONDS HEX          write P HEX -> write RC
//   flood P COUNT -> flood RC MS     (COUNT bytes in one sio_write, timed by the steady tick clock)
//   waitread P MS -> waitread RC MICROSECONDS HEX (sio_WaitRead with a time-out of MS)
//   describe P -> describe TEXT
//   copen P BAUD STOP PARITY -> copen STATUS PORTOPEN     cclose -> cclose PORTOPEN
//   csend HEX -> csend ONSENDCOUNT   cflood COUNT -> cflood MS
//   cadvance MS -> cadvance DATALEN ONCOMMCOUNT PORTLOSTCOUNT PORTOPEN
//   cget -> cget HEX                 cports -> cports COUNT SIZE N1 N2 ...
//   quit
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "serial/cComm.h"
#include "serial/win32/DcbSettings.h"
#include "serial/win32/Win32SerialLibrary.h"
#include "platform/SteadyTickClock.h"
#include "support/VirtualTime.h"

namespace {

std::string ToHex(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return "-";
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text) {
  if (text == "-") return std::vector<std::uint8_t>{};
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

class Probe {
 public:
  Probe() : timer_(time_), comm_(library_, time_) {
    comm_.InitObject(timer_);
    onComm_ = comm_.OnComm.Subscribe([this] { ++onCommCount_; });
    onSend_ = comm_.OnSend.Subscribe([this](const codec::Bytes&) { ++onSendCount_; });
    onLost_ = comm_.OnPortLost.Subscribe([this] { ++portLostCount_; });
  }

  // Answers one command line; false for "quit".
  bool Run(const std::string& line, std::ostream& out) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    int port = 0;
    if (cmd == "quit") return false;
    if (cmd == "open") {
      in >> port;
      out << cmd << ' ' << library_.sio_open(port);
    } else if (cmd == "close") {
      in >> port;
      out << cmd << ' ' << library_.sio_close(port);
    } else if (cmd == "ioctl") {
      int code = 0, mode = 0;
      in >> port >> code >> mode;
      out << cmd << ' ' << library_.sio_ioctl(port, code, mode);
    } else if (cmd == "flowctrl") {
      int word = 0;
      in >> port >> word;
      out << cmd << ' ' << library_.sio_flowctrl(port, word);
    } else if (cmd == "dtr" || cmd == "rts") {
      int level = 0;
      in >> port >> level;
      out << cmd << ' '
          << (cmd == "dtr" ? library_.sio_DTR(port, level) : library_.sio_RTS(port, level));
    } else if (cmd == "getbaud") {
      in >> port;
      out << cmd << ' ' << library_.sio_getbaud(port);
    } else if (cmd == "gettimeout") {
      in >> port;
      std::uint32_t ms = 0;
      const int rc = library_.sio_GetWriteTimeouts(port, ms);
      out << cmd << ' ' << rc << ' ' << ms;
    } else if (cmd == "settimeout") {
      std::uint32_t ms = 0;
      in >> port >> ms;
      out << cmd << ' ' << library_.sio_SetWriteTimeouts(port, ms);
    } else if (cmd == "read" || cmd == "waitread") {
      in >> port;
      std::uint32_t waitMs = 0;
      if (cmd == "waitread") in >> waitMs;
      std::uint8_t buffer[serial::cComm::kRxChunkSize];
      LARGE_INTEGER frequency, start, end;
      QueryPerformanceFrequency(&frequency);
      QueryPerformanceCounter(&start);
      const int rc = cmd == "read"
                         ? library_.sio_read(port, buffer, serial::cComm::kRxChunkSize)
                         : library_.sio_WaitRead(port, buffer, serial::cComm::kRxChunkSize, waitMs);
      QueryPerformanceCounter(&end);
      const long long us = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
      out << cmd << ' ' << rc << ' ' << us << ' '
          << ToHex(buffer, rc > 0 ? static_cast<std::size_t>(rc) : 0);
    } else if (cmd == "write") {
      std::string hex;
      in >> port >> hex;
      const auto bytes = FromHex(hex);
      if (!bytes) return Fail(cmd, out);
      out << cmd << ' '
          << library_.sio_write(port, bytes->data(), static_cast<int>(bytes->size()));
    } else if (cmd == "flood") {
      int count = 0;
      in >> port >> count;
      const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count), 0x55);
      const std::uint32_t start = clock_.Ticks();
      const int rc = library_.sio_write(port, bytes.data(), count);
      out << cmd << ' ' << rc << ' ' << (clock_.Ticks() - start);
    } else if (cmd == "why") {
      // The cause of the last failed open, by name, and the system's error number.
      static constexpr const char* kCauses[] = {"none", "missing", "busy", "permission",
                                                "not-serial", "failed"};
      const serial::OpenFailure failure = library_.LastOpenFailure();
      out << cmd << ' ' << kCauses[static_cast<int>(failure.cause)] << ' '
          << failure.systemError;
    } else if (cmd == "list") {
      // Every listed port as number:stable-name.
      out << cmd;
      for (const serial::PortListing& listed : library_.ListPorts()) {
        out << ' ' << listed.number << ':' << listed.stableName;
      }
    } else if (cmd == "describe") {
      in >> port;
      out << cmd << ' ' << library_.PortDescription(port);
    } else if (cmd == "copen") {
      int baud = 0, stop = 0, parity = 0;
      in >> port >> baud >> stop >> parity;
      const int status = comm_.OpenComm(port, baud, stop, parity);
      out << cmd << ' ' << status << ' ' << comm_.PortOpen();
    } else if (cmd == "cclose") {
      comm_.CloseComm();
      out << cmd << ' ' << comm_.PortOpen();
    } else if (cmd == "csend") {
      std::string hex;
      in >> hex;
      const auto bytes = FromHex(hex);
      if (!bytes) return Fail(cmd, out);
      comm_.SendData(*bytes);
      out << cmd << ' ' << onSendCount_;
    } else if (cmd == "cflood") {
      int count = 0;
      in >> count;
      const codec::Bytes bytes(static_cast<std::size_t>(count), 0x55);
      const std::uint32_t start = clock_.Ticks();
      comm_.SendData(bytes);
      out << cmd << ' ' << (clock_.Ticks() - start);
    } else if (cmd == "cadvance") {
      std::uint64_t ms = 0;
      in >> ms;
      time_.AdvanceBy(ms);
      out << cmd << ' ' << comm_.DataLen() << ' ' << onCommCount_ << ' ' << portLostCount_ << ' '
          << comm_.PortOpen();
    } else if (cmd == "cget") {
      const codec::Bytes data = comm_.GetData();
      out << cmd << ' ' << ToHex(data.data(), data.size());
    } else if (cmd == "cports") {
      std::vector<std::int32_t> list;
      const int count = comm_.GetComPortList(list);
      out << cmd << ' ' << count << ' ' << list.size();
      for (const std::int32_t n : list) {
        if (n != 0) out << ' ' << n;
      }
    } else {
      return Fail(cmd, out);
    }
    return true;
  }

 private:
  static bool Fail(const std::string& cmd, std::ostream& out) {
    out << "error " << cmd;
    return true;
  }

  serial::Win32SerialLibrary library_;
  platform::SteadyTickClock clock_;
  testsupport::VirtualTime time_;
  testsupport::VirtualTimer timer_;  // outlives comm_, which disables it when destroyed
  serial::cComm comm_;
  platform::Subscription onComm_, onSend_, onLost_;
  int onCommCount_ = 0;
  int onSendCount_ = 0;
  int portLostCount_ = 0;
};

}  // namespace

int main() {
  Probe probe;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::ostringstream answer;
    const bool more = probe.Run(line, answer);
    if (!more) break;
    std::cout << answer.str() << std::endl;  // flushed: the driver waits for each line
  }
  return 0;
}
