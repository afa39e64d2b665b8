// POSIX: the terminals of the port map (TW17_SERIAL_PORTS, or the devices present), behind the
// network links, which serve the map's link addresses (tcp://, modbus-tcp://, rfc2217://).
#include "serial/SystemSerialLibrary.h"

#include "serial/net/NetSerialLibrary.h"
#include "serial/posix/PosixSerialLibrary.h"

namespace serial {

std::unique_ptr<SerialLibrary> MakeSystemSerialLibrary() {
  auto local = std::make_unique<PosixSerialLibrary>(
      PosixSerialLibrary::MapSource([](std::vector<MapProblem>* problems) {
        return PortMap::FromEnvironment(problems);
      }));
  return std::make_unique<net::NetSerialLibrary>(std::map<int, net::NetAddress>{}, std::move(local));
}

}  // namespace serial
