#include "pipeline/Protocol.h"

#include <algorithm>
#include <limits>

#include "codec/RtuFrames.h"
#include "device/NumberText.h"
#include "device/RegisterMap.h"
#include "pipeline/Decode.h"

namespace pipeline {

namespace {

constexpr std::string_view kBaudList = "bt";

constexpr std::array<std::string_view, Protocol::kButtonCount> MakeButtonNames() {
  std::array<std::string_view, Protocol::kButtonCount> names{};
  std::size_t i = 0;
  for (const auto& row : kReadCommands) names[i++] = row.button;
  for (const auto& row : kWriteCommands) names[i++] = row.button;
  return names;
}

constexpr auto kButtonNames = MakeButtonNames();

// What must match a line setting once the module has restarted with it.
struct RestartHintRow {
  std::uint16_t address;
  std::string_view what;   // "新波特率"
  std::string_view where;  // the window's control that must then say it
};
constexpr RestartHintRow kRestartHints[] = {
    {device::registers::kStationAddress, "新站号", "\"通迅地址\""},
    {device::registers::kBaudRate, "新波特率", "串口面板的波特率"},
    {device::registers::kParity, "新校验", "串口面板的校验"},
    {device::registers::kStopBits, "新停止位", "串口面板的停止位"},
};
static_assert(std::size(kRestartHints) == std::size(device::kLineSettingAddresses));

// " FF": the function code as a byte piece.
std::string FunctionPiece(std::uint8_t function) { return " " + device::BytePiece(function); }

// " HH LL": the register address as two byte pieces, high first.
std::string RegisterPieces(std::uint16_t reg) {
  return " " + device::BytePiece(reg >> 8) + " " + device::BytePiece(reg & 0xFF);
}

}  // namespace

Protocol::Protocol(View& view, platform::Dialogs& dialogs, serial::cComm& oComm,
                   platform::Timer& Timer1)
    : view_(view), dialogs_(dialogs), oComm_(oComm), Timer1_(Timer1) {
  commSubscription_ = oComm_.OnComm.Subscribe([this] { oComm_OnComm(); });
  pollSubscription_ = oComm_.OnPoll.Subscribe([this] { oComm_OnPoll(); });
  timerSubscription_ = Timer1_.Tick.Subscribe([this] { Timer1_Timer(); });
}

std::span<const std::string_view> Protocol::ButtonNames() { return kButtonNames; }

bool Protocol::Press(std::string_view buttonName) {
  for (const auto& row : kReadCommands) {
    if (row.button == buttonName) {
      PressRead(row);
      return true;
    }
  }
  for (const auto& row : kWriteCommands) {
    if (row.button == buttonName) {
      PressWrite(row);
      return true;
    }
  }
  return false;
}

void Protocol::OnBtEvent() {
  if (view_.ListIndex(kBaudList) == device::kUnsupportedBaudIndex) {
    view_.SetListIndex(kBaudList, device::kFallbackBaudIndex);
  }
}

void Protocol::PressRead(const ReadCommand& command) {
  ReplyKind_ = command.kind;
  ClearTarget(command);
  const auto station = StationPiece();
  if (!station) return;
  if (ReadWithheld(command.reg)) {
    if (AllowMonitor_) view_.AppendMonitor(std::string(kAutoSendBlocksReadText));
    return;
  }
  SendHexCommand(*station + FunctionPiece(codec::kReadHolding) + RegisterPieces(command.reg) +
                 " 00 01");
}

bool Protocol::ReadWithheld(std::uint16_t reg) {
  // The temperature is what an automatic frame carries too: either frame shows it rightly.
  if (reg == device::registers::kTemperature || !oComm_.PortOpen()) return false;
  const auto address = device::ParseStationAddress(view_.Text("Slaveaddr"));
  return AutoSendMayMimicReply(static_cast<std::uint8_t>(address.value_or(0)));
}

void Protocol::ClearTarget(const ReadCommand& command) {
  switch (command.clear) {
    case device::Clear::Nothing:
      break;
    case device::Clear::EmptyText:
      view_.SetText(command.target, "");
      break;
    case device::Clear::SpaceText:
      view_.SetText(command.target, " ");
      break;
    case device::Clear::NoSelection:
      view_.SetListIndex(command.target, -1);
      break;
  }
}

void Protocol::PressWrite(const WriteCommand& command) {
  // Pressing a button takes the focus from "bt", whose validate event runs the guard first; run
  // it here too, so that "43000" can never be written even when that event was missed.
  if (command.control == kBaudList) OnBtEvent();

  int listIndex = -1;
  if (command.source == device::ValueSource::ListSelection) {
    listIndex = ResolvedListIndex(command.control);
    if (command.selectionRequired && listIndex < 0) {
      ShowBox(kSelectFirstText, platform::MsgIcon::None);
      return;
    }
  }
  ReplyKind_ = command.kind;
  const auto value = WriteValue(command, listIndex);
  if (!value) {
    ShowBox(kBadValueText, platform::MsgIcon::Information);
    return;
  }
  const auto station = StationPiece();
  if (!station) return;
  // Asked only when the request could go out: a closed port is told by SendHexCommand.
  if (oComm_.PortOpen() && !ConfirmLimit(command, *value)) return;
  if (command.kind == device::kResetConfirmKind) ProbeEchoFirst(*station);
  const SendResult sent =
      SendHexCommand(*station + FunctionPiece(codec::kWriteSingle) + RegisterPieces(command.reg) +
                     " " + device::BytePiece(value->high) + " " + device::BytePiece(value->low));
  if ((sent == SendResult::Sent || sent == SendResult::Held) && command.reg == device::registers::kAutoSend && value->high == 0 &&
      value->low == 1) {
    // The module may start sending as soon as it has the request, before its answer is taken.
    FollowOpening();
    if (!OneRegisterFramesPossible()) return;
    oneRegisterFrameAt_ = oComm_.Clock().Ticks();
    oneRegisterFrameStation_ = static_cast<std::uint8_t>(device::ParseStationAddress(view_.Text("Slaveaddr")).value_or(0));
  }
}

bool Protocol::ConfirmLimit(const WriteCommand& command, const device::ValueBytes& value) {
  if (command.source == device::ValueSource::Fixed) return true;
  const device::Register* r = device::FindRegisterAt(command.reg);
  if (r == nullptr || !r->limit.range) return true;
  const auto bits = static_cast<std::uint16_t>((value.high << 8) | value.low);
  const bool tenths = command.encoding == device::WriteEncoding::Tenths;
  const bool isSigned = tenths || command.encoding == device::WriteEncoding::SignedInteger;
  const std::int32_t n = isSigned ? static_cast<std::int16_t>(bits) : bits;
  if (n >= r->limit.min && n <= r->limit.max) return true;
  const std::string separator = view_.DecimalSeparator();
  const auto shown = [&](std::int32_t v) {
    return tenths ? device::TenthsText(v, separator) : std::to_string(v);
  };
  const std::string what = std::string(r->label) + " " + shown(n) + " 超出范围 " +
                           shown(r->limit.min) + " 到 " + shown(r->limit.max);
  if (dialogs_.AskYesNo(what + "。\r\n仍然写入模块吗?", std::string(kOutsideLimitTitle))) return true;
  if (AllowMonitor_) view_.AppendMonitor(std::string(kNotSentLog) + what);
  return false;
}

void Protocol::ProbeEchoFirst(const std::string& station) {
  if (!oComm_.PortOpen() || matcher_.EchoLine(oComm_.OpenCount()) != codec::LineEcho::Unknown) return;
  // The reset's answer is a copy of it, as an echo is: a read first shows whether the line
  // echoes, so that the box is shown for the module's answer only. Its reply is only logged.
  const int kind = ReplyKind_;
  ReplyKind_ = 0;
  const std::string read = station + FunctionPiece(codec::kReadHolding) +
                           RegisterPieces(device::registers::kStationAddress) + " 00 01";
  if (SendHexCommand(read) != SendResult::PortClosed) {
    probe_ = codec::GetByteArrForHexString(read, " ");
    if (probe_) codec::AppendCRC(*probe_);
    probeOpening_ = oComm_.OpenCount();
  }
  ReplyKind_ = kind;
}

bool Protocol::ProbePending() {
  if (probe_ && probeOpening_ == oComm_.OpenCount() && (matcher_.Waiting(*probe_) ||
                 std::ranges::any_of(held_, [this](const Held& h) { return h.frame == *probe_; }))) {
    return true;
  }
  probe_.reset();
  return false;
}

std::optional<std::string> Protocol::StationPiece() {
  const auto address = device::ParseStationAddress(view_.Text("Slaveaddr"));
  if (!address) {
    // Wrapping such text onto another address (256 onto broadcast 0) could reconfigure the
    // wrong modules on a shared bus.
    ShowBox(kBadStationText, platform::MsgIcon::Information);
    return std::nullopt;
  }
  return device::BytePiece(*address);
}

int Protocol::ResolvedListIndex(std::string_view list) const {
  const int selected = view_.ListIndex(list);
  if (selected >= 0) return selected;
  // A combo also takes typed text; text equal to an entry means that entry.
  const std::string typed = view_.Text(list);
  const int count = view_.ListCount(list);
  for (int index = 0; index < count; ++index) {
    if (view_.ListItem(list, index) == typed) return index;
  }
  return -1;
}

std::optional<device::ValueBytes> Protocol::WriteValue(const WriteCommand& command,
                                                       int listIndex) const {
  const std::string separator = view_.DecimalSeparator();
  switch (command.encoding) {
    case device::WriteEncoding::Fixed:
      return device::ValueBytes{static_cast<std::uint8_t>(command.fixedValue >> 8),
                        static_cast<std::uint8_t>(command.fixedValue & 0xFF)};
    case device::WriteEncoding::ListIndex:
      return device::EncodeListIndex(listIndex);
    case device::WriteEncoding::SensorTypeCode: {
      if (listIndex < 0 || listIndex > 0xFF) return std::nullopt;
      std::uint8_t code = 0;
      ListIndex_to_type(static_cast<std::uint8_t>(listIndex), code);
      return device::ValueBytes{0x00, code};
    }
    case device::WriteEncoding::SplitListIndex:
      return device::EncodeSplitNumber(listIndex);
    case device::WriteEncoding::SplitNumber:
      return device::EncodeSplitNumberText(view_.Text(command.control), separator);
    case device::WriteEncoding::Tenths:
      return device::EncodeTenthsText(view_.Text(command.control), separator);
    case device::WriteEncoding::SignedInteger:
      return device::EncodeSignedIntegerText(view_.Text(command.control), separator);
  }
  return std::nullopt;
}

SendResult Protocol::SendHexCommand(std::string_view text) {
  auto frame = codec::GetByteArrForHexString(text, " ");
  if (!frame) return SendResult::BadText;
  codec::AppendCRC(*frame);
  if (!oComm_.PortOpen()) {
    ShowBox(kPortClosedText, platform::MsgIcon::Information);
    return SendResult::PortClosed;
  }
  if (ReplyKind_ != device::kIntakeOffKind) {
    ReleaseHeld();
    // A late reply that may still come could be taken for this one's answer: it waits, and so
    // does everything pressed after it.
    const bool probing = ProbePending();
    if (!held_.empty() || probing ||
        matcher_.LateReplyMayCome(*frame, oComm_.Clock().Ticks(), oComm_.OpenCount())) {
      if (held_.size() >= ReplyMatcher::kMaxOutstanding) return SendResult::BadText;
      held_.push_back(Held{*frame, ReplyKind_, oComm_.OpenCount()});
      if (AllowMonitor_) Log(probing ? kHeldForProbeLog : kHeldLog, *frame);
      return SendResult::Held;
    }
  }
  Transmit(*frame, ReplyKind_);
  return oComm_.PortOpen() ? SendResult::Sent : SendResult::PortClosed;
}

SendResult Protocol::SendTypedFrame(const codec::Bytes& frame) {
  if (frame.empty()) return SendResult::BadText;
  if (!oComm_.PortOpen()) {
    ShowBox(kPortClosedText, platform::MsgIcon::Information);
    return SendResult::PortClosed;
  }
  if (ReplyKind_ == device::kIntakeOffKind) return SendResult::Busy;
  // What was held goes first, in the order pressed; the typed frame itself never waits.
  ReleaseHeld();
  Transmit(frame, ReplyKind_, true);
  return oComm_.PortOpen() ? SendResult::Sent : SendResult::PortClosed;
}

void Protocol::Transmit(const codec::Bytes& frame, int kind, bool typed) {
  // What has come in so far came before this request and cannot answer it.
  oComm_.ReadPending();
  if (!oComm_.PortOpen()) return;  // lost meanwhile, and reported
  const auto gatheredBefore = static_cast<std::size_t>(oComm_.DataLen());
  oComm_.SendData(frame);
  if (kind != device::kIntakeOffKind) {
    const std::uint32_t now = oComm_.Clock().Ticks();
    if (typed) {
      matcher_.SentTyped(frame, now, oComm_.OpenCount(), gatheredBefore);
    } else {
      matcher_.Sent(frame, kind, now, oComm_.OpenCount(), gatheredBefore);
    }
    ++stats_.requests;
    stats_.bytesSent += frame.size();
  }
  if (AllowMonitor_) Log(kSentLog, frame);
}

void Protocol::ReleaseHeld() {
  std::size_t released = 0;
  for (; released < held_.size(); ++released) {
    const Held& next = held_[released];
    // Another opening, or a closed port: what waited was for a line that is gone.
    if (!oComm_.PortOpen() || next.opening != oComm_.OpenCount()) {
      released = held_.size();
      break;
    }
    if (matcher_.LateReplyMayCome(next.frame, oComm_.Clock().Ticks(), next.opening)) break;
    if (probe_ && next.frame != *probe_ && ProbePending()) break;
    Transmit(next.frame, next.kind);
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(released));
}

std::size_t Protocol::OutstandingRequests() const {
  const bool heldCount = oComm_.PortOpen() && !held_.empty() && held_.front().opening == oComm_.OpenCount();
  return matcher_.Outstanding() + (heldCount ? held_.size() : 0);
}

void Protocol::SetReplyKind(int kind) {
  ReplyKind_ = kind;
  if (kind == device::kIntakeOffKind) {
    matcher_.Clear();
    held_.clear();
    probe_.reset();
    takeAtBurstEnd_ = false;
    ForgetAutoSend();
  }
}

void Protocol::oComm_OnComm() {
  if (ReplyKind_ == device::kIntakeOffKind) return;
  if (takeAtBurstEnd_) {
    takeAtBurstEnd_ = false;
    ParseReply();
    return;
  }
  // Restarting a running delay would starve the intake on a line busier than every 300 ms.
  if (Timer1_.Enabled()) return;
  Timer1_.SetEnabled(true);
}

void Protocol::oComm_OnPoll() {
  if (ReplyKind_ == device::kIntakeOffKind) return;
  ReleaseHeld();
  if (matcher_.Outstanding() == 0) return;
  // An answer may be arriving or waiting for its take; its request is not given up meanwhile.
  if (!oComm_.RxIdle() || Timer1_.Enabled() || takeAtBurstEnd_) return;
  ExpireRequests();
}

void Protocol::Timer1_Timer() {
  Timer1_.SetEnabled(false);
  if (ReplyKind_ == device::kIntakeOffKind) return;
  // Taking now would cut the frame that is arriving in two and lose both halves.
  if (!oComm_.RxIdle()) {
    takeAtBurstEnd_ = true;
    return;
  }
  ParseReply();
}

void Protocol::ParseReply() {
  if (ReplyKind_ == device::kIntakeOffKind) return;
  // With nothing gathered GetData still hands out one stale byte, which was never received.
  const std::int32_t gathered = oComm_.DataLen();
  ReplyData_ = oComm_.GetData();
  ++takeCount_;
  stats_.bytesReceived += static_cast<std::uint64_t>(std::max(gathered, 0));
  // Handle this take even if a modal box below lets another take replace ReplyData.
  const codec::Bytes take = gathered > 0 ? ReplyData_ : codec::Bytes{};
  HandleTake(take);
  matcher_.TakeDone();
  ExpireRequests();
  ReleaseHeld();
}

void Protocol::HandleTake(const codec::Bytes& take) {
  if (take.empty()) return;
  if (take.size() < 2 || take.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
    ++stats_.badFrames;
    return;
  }

  const std::span<const std::uint8_t> bytes(take);
  // Frames one after another, replies first; then, when they do not cover the take, a split
  // of it all (a request's length where a reply's was tried), the take as one frame of a
  // function without a known length, or whole frames and stray bytes behind them (an
  // adapter's 0x00 at turnaround): those frames count.
  std::vector<codec::FrameSpan> frames = codec::SplitLeadingFrames(bytes);
  std::size_t wholeEnd = frames.empty() ? 0 : frames.back().offset + frames.back().length;
  if (wholeEnd < take.size()) {
    const auto crcOk = codec::CheckCRC(take, static_cast<std::int16_t>(take.size()));
    if (crcOk && *crcOk && frames.empty()) {
      frames.push_back({0, take.size()});
      wholeEnd = take.size();
    } else if (frames.empty()) {
      ++stats_.badFrames;  // a wrong CRC, or a piece of a frame
      return;
    }
  }
  const std::vector<FrameMatch> matches =
      matcher_.Match(bytes.first(wholeEnd), frames, oComm_.OpenCount(), oComm_.Clock().Ticks());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    HandleFrame(bytes.subspan(frames[i].offset, frames[i].length), matches[i]);
  }
  if (wholeEnd < take.size()) ++stats_.badFrames;
  if (wholeEnd < take.size() && AllowMonitor_) {
    view_.AppendMonitor(std::string(kStrayLog) + codec::GetHEXString(bytes.subspan(wholeEnd)));
  }
}

