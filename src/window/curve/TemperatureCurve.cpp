/*
 * Samples up to two temperature registers on a timer and turns them into plot data, a status line
 * and exports. On a tick, Poll works out which state holds and marks a read as due if one is
 * wanted; SendDue sends it, at once or from a later poll of the port. Values return through
 * OnValue, which adds to the series and clears the source's awaiting flag; a flag still set at the
 * next send becomes a gap. Changes end in Changed, which asks the attached view to paint again.
 */
#include "window/curve/TemperatureCurve.h"

#include <algorithm>

#include "device/NumberText.h"
#include "device/RegisterMap.h"
#include "pipeline/CommandTables.h"
#include "platform/Files.h"
#include "window/MonitorFile.h"
#include "window/curve/CurveCsv.h"

namespace window::curve {

namespace {

// Takes the button name from the command table, so a sample's read stays the same command as the
// button's. A register without a row gives an empty name.
std::string_view ReadButtonOf(std::uint16_t reg) {
  for (const pipeline::ReadCommand& c : pipeline::kReadCommands) {
    if (c.reg == reg) return c.button;
  }
  return {};
}

// Frames stop counting as automatic sending after this many of their intervals, and never
// sooner than kAutomaticSilenceMs.
constexpr UnixMs kAutomaticSilenceIntervals = 3;
// With frames 1 s apart three intervals are only 3000 ms, so this floor applies; with frames 10 s
// apart the limit is 30000 ms. It also covers the time when automaticEvery_ is still 0.
constexpr UnixMs kAutomaticSilenceMs = 5000;

}  // namespace

// sources_ holds the addresses of temperature_ and module_, so the object must stay where it is.
// Index 0 is the temperature and index 1 the module temperature; ActiveSources and Command rely on
// that order. Both timers stay off until Start.
TemperatureCurve::TemperatureCurve(CurveSeams seams)
    : seams_(std::move(seams)),
      sources_{{device::registers::kTemperature, &temperature_,
                ReadButtonOf(device::registers::kTemperature)},
               {device::registers::kModuleTemperature, &module_,
                ReadButtonOf(device::registers::kModuleTemperature)}} {
  seams_.pollTimer->SetEnabled(false);
  seams_.pollTimer->SetInterval(static_cast<int>(IntervalMs()));
  tickSubscription_ = seams_.pollTimer->Tick.Subscribe([this] { Poll(); });
  seams_.refreshTimer->SetEnabled(false);
  seams_.refreshTimer->SetInterval(kRefreshMs);
  refreshSubscription_ = seams_.refreshTimer->Tick.Subscribe([this] { Changed(); });
  // This is the retry for a read that Poll could not send. SendDue clears due_ once the read goes
  // out, so later port polls do nothing until the next tick.
  portPollSubscription_ = seams_.oComm.OnPoll.Subscribe([this] {
    if (due_) SendDue();
  });
  valueSubscription_ = seams_.protocol.ValueDecoded.Subscribe(
      [this](std::uint16_t reg, const codec::Bytes& frame, bool automatic) {
        OnValue(reg, frame, automatic);
      });
  withdrawSubscription_ =
      seams_.protocol.ValueWithdrawn.Subscribe([this](std::uint16_t reg) { OnWithdrawn(reg); });
}

std::int64_t TemperatureCurve::IntervalMs() const { return kIntervals[interval_].ms; }

// Only the change between no view and a view starts or stops sampling; swapping one view for
// another leaves it running without a gap. Opened while paused, the window waits for the resume in
// Command.
void TemperatureCurve::Attach(CurveView* view) {
  const bool wasOpen = curveView_ != nullptr;
  curveView_ = view;
  if (view != nullptr && !wasOpen && !paused_) Start();
  if (view == nullptr && wasOpen) Stop();
  Changed();
}

void TemperatureCurve::Start() {
  seams_.pollTimer->SetEnabled(true);
  seams_.refreshTimer->SetEnabled(true);
  // The timer's first tick comes a whole interval after enabling, which can be an hour, so the
  // first poll is made here.
  Poll();
}

// Forgetting lastAutomatic_ keeps the stopped time from being taken for a frame interval: a pause
// of 10 minutes would otherwise raise the silence limit in Poll to 30 minutes.
void TemperatureCurve::Stop() {
  seams_.pollTimer->SetEnabled(false);
  seams_.refreshTimer->SetEnabled(false);
  due_ = false;
  for (Source& s : sources_) {
    Gap(*s.series);
    s.awaiting = false;
  }
  lastAutomatic_.reset();
}

std::vector<TemperatureCurve::Source*> TemperatureCurve::ActiveSources() {
  std::vector<Source*> active{&sources_[0]};
  if (moduleChosen_) active.push_back(&sources_[1]);
  return active;
}

// Marks a break once. An empty series or one already ending in a break is left alone, so calling
// this at every poll of a closed port does not fill the series.
void TemperatureCurve::Gap(Series& series) {
  const std::span<const Sample> held = series.Samples();
  if (held.empty() || held.back().kind == SampleKind::NoValue) return;
  series.Add({seams_.wallClock.UnixMs(), 0, SampleKind::NoValue});
}

// The order of the tests decides which state is shown when several hold. due_ is cleared first, so
// a read still waiting from the last tick is replaced and never doubled. Only a busy line or a
// normal poll sets it again.
void TemperatureCurve::Poll() {
  if (curveView_ == nullptr || paused_) return;
  const UnixMs now = seams_.wallClock.UnixMs();
  due_ = false;
  if (!seams_.oComm.PortOpen()) {
    state_ = State::PortClosed;
    for (Source& s : sources_) {
      Gap(*s.series);
      s.awaiting = false;
    }
  } else if (seams_.protocol.AutoSendBelievedOn()) {
    state_ = State::Automatic;
    // Reads pressed before automatic sending took over are no longer waited for, so they leave no
    // gap when polling resumes.
    for (Source& s : sources_) s.awaiting = false;
    const UnixMs silence = std::max(kAutomaticSilenceMs, kAutomaticSilenceIntervals * automaticEvery_);
    if (!lastAutomatic_ || now - *lastAutomatic_ > silence) Gap(temperature_);
  } else if (seams_.lineBusy && seams_.lineBusy()) {
    state_ = State::LineBusy;
    due_ = true;
  } else if (!device::ParseStationAddress(seams_.view.Text("Slaveaddr"))) {
    state_ = State::BadStation;
  } else {
    state_ = State::Polling;
    due_ = true;
    SendDue();
  }
  Changed();
}

// Repeats the tests of Poll because a due read may go out many port polls later, when the port,
// the mode or the station field has changed. An empty lineBusy function counts as a free line.
bool TemperatureCurve::LineFree() {
  // The last poll's reads, a button's or a typed frame's request still wait for their answers
  // (or for their time to run out); 全部读取 and the rest press their buttons one by one.
  return seams_.oComm.PortOpen() && !seams_.protocol.AutoSendBelievedOn() &&
         !(seams_.lineBusy && seams_.lineBusy()) &&
         device::ParseStationAddress(seams_.view.Text("Slaveaddr")).has_value() &&
         seams_.protocol.OutstandingRequests() == 0;
}

void TemperatureCurve::SendDue() {
  // LineFree requires that no request is outstanding, so an awaiting flag found set in the loop
  // below belongs to a request that ended without a value.
  if (!due_ || curveView_ == nullptr || paused_ || !LineFree()) return;
  due_ = false;
  state_ = State::Polling;
  moduleWithheld_ = false;
  for (Source* s : ActiveSources()) {
    if (s->awaiting) Gap(*s->series);  // it had no answer, or a refusal
    s->awaiting = false;
    // Held back, the press would only clear the field and log why, at every poll.
    if (seams_.protocol.ReadWithheld(s->reg)) {
      moduleWithheld_ = true;
      Gap(*s->series);
      continue;
    }
    // Set before the press, so that a value arriving during the press clears it and no false gap
    // follows.
    s->awaiting = true;
    seams_.protocol.Press(s->button);
  }
  Changed();
}

void TemperatureCurve::OnValue(std::uint16_t reg, const codec::Bytes& frame, bool automatic) {
  if (curveView_ == nullptr || paused_) return;
  if (frame.size() < 5) return;  // the decoding had no value to show either
  Source* source = nullptr;
  for (Source* s : ActiveSources()) {
    if (s->reg == reg) source = s;
  }
  if (source == nullptr) return;
  const UnixMs now = seams_.wallClock.UnixMs();
  if (automatic) {
    // The first frame only sets the starting time; from the second on the spacing is known.
    if (lastAutomatic_) automaticEvery_ = now - *lastAutomatic_;
    lastAutomatic_ = now;
  }
  // The value is sent high byte first and is signed: 0x00FB becomes 251 and 0xFF9C becomes -100.
  // The error marker is compared in the unsigned form, before the conversion.
  const auto raw = static_cast<std::uint16_t>((frame[3] << 8) | frame[4]);
  const bool error = raw == device::registers::kTemperatureError;
  source->series->Add({now, static_cast<std::int16_t>(raw),
                       error ? SampleKind::SensorError : SampleKind::Value});
  source->awaiting = false;
  Changed();
}

void TemperatureCurve::OnWithdrawn(std::uint16_t reg) {
  for (Source* s : ActiveSources()) {
    if (s->reg == reg && s->series->WithdrawLast()) Changed();
  }
}

void TemperatureCurve::Command(CurveCommand command) {
  switch (command) {
    case CurveCommand::ModuleTemperature:
      moduleChosen_ = !moduleChosen_;
      sources_[1].awaiting = false;
      // The samples are kept while hidden; the gap stops the line from joining the old values to
      // those taken after the next choice.
      if (!moduleChosen_) Gap(module_);
      break;
    case CurveCommand::Pause:
      paused_ = !paused_;
      if (paused_) {
        pausedAt_ = seams_.wallClock.UnixMs();
        Stop();
      } else if (curveView_ != nullptr) {
        Start();
      }
      break;
    case CurveCommand::Clear:
      temperature_.Clear();
      module_.Clear();
      // With no last frame Poll asks for a gap, which does nothing while the cleared series is
      // empty.
      lastAutomatic_.reset();
      break;
    case CurveCommand::ExportCsv:
      // The text is built before the file question appears, so samples taken while it is open are
      // not in the file.
      Export(kCsvQuestion, CurveCsv(temperature_, moduleChosen_ ? &module_ : nullptr,
                                    [this](UnixMs at) { return seams_.wallClock.ZoneOffsetMinutes(at); }));
      break;
    case CurveCommand::ExportPng:
      ExportPicture();
      break;
    case CurveCommand::Interval:
    case CurveCommand::Span:
      break;  // lists: Choose
  }
  Changed();
}

void TemperatureCurve::Choose(CurveCommand list, int index) {
  const std::span<const Choice> choices = ChoicesOf(list);
  // IntervalMs, Status and PlotOf use the stored indexes unchecked, so this test is what keeps
  // them in range.
  if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) return;
  if (list == CurveCommand::Interval) {
    interval_ = index;
    seams_.pollTimer->SetInterval(static_cast<int>(IntervalMs()));  // restarts a running one
  } else {
    span_ = index;
  }
  Changed();
}

