/*
 * Wires the serial port object, the protocol and the simulated module together on one virtual
 * clock, and watches them through event subscriptions. Polls record how much is gathered, and the
 * timer and OnComm events then check whether the protocol has taken it. The remaining functions
 * turn monitor lines, port writes and reply bytes into text that tests can compare.
 */
#include "FaultRig.h"

#include <cstdlib>

namespace faults {

std::vector<std::uint32_t> FaultSeeds() {
  // Text that is not a number parses as 0 and so runs the tests with seed 0.
  if (const char* text = std::getenv("TW17_FAULT_SEED"); text != nullptr && *text != '\0') {
    return {static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10))};
  }
  return {1, 2, 3, 20240607, 4093};
}

namespace {

sim::ModuleConfig ModuleAt(sim::ModuleConfig config, std::int32_t rate) {
  const auto index = sim::BaudIndexOf(rate);
  EXPECT_TRUE(index.has_value()) << "the module cannot run at " << rate;
  // EXPECT_TRUE does not stop the run, so an unknown rate still needs a usable index here.
  config.baudIndex = index.value_or(sim::kDefaultBaudIndex);
  return config;
}

}  // namespace

FaultRig::FaultRig(const Options& options)
    : time(options.startTick),
      model(ModuleAt(options.module, options.rate), options.startTick),
      modulePeer(time, library, 1, model),
      protocol(view, dialogs, oComm, Timer1) {
  library.AddPort(1);
  oComm.InitObject(pollTimer);
  Timer1.SetInterval(300);
  view.Type("Slaveaddr", "1");
  // Subscribed after InitObject, so that DataLen already includes what this poll read.
  pollWatch_ = pollTimer.Tick.Subscribe([this] {
    ++polls;
    gatheredSinceTake_ = oComm.DataLen();
    if (oComm.DataLen() > maxDataLen) maxDataLen = oComm.DataLen();
    if (oComm.DataLen() > serial::cComm::kRxBufferSize) ++pollsOverBuffer;
  });
  takeWatch_ = Timer1.Tick.Subscribe([this] { NoteTake(); });
  commWatch_ = oComm.OnComm.Subscribe([this] {
    ++onComms;
    NoteTake();
  });
  // Opened last, with every watcher in place. A constructor cannot use ASSERT_EQ, so a failed open
  // is only recorded.
  EXPECT_EQ(oComm.OpenComm(1, options.rate, 0, 0), serial::cComm::kOpened);
}

void FaultRig::NoteTake() {
  // Both events call this, so an unchanged count means no new take and prevents recording one
  // twice.
  if (protocol.TakeCount() == takesSeen_) return;
  takesSeen_ = protocol.TakeCount();
  const bool empty = gatheredSinceTake_ == 0;
  // Zeroed here so that a second take before the next poll counts as empty.
  gatheredSinceTake_ = 0;
  if (empty) {
    ++emptyTakes;
  } else if (onTake) {
    onTake(protocol.ReplyData());
  } else {
    takes.push_back(protocol.ReplyData());
  }
}

std::vector<std::string> FaultRig::ReceivedLines() const {
  std::vector<std::string> lines;
  for (const auto& line : view.monitor) {
    // The extra 2 skips the CR LF between label and hex.
    if (line.starts_with(pipeline::kReceivedLog)) lines.push_back(line.substr(pipeline::kReceivedLog.size() + 2));
  }
  return lines;
}

std::vector<std::string> FaultRig::SentLines() const {
  std::vector<std::string> lines;
  for (const auto& line : view.monitor) {
    if (line.starts_with(pipeline::kSentLog)) lines.push_back(line.substr(pipeline::kSentLog.size() + 2));
  }
  return lines;
}

std::vector<std::string> FaultRig::Written() const {
  std::vector<std::string> frames;
  for (const auto& write : library.Writes(1)) frames.push_back(HexOf(write.bytes));
  return frames;
}

std::string HexOf(const codec::Bytes& bytes) { return codec::GetHEXString(bytes); }

std::string ReceivedLine(const codec::Bytes& frame) { return "接收: \r\n" + HexOf(frame); }

std::string SentLine(const codec::Bytes& frame) { return "发送: \r\n" + HexOf(frame); }

std::string ExpectedText(Shown shown, const codec::Bytes& reply) {
  if (reply.size() < 5) return "?";
  const int value = reply[3] * 256 + reply[4];
  switch (shown) {
    case Shown::Unsigned:
      return std::to_string(value);
    case Shown::LowByte:
      return std::to_string(reply[4]);
    case Shown::TenthsWithMarker: {
      // Tested before the sign conversion, which would turn it into -204.8.
      if (value == 0xF800) return "错误";
      const int v = value > 32767 ? value - 65536 : value;
      const int magnitude = v < 0 ? -v : v;
      // The sign is kept apart because -5 / 10 is 0 and would lose it. Bytes FF 85 give 65413,
      // then -123, then "-12.3"; 200 gives "20" without a decimal.
      std::string text = v < 0 ? "-" : "";
      text.append(std::to_string(magnitude / 10));
      if (magnitude % 10 != 0) {
        text.push_back('.');
        text.push_back(static_cast<char>('0' + magnitude % 10));
      }
      return text;
    }
  }
  return "?";
}

bool CrcOk(const codec::Bytes& bytes) {
  // A larger size would not fit the int16_t length passed below.
  if (bytes.size() > 32767) return false;
  return codec::CheckCRC(bytes, static_cast<std::int16_t>(bytes.size())).value_or(false);
}

}  // namespace faults