void Protocol::FollowOpening() {
  if (autoSendOpening_ == oComm_.OpenCount()) return;
  // Another opening may be another module: what was known is gone.
  ForgetAutoSend();
  autoSendOpening_ = oComm_.OpenCount();
}

void Protocol::ForgetAutoSend() {
  autoSendOn_ = false;
  autoSendSeen_.clear();
  autoSendProtocol_ = -1;
  oneRegisterFrameAt_.reset();
}

void Protocol::LearnAutoSend(std::span<const std::uint8_t> frame, const FrameMatch& match) {
  const codec::Bytes& request = match.request;
  if (request.size() < 6 || frame.size() < 5 || (frame[1] & 0x80) != 0) return;
  const auto address = static_cast<std::uint16_t>((request[2] << 8) | request[3]);
  if (address != device::registers::kAutoSend && address != device::registers::kAutoSendProtocol)
    return;
  // A read's value is in bytes 3 and 4, a write's answer carries it in bytes 4 and 5.
  const std::size_t at = request[1] == codec::kReadHolding ? 3 : 4;
  if (frame.size() < at + 2) return;
  const int value = (frame[at] << 8) | frame[at + 1];
  FollowOpening();
  if (address == device::registers::kAutoSendProtocol) {
    autoSendProtocol_ = value < static_cast<int>(std::size(device::kAutoSendFormats)) ? value : -1;
    return;
  }
  autoSendOn_ = value == 1;
  autoSendStation_ = request[0];
  autoSendSeen_.clear();
  // Switched off: what came before the answer was sent before it.
  if (!autoSendOn_) oneRegisterFrameAt_.reset();
}

