// Rig of the fault tests: the real cComm and pipeline::Protocol on the simulated serial line in
// virtual time, with a simulated TW17 (sim::Tw17Model) at the far end through SimModulePeer.
// The fake window and the message-box recorder are those of the pipeline tests.
//
// Seeds: every randomised test draws from a std::mt19937 seeded by a seed of FaultSeeds(); the
// seed is printed with every failure. TW17_FAULT_SEED=<n> in the environment replaces the list
// by that one seed, so that a failure can be replayed alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PipelineRig.h"
#include "codec/FrameCodec.h"
#include "pipeline/Protocol.h"
#include "serial/cComm.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace faults {

using pipelinetest::FakeView;
using pipelinetest::RecordingDialogs;

std::vector<std::uint32_t> FaultSeeds();

class FaultRig {
 public:
  struct Options {
    std::int32_t rate = 9600;
    std::uint32_t startTick = 0;
    sim::ModuleConfig module{};  // baudIndex is set from rate
  };

  explicit FaultRig(const Options& options);

  // Hex text of the monitor box's received / sent frames, in order.
  std::vector<std::string> ReceivedLines() const;
  std::vector<std::string> SentLines() const;
  // Hex text of every frame the tool wrote to the port.
  std::vector<std::string> Written() const;

  testsupport::VirtualTime time;
  testsupport::SimSerialLibrary library{time};
  testsupport::VirtualTimer pollTimer{time};
  testsupport::VirtualTimer Timer1{time};
  serial::cComm oComm{library, time};
  FakeView view;
  RecordingDialogs dialogs;
  sim::Tw17Model model;
  testsupport::SimModulePeer modulePeer;
  pipeline::Protocol protocol;

  // Filled by subscribers that run after cComm's poll and after the window's own OnComm and
  // Timer1 handlers (a take happens in either). Each take goes to onTake when it is set,
  // otherwise into takes. A take with nothing gathered since the last one (GetData then hands
  // out one stale byte) is only counted in emptyTakes.
  std::vector<codec::Bytes> takes;
  std::uint64_t emptyTakes = 0;
  std::function<void(const codec::Bytes& take)> onTake;
  std::uint64_t onComms = 0;
  std::uint64_t polls = 0;
  std::int32_t maxDataLen = 0;
  // Every poll's DataLen must stay within the receive buffer.
  std::uint64_t pollsOverBuffer = 0;

 private:
  platform::Subscription pollWatch_;
  platform::Subscription takeWatch_;
  platform::Subscription commWatch_;
  void NoteTake();
  std::int32_t gatheredSinceTake_ = 0;
  std::uint64_t takesSeen_ = 0;
};

// Hex of a frame; text of the monitor line that logs a received / sent frame.
std::string HexOf(const codec::Bytes& bytes);
std::string ReceivedLine(const codec::Bytes& frame);
std::string SentLine(const codec::Bytes& frame);

// The text the window shows for a read reply's value, worked out here from the bytes.
enum class Shown { TenthsWithMarker, Unsigned, LowByte };
std::string ExpectedText(Shown shown, const codec::Bytes& reply);

bool CrcOk(const codec::Bytes& bytes);

}  // namespace faults
