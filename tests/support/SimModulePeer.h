// Simulated TW17 modules at the far end of a simulated serial port, in virtual time.
//
// A SimModulePeer attaches itself as the SimPeer of one port of a SimSerialLibrary and puts one
// or more sim::Tw17Model on that line, like modules on one RS-485 bus:
// - each sio_write of the tool reaches every module whose line settings it was written at, at
//   the moment its last byte has arrived (SimSerial's delivery rule);
// - whatever a module sends (replies, exceptions, automatic frames) goes back onto the line at
//   the line settings the module sent it at, at line speed, queued behind bytes still on the
//   line; replies start ReplyDelayMs after the request arrived, automatic frames when due;
// - the models' own clocks (measurements, reboot, auto-send) are driven from the virtual
//   time's queue, so the modules act on their own while the test advances time.
// The line's receiving settings follow the first module's active settings; modules at other
// settings hear nothing. Two modules answering at once do not collide: their frames queue.
//
// Model times are VirtualTime::Ticks() (the wrapping 32-bit tick).
//
// Lifetime: the models, the library and the VirtualTime must outlive this object. Destroying it
// detaches the peer from the port and cancels what it had scheduled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "codec/FrameCodec.h"
#include "sim/Tw17Model.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace testsupport {

// The mode word and rate of a module's line settings. 1.5 stop bits count as two: that is what
// a host must set to be understood by such a module.
LineSettings ToHostLine(const sim::LineSettings& line);

class SimModulePeer {
 public:
  // One frame a module sent, as it went onto the line.
  struct SentFrame {
    codec::Bytes frame;   // what the module sent
    codec::Bytes onLine;  // what went onto the line (frame, unless the filter changed it)
    sim::Output::Kind kind = sim::Output::Kind::Reply;
    std::size_t module = 0;      // index of the sending module, in the order added
    std::uint64_t startMs = 0;   // VirtualTime::Now() when it was handed to the line
    std::uint64_t arrivedMs = 0; // when its last byte is readable on the port
  };
  // Turns a module's frame into the bytes that go onto the line (to corrupt it, add noise).
  using Filter = std::function<codec::Bytes(const sim::Output& output)>;

  SimModulePeer(VirtualTime& time, SimSerialLibrary& library, int port, sim::Tw17Model& model);
  ~SimModulePeer();
  SimModulePeer(const SimModulePeer&) = delete;
  SimModulePeer& operator=(const SimModulePeer&) = delete;

  // Another module on the same line.
  void AddModule(sim::Tw17Model& model);

  // Time from a request's arrival to the start of its reply (the module's turnaround). 0 at
  // first.
  void SetReplyDelayMs(std::uint32_t ms) { replyDelayMs_ = ms; }
  // Replaces the frames' bytes on the line; an empty filter (the default) sends them as they are.
  void SetFilter(Filter filter) { filter_ = std::move(filter); }

  // The port's peer, for sending other bytes (noise) on the same line.
  SimPeer& Peer() { return peer_; }

  // Every frame sent so far, in order. ClearSent keeps the storage (a long run stays flat).
  const std::vector<SentFrame>& Sent() const { return sent_; }
  void ClearSent() { sent_.clear(); }
  // Called for every frame as it goes onto the line.
  std::function<void(const SentFrame& frame)> onSent;

 private:
  void OnToolBytes(const codec::Bytes& bytes);
  void OnModelTime();
  void Emit(std::size_t module, std::vector<sim::Output> outputs, bool fromRequest);
  void PutOnLine(std::size_t module, const sim::Output& output);
  void Reschedule();
  void FollowFirstModule();

  VirtualTime& time_;
  SimSerialLibrary& library_;
  int port_;
  SimPeer& peer_;
  std::vector<sim::Tw17Model*> models_;
  std::uint32_t replyDelayMs_ = 0;
  Filter filter_;
  std::vector<SentFrame> sent_;
  VirtualTime::Token wakeToken_ = 0;
  bool wakeScheduled_ = false;
  // Delayed replies wait in the clock's queue; they do nothing once this object is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace testsupport