bool Protocol::AutoSendMayMimicReply(std::uint8_t station) {
  FollowOpening();
  // A broadcast is answered by any station; a frame of another station answers no read.
  const auto reaches = [station](std::uint8_t from) { return station == 0 || from == 0 || from == station; };
  const std::uint32_t now = oComm_.Clock().Ticks();
  if (oneRegisterFrameAt_ && now - *oneRegisterFrameAt_ <= kAutoSendRecurrenceMs &&
      reaches(oneRegisterFrameStation_)) {
    return true;
  }
  return autoSendOn_ && reaches(autoSendStation_) && OneRegisterFramesPossible();
}

bool Protocol::OneRegisterFramesPossible() const {
  const auto* format = std::find_if(
      std::begin(device::kAutoSendFormats), std::end(device::kAutoSendFormats),
      [this](const device::AutoSendFormat& f) { return f.protocol == autoSendProtocol_; });
  return format == std::end(device::kAutoSendFormats) || format->count == 1;
}

bool Protocol::TakeAsAutoSend(std::span<const std::uint8_t> frame, const FrameMatch& match) {
  const device::AutoSendFormat* format = device::AutoSendFormatOf(frame);
  if (format == nullptr) return false;
  const auto station = device::ParseStationAddress(view_.Text("Slaveaddr"));
  if (!station || (*station != 0 && frame[0] != *station)) return false;
  FollowOpening();
  // A second copy of an answer shows nothing of automatic sending; any other such frame does.
  if (match.role == FrameRole::Repeat && match.sameAsAnswer) return autoSendOn_;
  const std::uint32_t now = oComm_.Clock().Ticks();
  autoSendProtocol_ = format->protocol;
  if (format->count == 1) {
    oneRegisterFrameAt_ = now;
    oneRegisterFrameStation_ = frame[0];
  }
  if (autoSendOn_) return true;
  // Frames that keep coming show it on.
  std::erase_if(autoSendSeen_, [now](std::uint32_t at) { return now - at > kAutoSendRecurrenceMs; });
  autoSendSeen_.push_back(now);
  if (autoSendSeen_.size() < kAutoSendRecurrence) return false;
  autoSendOn_ = true;
  autoSendStation_ = frame[0];
  return true;
}

