// The main window's side of the Modbus RTU dialogue with a TW17 module: the request pipeline
// (SendHexCommand), the reply intake (oComm_OnComm, the one-shot Timer1, ParseReply), the 21
// read buttons, the 22 write buttons and the guard of the baud-rate list "bt".
//
// Ownership: the view, dialogs, serial port object and Timer1 belong to the window and must
// outlive the Protocol. The constructor subscribes to oComm.OnComm and Timer1.Tick; create the
// Protocol before anything else subscribes to Timer1 (the detector), because the window's tick
// handler must run first on every tick. The window never sets Timer1's interval (300 ms as
// placed); this object only enables and disables it.
//
// Requests go out one per press, without waiting. Received bytes are taken 300 ms after the
// OnComm that armed Timer1; a later OnComm does not restart a delay already running, and a tick
// that falls while a burst is still arriving waits for that burst's OnComm, so a take never cuts
// a frame. A take is split into its frames (codec/RtuFrames.h); a take that does not split is
// one frame when its CRC is right and dropped otherwise. Each frame gets its own monitor line
// and is matched to the outstanding requests (ReplyMatcher.h):
//   echo     "回显: " and its hex; nothing decoded
//   answer   decoded by the kind of the request it answers, then "接收: "
//   unasked  "接收: "; an automatic frame of the addressed station is decoded into "TC" while
//            the window has reason to think automatic sending is on (a read of 自动发送功能
//            gave 1, 开启自动发送 was answered, or such frames came kAutoSendRecurrence times
//            within kAutoSendRecurrenceMs); any other unasked frame is followed by the line
//            "未请求的帧" and decoded nowhere
//   late     would have answered a request given up as "无应答": "接收: " and "迟到的应答"
//   repeat   would have answered a request already answered: "接收: " and "重复的应答"; when
//            it differs from the answer taken for a read of any register but the temperature,
//            within that read's two seconds, the read had two answers: its field is cleared as
//            its button clears it, and the note is "应答不唯一，未取值" instead
// A request that a late reply of a read or write given up as "无应答" could still be taken for
// (ReplyMatcher::LateReplyMayCome) does not go out until that reply has come or its wait is
// over: it is logged as "暂缓发送(等待迟到的应答): " and sent then, in the order pressed, with
// every request pressed after it; OutstandingRequests counts it. Another opening of the port,
// or the intake turned off, drops what waits.
// The reset's answer is a copy of its request, as an adapter's echo is. On a line whose echo
// no read has shown yet, 复位 first sends a read of the station address (its reply only
// logged) and the reset waits, logged as kHeldForProbeLog, until that read is answered or given
// up. A lone copy of the reset while the echo is still not known shows no "复位成功": its
// "接收: " line is followed by kUnsureCopyNote.
// While the module may be sending on its own in "协议1" (its frames have exactly the shape of a
// one-register reply), a read of any register but the temperature is not sent: the button
// clears its field and the monitor box gets kAutoSendBlocksReadText. That is the case when such
// an unasked frame of the station read came within kAutoSendRecurrenceMs (a second copy of an
// answer does not count) or 开启自动发送 went to it, or when automatic sending is thought on for
// that station and "协议2" is not known (learnt from the protocol register's read or write, or
// from its frames).
// A take that does not split but begins with whole frames (a reply followed by an adapter's
// 0x00 at turnaround, say) is those frames and the line "多余的字节: " with the rest in hex.
// An exception reply is not decoded; its "接收: " line is followed by "模块拒绝: " and what the
// code means. A request unanswered ReplyMatcher::kExpiryMs after it went out is dropped with the
// line "无应答" (checked after each take, and at polls while nothing is arriving or waiting).
// A frame the user typed (SendTypedFrame) goes out as it stands, logged "发送: " as any request;
// its answer is logged and followed by "自定义帧的应答", never decoded, and teaches nothing of
// the automatic sending; an answer that could be a button's or the typed frame's is logged with
// "可能是自定义帧的应答, 未解码" and decoded nowhere (ReplyMatcher.h).
// What the pipeline counts of the line is in Stats() (LineStats.h).
// Hints, one line each after what they explain: after "无应答" the usual causes (kNoAnswerHint,
// once per batch of requests given up together); after the answer to a write of a line setting
// (station, baud rate, parity, stop bits) that the module takes the value at its next start and
// what the port panel or the station box must then say ("新波特率 19200 在模块下次启动后生效 ...").
// A value outside its register's stated limit (device/Catalogue.h) is sent only when the user
// answers yes to a question whose default is no; on no, nothing is sent and "未发送: " says why.
// Answered is raised for the first answer to each request (not for echoes, late or repeated
// frames), exception replies included, before the frame is logged.
// ReplyKind -1 (a detection running) turns the intake off: OnComm arms nothing, a tick of Timer1
// only stops it, and the outstanding requests are forgotten.
//
// Refusals, each with a message box and nothing on the line:
//   port closed                        "串口未打开!" (information icon)
//   Slaveaddr not a whole number 0..255 "站地址无效，请输入0-255之间的整数!" (information icon)
//   a value that cannot be encoded      "输入的数值无效!" (information icon)
//   a list without selection            "请先选择" CR LF (no icon)
// A read button has set ReplyKind and cleared its target before it is refused. A write button
// has set ReplyKind before a refusal of its value or of the station address, but leaves it
// unchanged when it asks for a selection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/FrameCodec.h"
#include "device/Encoding.h"
#include "pipeline/CommandTables.h"
#include "pipeline/LineStats.h"
#include "pipeline/ReplyMatcher.h"
#include "pipeline/View.h"
#include "platform/Event.h"
#include "platform/Seams.h"
#include "serial/cComm.h"

