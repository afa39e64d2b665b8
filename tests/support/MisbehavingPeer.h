// A far end that misbehaves the way real lines do, for the campaigns of tw17ctl's client and of
// the window model, in virtual time. It plays a module whose register a reads 0x1000 + a (the
// temperature, register 0, 0x1000 too), so that a value taken from another register's reply, a
// late reply, an automatic frame or an echo is seen at once; registers 0x000E and 0x000F hold
// its automatic sending (on/off, the interval in tenths). Reads of one or more registers are
// answered (03), writes with their copy (06) and kept.
//
// What it does wrong is a Misbehaviour, one per scenario of kMisbehaviours:
//   late        every answer starts 0.3 to 1.5 s after the request (drawn anew; in order)
//   twice       every answer twice, back to back
//   auto-send   automatic frames (station, 03, 02, the temperature) every 100 ms from a random
//               phase, while register 0x000E holds 1
//   echo        an adapter that echoes the tool's bytes, with no module behind it
//   noise       bursts of 1 to 4 random bytes at random moments, one answer in ten with a byte
//               flipped
//   split       every frame in two pieces 5 to 40 ms apart (an adapter's USB packets)
// each on a full-duplex line (four wires, or a converter that separates the directions) and on
// a half-duplex one (two wires: what both ends have on the line at once is garbled).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/FrameCodec.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace testsupport {

struct Misbehaviour {
  const char* name = "";
  std::uint32_t lateMinMs = 0;
  std::uint32_t lateMaxMs = 0;
  bool twice = false;
  std::uint32_t autoSendMs = 0;  // 0: the module does not send on its own
  bool echoNoModule = false;
  bool noise = false;
  bool split = false;
  bool halfDuplex = false;
};

// Each scenario, full duplex then half duplex.
std::vector<Misbehaviour> CampaignScenarios();

class MisbehavingPeer {
 public:
  static constexpr std::uint8_t kStation = 1;

  // Attaches itself to port (9600 8N1) of library; sets the port's echo and half duplex.
  MisbehavingPeer(VirtualTime& time, SimSerialLibrary& library, int port, const Misbehaviour& how,
                  std::uint32_t seed);
  ~MisbehavingPeer();
  MisbehavingPeer(const MisbehavingPeer&) = delete;
  MisbehavingPeer& operator=(const MisbehavingPeer&) = delete;

  // What register address reads while automatic sending is off (and before ShiftSettings).
  static std::uint16_t ValueOf(std::uint16_t address) {
    return static_cast<std::uint16_t>(0x1000 + address);
  }
  // The module's answer to a read of one register at address, as the tool must take it.
  static codec::Bytes ReplyOf(std::uint16_t address);
  // A one-register answer carrying value.
  static codec::Bytes ReplyCarrying(std::uint16_t value);

  // Moves what every register but the temperature and automatic sending's two reads on by
  // step, as if someone had changed the settings: a value kept from an earlier read, or a late
  // reply to one, no longer matches.
  void ShiftSettings(std::uint16_t step) { shift_ = static_cast<std::uint16_t>(shift_ + step); }

  // From now on the temperature moves on with each answer and automatic frame that carries it
  // (0x0800 to 0x0BFF, which no other register reads while ShiftSettings has moved them on by
  // less than 0xE800), so that a sample can be told from the one before.
  void VaryTemperature() { varyTemperature_ = true; }
  struct TemperatureSent {
    std::uint16_t value = 0;
    bool automatic = false;  // in an automatic frame, not in an answer
  };
  // Each temperature sent while it varies, in order.
  const std::vector<TemperatureSent>& TemperaturesSent() const { return temperaturesSent_; }

  bool AutoSending() const { return autoOn_; }
  // What a read of address gives now (automatic sending's two registers as they stand).
  std::uint16_t Holds(std::uint16_t address) const;
  // Requests it answered (each once, however often its answer went out).
  std::uint64_t Answered() const { return answered_; }
  // Reads it answered whose registers took in address.
  std::uint64_t ReadsAnswered(std::uint16_t address) const {
    const auto it = readsAnswered_.find(address);
    return it == readsAnswered_.end() ? 0 : it->second;
  }
  std::uint64_t AutoFrames() const { return autoFrames_; }

 private:
  void OnRequest(const codec::Bytes& bytes);
  void Put(std::uint64_t startMs, const codec::Bytes& frame);
  void ScheduleAuto(std::uint64_t atMs);
  void ScheduleNoise(std::uint64_t atMs);
  std::uint16_t SendTemperature(bool automatic);

  VirtualTime& time_;
  SimSerialLibrary& library_;
  int port_;
  Misbehaviour how_;
  SimPeer& peer_;
  std::mt19937 rng_;
  bool autoOn_;
  std::uint16_t autoTenths_ = 1;
  std::uint16_t shift_ = 0;
  bool varyTemperature_ = false;
  std::uint16_t temperature_ = ValueOf(0);
  std::vector<TemperatureSent> temperaturesSent_;
  std::uint64_t answered_ = 0;
  std::map<std::uint16_t, std::uint64_t> readsAnswered_;
  std::uint64_t autoFrames_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace testsupport