void Protocol::HandleFrame(std::span<const std::uint8_t> frame, const FrameMatch& match) {
  if (match.role == FrameRole::Echo) {
    CountFrame(match, false, false);
    if (AllowMonitor_) Log(kEchoLog, frame);
    return;
  }
  // An exception reply carries its code and CRC where a value would stand; it is not decoded.
  const bool exceptionReply = frame.size() >= 3 && (frame[1] & 0x80) != 0;
  std::string_view note;
  bool autoFrame = false;
  if (match.role == FrameRole::Answer) {
    // Neither a typed frame's answer nor one that may be changes a field.
    if (match.typed) {
      note = kTypedReplyNote;
    } else if (match.ambiguous) {
      note = kAmbiguousReplyNote;
    } else {
      if (match.decode) ReportAnswer(frame, match, exceptionReply);
      if (!exceptionReply) {
        LearnAutoSend(frame, match);
        // The reset's box only for the module's answer, never for what may be an echo alone.
        const bool unsureReset = match.unsure && match.kind == device::kResetConfirmKind;
        if (match.decode && !unsureReset) DecodeByKind(match.kind, codec::Bytes(frame.begin(), frame.end()), false);
        if (unsureReset) note = kUnsureCopyNote;
      }
    }
  } else if (match.role == FrameRole::Late) {
    note = kLateNote;
  } else {
    // Two different frames answered one read: neither is sure to be its reply. (Either carries
    // the temperature rightly.)
    const bool contradicted = match.role == FrameRole::Repeat && match.contradicts && !match.typed &&
                              match.request.size() >= 4 &&
                              ((match.request[2] << 8) | match.request[3]) != device::registers::kTemperature;
    if (contradicted) {
      Withdraw(match.kind);
      note = kContradictedNote;
    }
    if (!exceptionReply && !match.typed && TakeAsAutoSend(frame, match)) {
      // While the module sends on its own, a frame of its shape is taken for its next one, also
      // when it could be a second copy of a one-register reply.
      autoFrame = true;
      DecodeAutoSend(codec::Bytes(frame.begin(), frame.end()));
    } else if (!contradicted) {
      note = match.role == FrameRole::Repeat ? kRepeatNote : kUnaskedNote;
    }
  }
  CountFrame(match, autoFrame, exceptionReply);
  if (!AllowMonitor_) return;
  Log(kReceivedLog, frame);
  if (exceptionReply && match.role == FrameRole::Answer) {
    view_.AppendMonitor(std::string(kRefusedLog) + ExceptionMeaning(frame[2]));
  }
  if (!note.empty()) view_.AppendMonitor(std::string(note));
  if (match.role == FrameRole::Answer && match.decode && !exceptionReply) {
    const std::string hint = RestartHint(frame, match);
    if (!hint.empty()) view_.AppendMonitor(hint);
  }
}

