// What the cComm tests share: virtual time, the simulated library, a lent timer, one cComm, and
// a record of when its events came.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Event.h"
#include "serial/cComm.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace ccommtest {

class Rig {
 public:
  explicit Rig(std::uint32_t startTick = 0) : time(startTick) {
    comm->InitObject(timer);
    onCommSub = comm->OnComm.Subscribe([this] { onCommAt.push_back(time.Now()); });
    onPortLostSub = comm->OnPortLost.Subscribe([this] { ++portLost; });
  }

  // A port at the far end of which a peer waits with the same settings as the open below.
  testsupport::SimPeer& OpenWithPeer(int port = 1, std::int32_t rate = 9600) {
    lib.AddPort(port);
    auto& peer = lib.Attach(port, testsupport::LineSettings{rate, 3});
    opened = comm->OpenComm(port, rate, 0, 0);
    return peer;
  }

  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary lib{time};
  testsupport::VirtualTimer timer{time};
  std::unique_ptr<serial::cComm> comm = std::make_unique<serial::cComm>(lib, time);
  std::vector<std::uint64_t> onCommAt;  // VirtualTime::Now() of each OnComm
  int portLost = 0;
  int opened = -1;

 private:
  platform::Subscription onCommSub;
  platform::Subscription onPortLostSub;
};

}  // namespace ccommtest