namespace pipeline {

inline constexpr std::string_view kPortClosedText = "串口未打开!";
inline constexpr std::string_view kSelectFirstText = "请先选择\r\n";
inline constexpr std::string_view kResetDoneText = "复位成功";
inline constexpr std::string_view kBadStationText = "站地址无效，请输入0-255之间的整数!";
inline constexpr std::string_view kBadValueText = "输入的数值无效!";
inline constexpr std::string_view kSentLog = "发送: ";
inline constexpr std::string_view kReceivedLog = "接收: ";
inline constexpr std::string_view kEchoLog = "回显: ";
inline constexpr std::string_view kRefusedLog = "模块拒绝: ";
inline constexpr std::string_view kNoAnswerLog = "无应答";
inline constexpr std::string_view kUnaskedNote = "未请求的帧";
inline constexpr std::string_view kLateNote = "迟到的应答";
inline constexpr std::string_view kRepeatNote = "重复的应答";
inline constexpr std::string_view kContradictedNote = "应答不唯一，未取值";
inline constexpr std::string_view kHeldLog = "暂缓发送(等待迟到的应答): ";
inline constexpr std::string_view kHeldForProbeLog = "暂缓发送(先确认适配器是否回显): ";
inline constexpr std::string_view kUnsureCopyNote = "仅收到一份副本: 可能只是适配器的回显，未确认复位";
inline constexpr std::string_view kStrayLog = "多余的字节: ";
inline constexpr std::string_view kAutoSendBlocksReadText =
    "自动发送可能已开启: 其帧与单个寄存器的应答无法区分，未读取；请先关闭自动发送";
inline constexpr std::string_view kNoAnswerHint =
    "可能的原因: 站号 (通迅地址) 与模块不同; 波特率、校验或停止位与模块不一致; A/B 线接反或未接好";
inline constexpr std::string_view kOutsideLimitTitle = "超出范围";
inline constexpr std::string_view kNotSentLog = "未发送: ";

// The first answer to a request, as Protocol::Answered reports it.
struct Answer {
  std::uint8_t function = 0;  // of the request: 03 read, 06 write
  std::uint16_t address = 0;  // the register asked
  std::uint16_t value = 0;    // a read's value, a write's echoed value; 0 for a refusal
  std::uint8_t exception = 0;  // the exception code of a refusal, 0 for an answer
};
inline constexpr std::string_view kTypedReplyNote = "自定义帧的应答";
inline constexpr std::string_view kAmbiguousReplyNote = "可能是自定义帧的应答, 未解码";

// What SendHexCommand did with a request text.
enum class SendResult {
  Sent,        // written to the open port (and logged when AllowMonitor)
  Held,        // to be written once no late reply can be taken for its answer (logged)
  PortClosed,  // "串口未打开!" shown; nothing sent or logged
  BadText,     // not request text; nothing sent, shown or logged
  Busy,        // a detection has the line; nothing sent or logged
};

class Protocol {
 public:
  static constexpr std::size_t kButtonCount = kReadCommandCount + kWriteCommandCount;
  static constexpr std::size_t kAutoSendRecurrence = 3;
  static constexpr std::uint32_t kAutoSendRecurrenceMs = 30000;