void Protocol::ReportAnswer(std::span<const std::uint8_t> frame, const FrameMatch& match,
                            bool refusal) {
  const codec::Bytes& request = match.request;
  if (request.size() < 6) return;
  Answer answer;
  answer.function = request[1];
  answer.address = static_cast<std::uint16_t>((request[2] << 8) | request[3]);
  // A read's value is in bytes 3 and 4, a write's answer carries it in bytes 4 and 5.
  const std::size_t at = request[1] == codec::kReadHolding ? 3 : 4;
  if (refusal) {
    answer.exception = frame[2];
  } else if (frame.size() >= at + 2) {
    answer.value = static_cast<std::uint16_t>((frame[at] << 8) | frame[at + 1]);
  } else {
    return;
  }
  Answered.Raise(answer);
}

std::string Protocol::RestartHint(std::span<const std::uint8_t> frame,
                                  const FrameMatch& match) const {
  const codec::Bytes& request = match.request;
  if (request.size() < 6 || request[1] != codec::kWriteSingle || frame.size() < 6) return {};
  const auto address = static_cast<std::uint16_t>((request[2] << 8) | request[3]);
  const auto* row = std::find_if(std::begin(kRestartHints), std::end(kRestartHints),
                                 [address](const RestartHintRow& h) { return h.address == address; });
  const device::Register* r = device::FindRegisterAt(address);
  if (row == std::end(kRestartHints) || r == nullptr) return {};
  // The value as the module answered it.
  const auto value = static_cast<std::uint16_t>((frame[4] << 8) | frame[5]);
  std::string text = std::to_string(value);
  if (r->IsList()) {
    const std::uint8_t index = value & 0xFF;
    if (index >= r->entries.size()) return {};
    text = std::string(r->entries[index]);
  }
  return std::string(row->what) + " " + text + " 在模块下次启动后生效 (重启模块); 之后" +
         std::string(row->where) + "须改为 " + text;
}

