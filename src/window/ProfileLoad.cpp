/*
 * Writes a profile's settings to the module one by one and checks each by reading it back.
 * StartFile fills entries_ and hands over to WriteNext; from then on the timer drives the run:
 * Tick waits until the pipeline has no request out, then goes on to AfterWrite or AfterRead, which
 * start the next request or call Finish. OnAnswer merely stores the matching answer in answer_ for
 * them. next_ is one past the entry in hand, so the steps look at entries_[next_ - 1].
 */
#include "window/ProfileLoad.h"

#include "codec/RtuFrames.h"
#include "device/Catalogue.h"
#include "device/Decoding.h"
#include "device/NumberText.h"
#include "device/RegisterMap.h"
#include "platform/Files.h"
#include "profile/ScriptValues.h"
#include "window/MonitorFile.h"

namespace window {

namespace {

// With 12 errors the box lists ten and closes with "…".
constexpr std::size_t kErrorsShown = 10;

// A register without a set button is written by buttons that each send one fixed value. nullptr
// means that no button sends this value, which PressWrite turns into "未发送".
const device::FixedCommand* FixedCommandOf(const device::Register& r, std::uint16_t raw) {
  for (const device::FixedCommand& f : device::kFixedCommands) {
    if (f.address == r.address && f.value == raw) return &f;
  }
  return nullptr;
}

}  // namespace

ProfileLoad::ProfileLoad(pipeline::View& view, platform::Dialogs& dialogs,
                         pipeline::Protocol& protocol, serial::cComm& oComm,
                         std::unique_ptr<platform::Timer> timer)
    : view_(view), dialogs_(dialogs), protocol_(protocol), oComm_(oComm), timer_(std::move(timer)) {
  // The timer stays off until WriteNext has a request to wait for.
  timer_->SetEnabled(false);
  timer_->SetInterval(kPollMs);
  tickSubscription_ = timer_->Tick.Subscribe([this] { Tick(); });
}

void ProfileLoad::Start(platform::FileChooser& chooser) {
  if (running_) return;
  if (!oComm_.PortOpen()) {
    dialogs_.MsgBox(std::string(pipeline::kPortClosedText), "", platform::MsgIcon::Information,
                    platform::MsgButtons::Ok);
    return;
  }
  const std::optional<std::string> path = chooser.ChooseOpenFile(kLoadProfileQuestion);
  if (path) StartFile(*path);
}

// Nothing of the run's state changes until the file has been read, parsed and found non-empty, so
// a refused file leaves the object idle.
void ProfileLoad::StartFile(const std::string& path) {
  if (running_) return;
  const std::string title(kLoadProfileQuestion.title);
  const auto warn = [&](const std::string& text) {
    dialogs_.MsgBox(text, title, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
  };
  std::string text;
  if (const std::error_code error = platform::ReadRegularFile(path, kMaxProfileBytes, text)) {
    warn("无法读取文件“" + path + "”: " + FileCause(error));
    return;
  }
  std::vector<std::string> errors;
  const auto entries = profile::ParseProfile(text, path, errors);
  if (!entries) {
    std::string list;
    for (std::size_t i = 0; i < errors.size() && i < kErrorsShown; ++i) list += "\n" + errors[i];
    if (errors.size() > kErrorsShown) list += "\n…";
    warn("配置文件有误, 未发送任何设置:" + list);
    return;
  }
  if (entries->empty()) {
    warn("配置文件“" + path + "”中没有设置, 未发送任何设置");
    return;
  }
  // The entries are put in sending order here; the numbers in the monitor lines follow this order,
  // not the file's.
  entries_ = profile::WriteOrder(*entries);
  next_ = 0;
  verified_ = 0;
  failed_.clear();
  running_ = true;
  // Subscribed for this run alone; Finish releases it, so answers to the user's own reads are not
  // looked at between runs.
  answerSubscription_ = protocol_.Answered.Subscribe([this](const pipeline::Answer& a) { OnAnswer(a); });
  view_.AppendMonitor("载入配置: " + path + ", " + std::to_string(entries_.size()) + " 项");
  WriteNext();
}

bool ProfileLoad::Stop() {
  if (!running_) return false;
  Finish(true);
  return true;
}

// Takes an answer only if both its register and its function fit the entry in hand. Step::Write
// counts as waiting for a write, so an answer raised while the button is still being pressed is
// kept too.
void ProfileLoad::OnAnswer(const pipeline::Answer& answer) {
  if (next_ == 0 || next_ > entries_.size()) return;
  if (answer.address != entries_[next_ - 1].reg->address) return;
  const std::uint8_t function =
      step_ == Step::AwaitRead ? codec::kReadHolding : codec::kWriteSingle;
  if (answer.function == function) answer_ = answer;
}

void ProfileLoad::Tick() {
  if (!running_ || step_ == Step::Write) return;
  // Tested before the outstanding requests, so a closed port ends the run even while a request is
  // still counted as out.
  if (!oComm_.PortOpen()) {
    Finish(true);
    return;
  }
  // Zero means answered or given up; whether answer_ is set tells the two apart.
  if (protocol_.OutstandingRequests() != 0) return;
  if (step_ == Step::AwaitWrite) {
    AfterWrite();
  } else {
    AfterRead();
  }
}

// Entries that cannot be sent are reported and passed over in the same call, until one request is
// out or the list ends. next_ moves on before anything else, because Fail names the entry at next_
// - 1.
void ProfileLoad::WriteNext() {
  step_ = Step::Write;
  while (running_ && next_ < entries_.size()) {
    const profile::ProfileEntry& entry = entries_[next_++];
    if (!entry.reg->shown) {
      Fail("窗口中不显示, 未写入");
      continue;
    }
    // Cleared before the press, or the previous entry's read-back could pass for this write's
    // answer.
    answer_.reset();
    if (!PressWrite(entry)) {
      Fail("未发送");
      continue;
    }
    step_ = Step::AwaitWrite;
    timer_->SetEnabled(true);
    return;
  }
  // A run already ended during a press must not be finished a second time.
  if (running_) Finish(false);
}

// Chooses among three ways to enter the value: a fixed-value button, a list selection, or text in
// a field. The last two fill the control first, because the set button sends what stands there.
bool ProfileLoad::PressWrite(const profile::ProfileEntry& entry) {
  const device::Register& r = *entry.reg;
  std::string_view button = r.write.button;
  if (!r.HasSetButton()) {
    const device::FixedCommand* fixed = FixedCommandOf(r, entry.raw);
    if (fixed == nullptr) return false;
    button = fixed->button;
  } else if (r.write.source == device::ValueSource::ListSelection) {
    int index = entry.raw;
    // The list is ordered by its own index, not by the module's code, so the low byte is
    // translated first: raw 0x0103 looks up code 3.
    if (r.write.encoding == device::WriteEncoding::SensorTypeCode) {
      std::int16_t listIndex = -1;
      device::type_to_ListIndex(static_cast<std::uint8_t>(entry.raw & 0xFF), listIndex);
      index = listIndex;
    }
    // An index the list does not have stops here, before the press would send the old selection.
    if (!view_.SetListIndex(r.write.control, index)) return false;
  } else {
    // The same 16 bits read as signed: raw 65531 is entered as "-5" under SignedInteger, but as
    // "65531" when neither encoding applies.
    const auto value = static_cast<std::int16_t>(entry.raw);
    std::string text = std::to_string(entry.raw);
    if (r.write.encoding == device::WriteEncoding::Tenths) {
      text = device::TenthsText(value, view_.DecimalSeparator());
    } else if (r.write.encoding == device::WriteEncoding::SignedInteger) {
      text = std::to_string(value);
    }
    view_.SetText(r.write.control, text);
  }
  if (!view_.IsEnabled(button)) return false;
  protocol_.Press(button);
  // Nothing waits for an answer: the user said no to the question, or the pipeline refused.
  return protocol_.OutstandingRequests() != 0;
}

// Silence ends the run, a refusal costs just this setting.
void ProfileLoad::AfterWrite() {
  if (!answer_) {
    Fail("无应答");
    Finish(true);
    return;
  }
  if (answer_->exception != 0) {
    Fail("模块拒绝");
    WriteNext();
    return;
  }
  // The answer and the step are set before the press, so that OnAnswer already expects a read when
  // the request goes out.
  answer_.reset();
  step_ = Step::AwaitRead;
  const device::Register& r = *entries_[next_ - 1].reg;
  // The tests run left to right and the button is pressed only if the first two hold. Any failure
  // counts the setting as failed, although the module accepted the write.
  if (!r.Readable() || !view_.IsEnabled(r.read.button) || !protocol_.Press(r.read.button) ||
      protocol_.OutstandingRequests() == 0) {
    Fail("无法读回");
    WriteNext();
  }
}

void ProfileLoad::AfterRead() {
  const profile::ProfileEntry& entry = entries_[next_ - 1];
  if (!answer_) {
    Fail("读回时无应答");
    Finish(true);
    return;
  }
  if (answer_->exception != 0) {
    // Compares raw register values, so the display format plays no part in the verdict.
    Fail("读回时模块拒绝");
  } else if (answer_->value == entry.raw) {
    ++verified_;
    Report("已写入并核对");
  } else {
    Fail("读回 " + profile::ShowValue(*entry.reg, answer_->value).text + ", 与文件不同");
  }
  WriteNext();
}

// Needs an entry in hand (next_ of at least 1); the third of ten is shown as "3/10".
void ProfileLoad::Report(std::string_view outcome) {
  const profile::ProfileEntry& entry = entries_[next_ - 1];
  view_.AppendMonitor("载入配置 " + std::to_string(next_) + "/" + std::to_string(entries_.size()) +
                      ": " + std::string(entry.reg->name) + "=" + entry.value + " " +
                      std::string(outcome));
}

void ProfileLoad::Fail(std::string_view outcome) {
  Report(outcome);
  failed_.emplace_back(entries_[next_ - 1].reg->name);
}

// Ends the run in each case. Settings not reached count as neither verified nor failed: if three
// of ten verify and the fourth gets no answer, the line says 3/10 and names one setting.
void ProfileLoad::Finish(bool stopped) {
  running_ = false;
  step_ = Step::Write;
  timer_->SetEnabled(false);
  answerSubscription_.Release();
  std::string counts =
      std::to_string(verified_) + "/" + std::to_string(entries_.size()) + " 项已写入并核对";
  if (!failed_.empty()) {
    counts += "; 未成功: ";
    for (std::size_t i = 0; i < failed_.size(); ++i) counts += (i ? ", " : "") + failed_[i];
  }
  if (stopped) {
    view_.AppendMonitor("载入配置已停止: " + counts);
  } else if (verified_ == entries_.size()) {
    view_.AppendMonitor("载入配置完成: " + counts);
  } else {
    view_.AppendMonitor("载入配置结束: " + counts);
  }
}

}  // namespace window
