/*
 * Plays the far end of a Modbus RTU line from a map of stations and registers. Each request that
 * arrives goes to Answer, which builds the reply without its CRC; the CRC is added once at the
 * end, whichever branch built the reply.
 */
#include "RegisterBank.h"

#include "codec/FrameCodec.h"

namespace clitest {

// The comma operator plugs the port in before Attach uses it.
RegisterBank::RegisterBank(testsupport::SimSerialLibrary& library, int port)
    : peer_((library.AddPort(port), library.Attach(port))) {
  peer_.OnReceive([this](const codec::Bytes& bytes) { Answer(bytes); });
}

void RegisterBank::Answer(const codec::Bytes& request) {
  if (request.size() != 8 || codec::CheckCRC(request, 8) != true) return;
  // Counted before the station is looked up, so requests to absent stations count too.
  ++requests_;
  const auto station = registers_.find(request[0]);
  if (station == registers_.end()) return;
  auto& regs = station->second;
  const auto address = static_cast<std::uint16_t>((request[2] << 8) | request[3]);
  const auto word = static_cast<std::uint16_t>((request[4] << 8) | request[5]);
  codec::Bytes reply{request[0], request[1]};
  // Replaces the whole reply, so values already gathered from a partly existing block are dropped.
  const auto refuse = [&] {
    reply = {request[0], static_cast<std::uint8_t>(request[1] | 0x80), 0x02};
  };
  if (request[1] == 0x03 && word >= 1 && word <= 125) {
    reply.push_back(static_cast<std::uint8_t>(2 * word));
    for (std::uint16_t i = 0; i < word && reply.size() > 2; ++i) {
      const auto it = regs.find(static_cast<std::uint16_t>(address + i));
      if (it == regs.end()) {
        refuse();
        break;
      }
      reply.push_back(static_cast<std::uint8_t>(it->second >> 8));
      reply.push_back(static_cast<std::uint8_t>(it->second & 0xFF));
    }
  } else if (request[1] == 0x06) {
    if (regs.count(address) == 0) {
      refuse();
    } else {
      regs[address] = word;
      // The request's own CRC is cut off here because AppendCRC adds one below.
      reply.assign(request.begin(), request.end() - 2);
    }
  } else {
    reply = {request[0], static_cast<std::uint8_t>(request[1] | 0x80), 0x01};
  }
  codec::AppendCRC(reply);
  peer_.SendAfter(1, reply);
}

}  // namespace clitest