  Protocol(View& view, platform::Dialogs& dialogs, serial::cComm& oComm,
           platform::Timer& Timer1);
  Protocol(const Protocol&) = delete;
  Protocol& operator=(const Protocol&) = delete;

  // Names of every read, set and fixed-command button this object handles (43), read buttons
  // first, so that the window can wire each button to Press generically.
  static std::span<const std::string_view> ButtonNames();

  // The click of a button by its control name. False, doing nothing, for a name not handled.
  bool Press(std::string_view buttonName);

  // The guard of "bt", for its click, change and validate events: "43000" (index 8) is moved to
  // "9600" (index 5).
  void OnBtEvent();

  int ReplyKind() const { return ReplyKind_; }
  // -1 also forgets the outstanding requests: a detection takes the line over.
  void SetReplyKind(int kind);
  // The last take of ParseReply, also when it was then dropped.
  const codec::Bytes& ReplyData() const { return ReplyData_; }
  // The value last stored by a signed decoding; 0 at creation.
  float DecodedValue() const { return DecodedValue_; }
  bool AllowMonitor() const { return AllowMonitor_; }
  void SetAllowMonitor(bool allow) { AllowMonitor_ = allow; }

  // Request text (two-digit hex bytes, single spaces) -> frame with CRC -> the open port, then
  // the "发送: " log line.
  SendResult SendHexCommand(std::string_view text);
  // A frame the user typed, sent byte for byte (no CRC added here); logged "发送: ". Refused
  // with "串口未打开!" on a closed port, and without a box (Busy) while a detection runs.
  SendResult SendTypedFrame(const codec::Bytes& frame);
  // What the pipeline has counted since the start or the last reset.
  const LineStats& Stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }
  // Takes the received bytes, drops a take shorter than 2 bytes, splits it into frames and
  // handles each as the file comment says; then expires what is due.
  void ParseReply();
  // Handlers of oComm.OnComm, oComm.OnPoll and Timer1.Tick; public so that a test can drive
  // them directly.
  void oComm_OnComm();
  void oComm_OnPoll();
  void Timer1_Timer();
  // Requests sent and still waiting for their answer (or for a write's second copy), and those
  // held back until they may go out.
  std::size_t OutstandingRequests() const;
  // How many takes ParseReply has made (for tests and diagnostics).
  std::uint64_t TakeCount() const { return takeCount_; }
  // Whether the window has reason to think the module sends on its own on this opening of the
  // port (see the file comment's "unasked").
  bool AutoSendBelievedOn() const { return autoSendOn_ && autoSendOpening_ == oComm_.OpenCount(); }
  // Whether a read of reg pressed now would be held back because the module may be sending on
  // its own (kAutoSendBlocksReadText): never for the temperature, nor on a closed port.
  bool ReadWithheld(std::uint16_t reg);

  // Raised after a read's value was decoded into its target: the register read and the frame
  // (the answer to that read, or with `automatic` a frame of the module's automatic sending,
  // which holds the temperature where a reply holds its value). Nothing else raises it.
  platform::Event<std::uint16_t, const codec::Bytes&, bool> ValueDecoded;
  // Raised when the value last decoded for a read of that register is taken back: a second,
  // different answer came ("应答不唯一，未取值") and its field was cleared.
  platform::Event<std::uint16_t> ValueWithdrawn;

  platform::Event<const Answer&> Answered;

