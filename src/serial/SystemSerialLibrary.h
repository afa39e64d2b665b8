// The serial library of the platform the program is built for: on Windows the COM ports
// (serial/win32), elsewhere the POSIX terminals of the port map (serial/posix) behind the
// network links of serial/net, which serve the map's tcp://, modbus-tcp:// and rfc2217://
// entries. main() includes this header alone, so it is the same on both.
#pragma once

#include <memory>

#include "serial/SerialLibrary.h"

namespace serial {

std::unique_ptr<SerialLibrary> MakeSystemSerialLibrary();

}  // namespace serial
