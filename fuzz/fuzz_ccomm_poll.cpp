// cComm's receive poll fed arbitrary read results (short, long, beyond the chunk, negative, the
// device gone), arbitrary gaps between polls across the tick's wrap, takes at arbitrary moments
// and closes and reopens, against a plain model of what it must gather and when OnComm comes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFakes.h"
#include "codec/FrameCodec.h"
#include "serial/cComm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t start = static_cast<std::uint32_t>(data[0]) << 24 | data[1] << 16 |
                              data[2] << 8 | data[3];
  fuzzfakes::ScriptedLibrary library;
  fuzzfakes::HandClock clock(start);
  fuzzfakes::HandTimer pollTimer;
  serial::cComm oComm(library, clock);
  oComm.InitObject(pollTimer);
  FUZZ_CHECK(oComm.OpenComm(1, 9600, 0, 0) == serial::cComm::kOpened);
  int onComms = 0;
  int lost = 0;
  auto commWatch = oComm.OnComm.Subscribe([&onComms] { ++onComms; });
  auto lostWatch = oComm.OnPortLost.Subscribe([&lost] { ++lost; });

  // The model.
  std::vector<std::uint8_t> gathered;
  bool idle = true;
  std::uint32_t lastRx = 0;
  bool open = true;
  int expectedComms = 0;
  int expectedLost = 0;
  std::uint8_t next = 0;  // bytes are numbered so that order and loss show

  for (std::size_t at = 4; at + 3 <= size; at += 3) {
    const std::uint8_t op = data[at];
    const int value = data[at + 1] | (data[at + 2] << 8);
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {  // a poll after a gap, with a read result
        int result = value % 1200 - 6;  // -6 .. 1193
        if (op % 8 == 2) result = serial::kSioDeviceGone;
        clock.Step(op >> 3);  // 0 .. 31 ms
        for (int i = 0; i < std::min(std::max(result, 0), 1024); ++i) {
          library.bytes.push_back(next++);
        }
        library.results.push_back(result);
        const std::size_t before = library.bytes.size();
        pollTimer.Fire();
        // The library copies at most 1024 of what it claims; what it copied is dropped from its
        // queue either way.
        const std::size_t copied = before - library.bytes.size();
        if (open && result == serial::kSioDeviceGone) {
          open = false;
          ++expectedLost;
        }
        if (open && result > 0) {
          for (std::size_t i = 0; i < copied; ++i) {
            if (gathered.size() < serial::cComm::kRxBufferSize) {
              gathered.push_back(static_cast<std::uint8_t>(next - copied + i));
            }
          }
          idle = false;
          lastRx = clock.Ticks();
        }
        library.bytes.clear();
        if (!idle && clock.Ticks() - lastRx > 100) {
          idle = true;
          ++expectedComms;
        }
        break;
      }
      case 3:  // long silence, polled at 50 ms
        for (int i = 0; i < value % 8; ++i) {
          clock.Step(50);
          library.results.push_back(0);
          pollTimer.Fire();
          if (!idle && clock.Ticks() - lastRx > 100) {
            idle = true;
            ++expectedComms;
          }
        }
        break;
      case 4: {  // a take
        const codec::Bytes take = oComm.GetData();
        if (!gathered.empty()) {
          FUZZ_CHECK(take == gathered);
        } else {
          FUZZ_CHECK(take.size() == 1);
        }
        gathered.clear();
        break;
      }
      case 5:
        oComm.CloseComm();
        open = false;
        break;
      case 6:
        if (!oComm.PortOpen()) {
          FUZZ_CHECK(oComm.OpenComm(1, 9600, value & 1, value % 3) == serial::cComm::kOpened);
          open = true;
          // Nothing gathered before the open, nor its burst, lasts past it.
          gathered.clear();
          idle = true;
        } else {
          FUZZ_CHECK(oComm.OpenComm(1, 9600, 0, 0) == serial::cComm::kAlreadyOpen);
        }
        break;
      case 7:  // a big jump of the clock, across the wrap now and then
        clock.Step(static_cast<std::uint32_t>(value) << 12);
        break;
    }
    FUZZ_CHECK(oComm.DataLen() == static_cast<std::int32_t>(gathered.size()));
    FUZZ_CHECK(oComm.DataLen() <= serial::cComm::kRxBufferSize);
    FUZZ_CHECK(oComm.PortOpen() == open);
    FUZZ_CHECK(oComm.RxIdle() == idle);
    FUZZ_CHECK(onComms == expectedComms);
    FUZZ_CHECK(lost == expectedLost);
  }
  return 0;
}
