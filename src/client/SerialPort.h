// One port of the serial library, opened and set up for a Modbus master: raw 8-bit line at
// the given rate, parity and stop bits, no flow control, DTR and RTS on, and a write time-out
// that covers a frame at the line's rate. Closes the port when it goes.
#pragma once

#include <cstdint>
#include <string>

#include "client/RtuFrames.h"
#include "serial/SerialLibrary.h"

namespace client {

enum class OpenStatus {
  Opened,
  NotPresent,   // the library has no such port, or it could not be opened (absent, held)
  BadRate,      // the rate is not one the library can set
  Refused,      // a line setting was refused
};

class SerialPort {
 public:
  SerialPort(serial::SerialLibrary& library, int port) : library_(library), port_(port) {}
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  OpenStatus Open(const Line& line);
  // New line settings on the open port (the module was told to change them).
  OpenStatus SetLine(const Line& line);
  void Close();

  bool IsOpen() const { return open_; }
  int Number() const { return port_; }
  const Line& CurrentLine() const { return line_; }
  serial::SerialLibrary& Library() { return library_; }

 private:
  serial::SerialLibrary& library_;
  int port_;
  bool open_ = false;
  Line line_;
};

// A one-line explanation of a status, for messages.
std::string Explain(OpenStatus status);

}  // namespace client
