// The serial library of the platform the program is built for, behind the network links of
// serial/net: on Windows the COM ports (serial/win32), with the tcp://, modbus-tcp:// and
// rfc2217:// entries of TW17_SERIAL_PORTS as network ports beside them; elsewhere the POSIX
// terminals of the port map (serial/posix), whose link entries are served as network ports.
// main() includes this header alone, so it is the same on both.
#pragma once

#include <memory>

#include "serial/SerialLibrary.h"

namespace serial {

std::unique_ptr<SerialLibrary> MakeSystemSerialLibrary();

}  // namespace serial
