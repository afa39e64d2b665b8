#include "support/MisbehavingPeer.h"

#include <algorithm>

namespace testsupport {

namespace {

constexpr std::uint16_t kAutoSendRegister = 0x000E;
constexpr std::uint16_t kAutoIntervalRegister = 0x000F;

codec::Bytes WithCrc(codec::Bytes frame) {
  codec::AppendCRC(frame);
  return frame;
}

}  // namespace

std::vector<Misbehaviour> CampaignScenarios() {
  const Misbehaviour kinds[] = {
      {.name = "late", .lateMinMs = 300, .lateMaxMs = 1500},
      {.name = "twice", .twice = true},
      {.name = "auto-send", .autoSendMs = 100},
      {.name = "echo", .echoNoModule = true},
      {.name = "noise", .noise = true},
      {.name = "split", .split = true},
  };
  std::vector<Misbehaviour> all;
  for (const bool half : {false, true}) {
    for (Misbehaviour m : kinds) {
      m.halfDuplex = half;
      all.push_back(m);
    }
  }
  return all;
}

codec::Bytes MisbehavingPeer::ReplyOf(std::uint16_t address) { return ReplyCarrying(ValueOf(address)); }

codec::Bytes MisbehavingPeer::ReplyCarrying(std::uint16_t value) {
  return WithCrc({kStation, 0x03, 0x02, static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value & 0xFF)});
}

MisbehavingPeer::MisbehavingPeer(VirtualTime& time, SimSerialLibrary& library, int port,
                                 const Misbehaviour& how, std::uint32_t seed)
    : time_(time),
      library_(library),
      port_(port),
      how_(how),
      peer_(library.Attach(port, LineSettings{9600, serial::kDataBits8})),
      rng_(seed),
      autoOn_(how.autoSendMs > 0) {
  library_.SetEcho(port_, how.echoNoModule);
  library_.SetHalfDuplex(port_, how.halfDuplex);
  peer_.OnReceive([this](const codec::Bytes& bytes) { OnRequest(bytes); });
  if (how_.autoSendMs > 0) {
    autoTenths_ = static_cast<std::uint16_t>(how_.autoSendMs / 100);
    ScheduleAuto(time_.Now() + rng_() % how_.autoSendMs);
  }
  if (how_.noise) ScheduleNoise(time_.Now() + 200 + rng_() % 1000);
}

MisbehavingPeer::~MisbehavingPeer() { library_.Detach(port_); }

std::uint16_t MisbehavingPeer::Holds(std::uint16_t address) const {
  if (address == kAutoSendRegister) return autoOn_ ? 1 : 0;
  if (address == kAutoIntervalRegister) return autoTenths_;
  if (address == 0) return temperature_;  // also in automatic frames
  return static_cast<std::uint16_t>(ValueOf(address) + shift_);
}

void MisbehavingPeer::Put(std::uint64_t startMs, const codec::Bytes& frame) {
  if (!how_.split || frame.size() < 2) {
    peer_.SendAt(startMs, frame);
    return;
  }
  const std::size_t cut = 1 + rng_() % (frame.size() - 1);
  const std::uint64_t firstEnd =
      peer_.SendAt(startMs, codec::Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut)));
  peer_.SendAt(firstEnd + 5 + rng_() % 36,
               codec::Bytes(frame.begin() + static_cast<std::ptrdiff_t>(cut), frame.end()));
}

void MisbehavingPeer::OnRequest(const codec::Bytes& bytes) {
  if (how_.echoNoModule) return;
  // Whole requests to its station with a right CRC only: a garbled one is not heard.
  if (bytes.size() != 8 || bytes[0] != kStation) return;
  const auto crc = codec::CheckCRC(bytes, static_cast<std::int16_t>(bytes.size()));
  if (!crc || !*crc) return;
  const auto address = static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
  const auto word = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  codec::Bytes answer;
  if (bytes[1] == 0x03 && word >= 1 && word <= 125) {
    answer = {kStation, 0x03, static_cast<std::uint8_t>(2 * word)};
    for (std::uint16_t r = address; r < address + word; ++r) {
      const std::uint16_t value = r == 0 ? SendTemperature(false) : Holds(r);
      ++readsAnswered_[r];
      answer.push_back(static_cast<std::uint8_t>(value >> 8));
      answer.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    answer = WithCrc(answer);
  } else if (bytes[1] == 0x06) {
    if (address == kAutoSendRegister && how_.autoSendMs > 0) autoOn_ = word == 1;
    answer = bytes;
  } else {
    return;
  }
  ++answered_;
  if (how_.noise && rng_() % 10 == 0) answer[rng_() % answer.size()] ^= static_cast<std::uint8_t>(1 + rng_() % 255);
  std::uint64_t start = time_.Now() + 2;  // the module's turnaround
  if (how_.lateMaxMs > 0) start = time_.Now() + how_.lateMinMs + rng_() % (how_.lateMaxMs - how_.lateMinMs + 1);
  Put(start, answer);
  if (how_.twice) Put(start, answer);
}

void MisbehavingPeer::ScheduleAuto(std::uint64_t atMs) {
  // Queued callbacks outlive this object; they do nothing once it is gone.
  std::weak_ptr<int> alive = alive_;
  time_.At(atMs, [this, alive, atMs] {
    if (!alive.lock()) return;
    if (autoOn_) {
      ++autoFrames_;
      Put(time_.Now(), ReplyCarrying(SendTemperature(true)));
    }
    ScheduleAuto(atMs + how_.autoSendMs);
  });
}

std::uint16_t MisbehavingPeer::SendTemperature(bool automatic) {
  if (!varyTemperature_) return temperature_;
  temperature_ = static_cast<std::uint16_t>(0x0800 + (temperature_ + 1) % 0x0400);
  temperaturesSent_.push_back({temperature_, automatic});
  return temperature_;
}

void MisbehavingPeer::ScheduleNoise(std::uint64_t atMs) {
  std::weak_ptr<int> alive = alive_;
  time_.At(atMs, [this, alive, atMs] {
    if (!alive.lock()) return;
    codec::Bytes burst(1 + rng_() % 4);
    for (auto& b : burst) b = static_cast<std::uint8_t>(rng_());
    peer_.Send(burst);
    ScheduleNoise(atMs + 200 + rng_() % 1000);
  });
}

}  // namespace testsupport
