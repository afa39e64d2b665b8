/*
 * Opens a library port and applies the line settings to it. Open drops an earlier opening, checks
 * the rate before touching the device and hands over to SetLine, which also serves later changes
 * on the open port.
 */
#include "client/SerialPort.h"

#include "serial/Global.h"

namespace client {

OpenStatus SerialPort::Open(const Line& line) {
  Close();
  serial::InitCodeTables();
  if (serial::BaudToCode(line.rate) < 0) return OpenStatus::BadRate;
  if (library_.sio_open(port_) != 0) {
    library_.sio_close(port_);
    return OpenStatus::NotPresent;
  }
  // Set before SetLine, because Close does nothing on a port not marked open and a refused setting
  // must still release it.
  open_ = true;
  const OpenStatus status = SetLine(line);
  if (status != OpenStatus::Opened) Close();
  return status;
}

OpenStatus SerialPort::SetLine(const Line& line) {
  const int code = serial::BaudToCode(line.rate);
  if (code < 0) return OpenStatus::BadRate;
  if (library_.sio_ioctl(port_, code, ModeWord(line)) != 0) return OpenStatus::Refused;
  if (library_.sio_flowctrl(port_, 0) != 0) return OpenStatus::Refused;
  if (library_.sio_DTR(port_, 1) != 0 || library_.sio_RTS(port_, 1) != 0) {
    return OpenStatus::Refused;
  }
  // A frame of 256 bytes at the line's rate, and never less than 100 ms.
  const auto frameMs = static_cast<std::uint32_t>(LineTimeUs(256, line) / 1000);
  // At 9600 8N1 the frame gives 266 ms; at 115200 it gives 22, so the floor of 100 applies.
  library_.sio_SetWriteTimeouts(port_, frameMs < 100 ? 100 : frameMs);
  line_ = line;
  return OpenStatus::Opened;
}

void SerialPort::Close() {
  if (!open_) return;
  library_.sio_close(port_);
  open_ = false;
}

std::string Explain(OpenStatus status) {
  switch (status) {
    case OpenStatus::Opened:
      return "opened";
    case OpenStatus::NotPresent:
      return "the port does not exist or another program holds it";
    case OpenStatus::BadRate:
      return "the serial library cannot set that rate";
    case OpenStatus::Refused:
      return "the port refused the line settings";
  }
  return "";
}

}  // namespace client