void Protocol::CountFrame(const FrameMatch& match, bool autoFrame, bool exceptionReply) {
  if (autoFrame) {
    ++stats_.autoFrames;
    return;
  }
  switch (match.role) {
    case FrameRole::Echo: ++stats_.echoes; break;
    case FrameRole::Answer:
      ++(exceptionReply ? stats_.exceptionReplies : stats_.replies);
      stats_.lastReplyTick = oComm_.Clock().Ticks();
      break;
    case FrameRole::Unasked: ++stats_.unasked; break;
    case FrameRole::Late: ++stats_.late; break;
    case FrameRole::Repeat: ++stats_.repeats; break;
  }
}

void Protocol::ExpireRequests() {
  const int unanswered = matcher_.Expire(oComm_.Clock().Ticks());
  stats_.timeouts += static_cast<std::uint64_t>(unanswered);
  if (!AllowMonitor_ || unanswered == 0) return;
  for (int i = 0; i < unanswered; ++i) view_.AppendMonitor(std::string(kNoAnswerLog));
  view_.AppendMonitor(std::string(kNoAnswerHint));
}

void Protocol::DecodeByKind(int kind, const codec::Bytes& reply, bool automatic) {
  if (kind == device::kResetConfirmKind) {
    constexpr auto guard = device::registers::kResetGuard;
    if (reply.size() > 5 && reply[4] == (guard >> 8) && reply[5] == (guard & 0xFF)) {
      ShowBox(kResetDoneText, platform::MsgIcon::None);
    }
    return;
  }
  const auto* row = std::find_if(std::begin(kReadCommands), std::end(kReadCommands),
                                 [kind](const ReadCommand& r) { return r.kind == kind; });
  if (row == std::end(kReadCommands)) return;  // kind 0 and unknown kinds: only logged
  Decode(row->decoding, reply, view_, row->target, DecodedValue_);
  ValueDecoded.Raise(row->reg, reply, automatic);
}

