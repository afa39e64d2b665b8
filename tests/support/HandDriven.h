// Hand-driven stand-ins for benchmarks and fuzz targets, where virtual time would cost more than
// the code measured: a timer that ticks when told, a clock that moves when told, and a serial
// library whose every operation succeeds (subclasses script reads and writes). Header-only, so
// that users need not link GoogleTest.
#pragma once

#include <cstdint>

#include "platform/Seams.h"
#include "serial/SerialLibrary.h"

namespace testsupport {

class HandTimer : public platform::Timer {
 public:
  int Interval() const override { return interval_; }
  void SetInterval(int ms) override { interval_ = ms; }
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  // Ticks only while enabled, as a window timer would.
  void Fire() {
    if (enabled_) Tick.Raise();
  }

 private:
  int interval_ = 0;
  bool enabled_ = false;
};

class HandClock : public platform::TickClock {
 public:
  explicit HandClock(std::uint32_t start = 0) : ticks_(start) {}
  std::uint32_t Ticks() const override { return ticks_; }
  void Step(std::uint32_t ms) { ticks_ += ms; }

 private:
  std::uint32_t ticks_;
};

// One open port at 9600 baud that takes every setting; reads find nothing, writes go nowhere.
class QuietSerialLibrary : public serial::SerialLibrary {
 public:
  int sio_open(int) override { return 0; }
  int sio_close(int) override { return 0; }
  int sio_ioctl(int, int, int) override { return 0; }
  int sio_flowctrl(int, int) override { return 0; }
  int sio_DTR(int, int) override { return 0; }
  int sio_RTS(int, int) override { return 0; }
  int sio_getbaud(int) override { return 9600; }
  int sio_GetWriteTimeouts(int, std::uint32_t& timeoutMs) override {
    timeoutMs = writeTimeoutMs_;
    return 0;
  }
  int sio_SetWriteTimeouts(int, std::uint32_t timeoutMs) override {
    writeTimeoutMs_ = timeoutMs;
    return 0;
  }
  int sio_read(int, std::uint8_t*, int) override { return 0; }
  int sio_write(int, const std::uint8_t*, int count) override { return count; }

 private:
  std::uint32_t writeTimeoutMs_ = 100;
};

}  // namespace testsupport
