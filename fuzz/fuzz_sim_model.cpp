// The simulated module's request handling: arbitrary bytes at arbitrary moments, with the
// passage of time between them. Whatever it sends is a whole frame with a right CRC, from its
// own station (or the echo of a broadcast), with a function code it knows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "codec/FrameCodec.h"
#include "sim/Tw17Model.h"

namespace {

void CheckOutputs(const std::vector<sim::Output>& outputs, std::uint8_t stationBefore,
                  std::uint8_t stationAfter) {
  for (const auto& output : outputs) {
    const codec::Bytes& frame = output.frame;
    FUZZ_CHECK(frame.size() >= 5 && frame.size() <= 3 + 2 * 125 + 2);
    FUZZ_CHECK(codec::CheckCRC(frame, static_cast<std::int16_t>(frame.size())) ==
               std::optional<bool>(true));
    const std::uint8_t station = frame[0];
    FUZZ_CHECK(station == stationBefore || station == stationAfter || station == 0);
    const std::uint8_t function = frame[1];
    if (function == 0x03) {
      FUZZ_CHECK(frame.size() == 5u + frame[2] && frame[2] % 2 == 0 && frame[2] > 0);
    } else if (function == 0x06) {
      FUZZ_CHECK(frame.size() == 8);
    } else {
      FUZZ_CHECK((function & 0x80) != 0 && frame.size() == 5);
      FUZZ_CHECK(frame[2] >= 1 && frame[2] <= 3);
    }
    if (output.kind == sim::Output::Kind::AutoSend) FUZZ_CHECK(function == 0x03);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  sim::ModuleConfig config;
  config.station = data[0];  // out-of-range values fall back to the default
  config.baudIndex = data[1] % 14;
  config.parity = static_cast<sim::Parity>(data[2] % 4);
  config.stop = static_cast<sim::StopBits>(data[3] % 4);
  config.sensorError = (data[4] & 1) != 0;
  config.seed = data[5];
  std::uint32_t now = 0xFFFFF000u + data[4];
  sim::Tw17Model model(config, now);

  // Records: an opcode byte, then a length or a time step, then the bytes.
  std::size_t at = 6;
  while (at + 2 <= size) {
    const std::uint8_t op = data[at];
    const std::uint8_t arg = data[at + 1];
    at += 2;
    const std::uint8_t stationBefore = model.ActiveStation();
    std::vector<sim::Output> outputs;
    switch (op % 4) {
      case 0: {
        const std::size_t count = std::min<std::size_t>(arg, size - at);
        now += op >> 2;
        outputs = model.Receive(std::span<const std::uint8_t>(data + at, count), now);
        at += count;
        break;
      }
      case 1:
        now += static_cast<std::uint32_t>(arg) * 20;
        outputs = model.Advance(now);
        break;
      case 2:
        now += model.MsUntilNextEvent();
        outputs = model.Advance(now);
        break;
      case 3:
        model.SetSensorError((arg & 1) != 0);
        break;
    }
    CheckOutputs(outputs, stationBefore, model.ActiveStation());
    FUZZ_CHECK(model.ActiveStation() >= 1 && model.ActiveStation() <= 247);
  }
  return 0;
}