int TemperatureCurve::Chosen(CurveCommand list) const {
  if (list == CurveCommand::Interval) return interval_;
  if (list == CurveCommand::Span) return span_;
  return -1;
}

bool TemperatureCurve::Checked(CurveCommand command) const {
  return command == CurveCommand::ModuleTemperature && moduleChosen_;
}

std::string TemperatureCurve::Caption(CurveCommand command) const {
  if (command == CurveCommand::Pause && paused_) return std::string(kResumeCaption);
  for (const CurveControl& c : kCurveControls) {
    if (c.command == command) return std::string(c.caption);
  }
  return {};
}

// A pause is tested first because Poll does not run then and state_ keeps its old value.
std::string TemperatureCurve::Status() const {
  std::string status;
  if (paused_) {
    status = kPausedStatus;
  } else {
    switch (state_) {
      case State::Polling:
        status = std::string(kPollStatus) + std::string(kIntervals[interval_].text);
        if (moduleWithheld_ && moduleChosen_) status += kModuleWithheldStatus;
        break;
      case State::Automatic: status = kAutoSendStatus; break;
      case State::PortClosed: status = kPortClosedStatus; break;
      case State::LineBusy: status = kLineBusyStatus; break;
      case State::BadStation: status = kBadStationStatus; break;
    }
  }
  std::size_t values = 0;
  for (const Series* s : {&temperature_, &module_}) {
    // Sensor errors count as readings and gaps do not: 3 values, 1 error and 2 gaps give 4. The
    // module series counts even when it is not chosen.
    for (const Sample& sample : s->Samples()) values += sample.kind != SampleKind::NoValue;
  }
  return status + "   共 " + std::to_string(values) + " 个读数";
}