void Protocol::Withdraw(int kind) {
  const auto* row = std::find_if(std::begin(kReadCommands), std::end(kReadCommands),
                                 [kind](const ReadCommand& r) { return r.kind == kind; });
  if (row == std::end(kReadCommands)) return;
  ClearTarget(*row);
  ValueWithdrawn.Raise(row->reg);
}

void Protocol::DecodeAutoSend(const codec::Bytes& frame) {
  // The frame holds the temperature register where a read reply holds its value.
  const auto* row = std::find_if(std::begin(kReadCommands), std::end(kReadCommands),
                                 [](const ReadCommand& r) { return r.reg == device::registers::kTemperature; });
  if (row != std::end(kReadCommands)) DecodeByKind(row->kind, frame, true);
}

void Protocol::ShowBox(std::string_view text, platform::MsgIcon icon) {
  dialogs_.MsgBox(std::string(text), "", icon, platform::MsgButtons::Ok);
}

void Protocol::Log(std::string_view prefix, std::span<const std::uint8_t> frame) {
  view_.AppendMonitor(std::string(prefix) + "\r\n" + codec::GetHEXString(frame));
}

void Protocol::byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B) {
  device::byte_to_Integer(Nums, a, B);
}

void Protocol::type_to_ListIndex(std::uint8_t intype, std::int16_t& outData) {
  device::type_to_ListIndex(intype, outData);
}

void Protocol::ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData) {
  device::ListIndex_to_type(intype, outData);
}

}  // namespace pipeline