  static void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B);
  static void type_to_ListIndex(std::uint8_t intype, std::int16_t& outData);
  static void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData);

 private:
  void PressRead(const ReadCommand& command);
  void ClearTarget(const ReadCommand& command);
  // Writes a request frame (with its CRC) for a button of this kind, or a typed frame as it
  // stands, and waits for its answer.
  void Transmit(const codec::Bytes& frame, int kind, bool typed = false);
  // Sends what was held back and may go out now.
  void ReleaseHeld();
  // Before the reset, on a line whose echo is not known: a read of the station address.
  void ProbeEchoFirst(const std::string& station);
  // That read is still to go out or to be answered (or given up): what follows waits.
  bool ProbePending();
  void PressWrite(const WriteCommand& command);
  // Byte piece of the station address, or nullopt after showing why there is none.
  std::optional<std::string> StationPiece();
  // Selected index, or the index of the entry equal to the typed text; -1 when neither.
  int ResolvedListIndex(std::string_view list) const;
  std::optional<device::ValueBytes> WriteValue(const WriteCommand& command, int listIndex) const;
  // Splits a take into frames (or drops it) and handles each.
  void HandleTake(const codec::Bytes& take);
  void HandleFrame(std::span<const std::uint8_t> frame, const FrameMatch& match);
  void DecodeByKind(int kind, const codec::Bytes& reply, bool automatic);
  // A read answered twice, differently: what its answer put in its field is taken back.
  void Withdraw(int kind);
  // A frame of the module's automatic sending: its temperature into "TC".
  void DecodeAutoSend(const codec::Bytes& frame);
  // What an answered frame tells of the module's automatic sending.
  void LearnAutoSend(std::span<const std::uint8_t> frame, const FrameMatch& match);
  // An unasked frame (or a repeat) that is automatic sending and goes to "TC"; notes what it
  // shows of the module's sending.
  bool TakeAsAutoSend(std::span<const std::uint8_t> frame, const FrameMatch& match);
  // What was known of automatic sending belongs to the opening it was learnt on.
  void FollowOpening();
  void ForgetAutoSend();
  // A module may be sending frames that a one-register reply of station cannot be told from.
  bool AutoSendMayMimicReply(std::uint8_t station);
  // The module's automatic frames may have the one-register shape ("协议2" not known).
  bool OneRegisterFramesPossible() const;
  void ExpireRequests();
  void CountFrame(const FrameMatch& match, bool autoFrame, bool exceptionReply);
  void ReportAnswer(std::span<const std::uint8_t> frame, const FrameMatch& match, bool refusal);
  // The line after an answered write of a line setting, "" for any other frame.
  std::string RestartHint(std::span<const std::uint8_t> frame, const FrameMatch& match) const;
  // False when value lies outside command's stated limit and the user does not confirm it.
  bool ConfirmLimit(const WriteCommand& command, const device::ValueBytes& value);
  void ShowBox(std::string_view text, platform::MsgIcon icon);
  void Log(std::string_view prefix, std::span<const std::uint8_t> frame);

  View& view_;
  platform::Dialogs& dialogs_;
  serial::cComm& oComm_;
  platform::Timer& Timer1_;

  int ReplyKind_ = 0;
  codec::Bytes ReplyData_;
  float DecodedValue_ = 0.0F;
  bool AllowMonitor_ = true;
  ReplyMatcher matcher_;
  // Reason to think the module sends on its own, on the port's opening it was learnt on.
  bool autoSendOn_ = false;
  std::uint32_t autoSendOpening_ = 0;
  std::vector<std::uint32_t> autoSendSeen_;  // ticks of unasked automatic frames lately
  std::uint8_t autoSendStation_ = 0;  // the station autoSendOn_ is known of
  int autoSendProtocol_ = -1;  // index into "protocol" the module sends in; -1 not known
  // Tick of the last unasked frame of the addressed station in the shape of a one-register reply.
  std::optional<std::uint32_t> oneRegisterFrameAt_;
  std::uint8_t oneRegisterFrameStation_ = 0;
  struct Held {
    codec::Bytes frame;
    int kind = 0;
    std::uint32_t opening = 0;
  };
  std::vector<Held> held_;  // in the order pressed
  std::optional<codec::Bytes> probe_;  // ProbeEchoFirst's read, with its CRC
  std::uint32_t probeOpening_ = 0;
  // Timer1 ticked while a burst was still arriving: take at that burst's OnComm.
  bool takeAtBurstEnd_ = false;
  std::uint64_t takeCount_ = 0;
  LineStats stats_;

  platform::Subscription commSubscription_;
  platform::Subscription pollSubscription_;
  platform::Subscription timerSubscription_;
};

}  // namespace pipeline