// The result points at the live series, so it must be used while this object exists.
PlotInput TemperatureCurve::PlotOf(int width, int height, int dpi) const {
  PlotInput input;
  input.width = width;
  input.height = height;
  input.dpi = dpi;
  input.to = paused_ ? pausedAt_ : seams_.wallClock.UnixMs();
  input.spanMs = kSpans[span_].ms;
  input.zoneOffsetMinutes = seams_.wallClock.ZoneOffsetMinutes(input.to);
  input.decimalSeparator = seams_.view.DecimalSeparator();
  input.series.push_back({kTemperatureName, kTemperatureColour, &temperature_});
  if (moduleChosen_) input.series.push_back({kModuleTemperatureName, kModuleTemperatureColour, &module_});
  input.status = Status();
  return input;
}

std::vector<DrawCommand> TemperatureCurve::Picture(int width, int height, int dpi) const {
  return Draw(PlotOf(width, height, dpi));
}

void TemperatureCurve::Export(const platform::SaveFileQuestion& question, const std::string& content) {
  if (seams_.fileChooser == nullptr) return;
  const std::optional<std::string> path = seams_.fileChooser->ChooseSaveFile(question);
  if (!path) return;
  const std::error_code error = platform::ReplaceWhole(*path, content);
  if (!error) return;
  seams_.dialogs.MsgBox("无法导出到文件“" + *path + "”: " + FileCause(error),
                        std::string(question.title), platform::MsgIcon::Warning,
                        platform::MsgButtons::Ok);
}

void TemperatureCurve::ExportPicture() {
  if (curveView_ == nullptr || seams_.fileChooser == nullptr) return;
  const std::optional<std::string> path = seams_.fileChooser->ChooseSaveFile(kPngQuestion);
  if (!path) return;
  std::string why;
  const std::optional<std::string> picture = curveView_->EncodePicture(why);
  std::error_code error;
  // The file is touched only once there is a picture, so a failed encoding leaves an existing file
  // as it was.
  if (picture) error = platform::ReplaceWhole(*path, *picture);
  if (picture && !error) return;
  seams_.dialogs.MsgBox("无法导出到文件“" + *path + "”: " + (picture ? FileCause(error) : why),
                        std::string(kPngQuestion.title), platform::MsgIcon::Warning,
                        platform::MsgButtons::Ok);
}

void TemperatureCurve::Changed() {
  if (curveView_ != nullptr) curveView_->Redraw();
}

}  // namespace window::curve
