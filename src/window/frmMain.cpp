/*
 * Builds the main window's working objects, routes clicks, keys and menu commands to them and
 * keeps the controls in step with the port. Load creates the port, protocol, detector, read-all,
 * profile and curve objects in order of dependence; Unload takes them down with the dependent ones
 * first. Buttons without a handler here go on to the protocol. Opening, closing or losing the port
 * updates the controls through SetButtonState and SetPanelSettingsEnabled, except that a port lost
 * during a detection leaves them to the detector.
 */
#include "window/frmMain.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "codec/FrameCodec.h"
#include "platform/SystemWallClock.h"
#include "window/About.h"
#include "window/Keys.h"
#include "window/Layout.h"
#include "window/MonitorFile.h"
#include "window/MonitorLog.h"
#include "platform/Files.h"
#include "window/PortList.h"
#include "window/TypedFrame.h"

namespace window {

// Only the two timers are made here; the objects that use them wait for Load.
frmMain::frmMain(MainView& view, frmMainSeams seams) : view_(view), seams_(std::move(seams)) {
  Timer1_ = seams_.makeTimer();
  timerPCComm_ = seams_.makeTimer();
  Timer1_->SetEnabled(false);
  Timer1_->SetInterval(kTimer1IntervalMs);
}

// Unload guards itself, so an earlier explicit call does no harm.
frmMain::~frmMain() { Unload(); }

// Loading first means the lists and buttons are filled before the window is presented. On a second
// call Load returns at once and the window is only presented again.
void frmMain::ShowWindow() {
  Load();
  view_.Present();
}

// Each object takes references to those made before it, so the order of creation matters. loaded_
// is set first, so a nested call, for instance while a message box is open, cannot build
// everything twice.
void frmMain::Load() {
  if (loaded_) return;
  loaded_ = true;
  AllowMonitor_ = true;
  oComm_ = std::make_unique<serial::cComm>(seams_.library, seams_.clock);
  oComm_->InitObject(*timerPCComm_);
  portLostSubscription_ = oComm_->OnPortLost.Subscribe([this] { oComm_OnPortLost(); });
  protocol_ = std::make_unique<pipeline::Protocol>(view_, seams_.dialogs, *oComm_, *Timer1_);
  protocol_->SetAllowMonitor(AllowMonitor_);
  // The idle detector (oAC) borrows oComm, so it comes after it; it does nothing until Command1.
  std::vector<std::string> locked = {"cmdOpenPort", "cmdClosePort"};
  // Taking the names from the protocol means a button added there joins the locked ones without a
  // change here.
  for (std::string_view name : pipeline::Protocol::ButtonNames()) locked.emplace_back(name);
  detection_ = std::make_unique<detect::DetectionController>(
      *oComm_, *Timer1_, seams_.pump, view_,
      [this](std::int32_t kind) { protocol_->SetReplyKind(kind); }, std::move(locked));
  detectionEndSubscription_ = detection_->Ended.Subscribe([this] { DetectionEnded(); });
  readAll_ = std::make_unique<window::ReadAll>(view_, seams_.dialogs, *protocol_, *oComm_,
                                               seams_.makeTimer());
  profileSave_ = std::make_unique<window::ProfileSave>(
      view_, seams_.dialogs, *protocol_, *oComm_, *readAll_, [this] { return ProfileWhen(); },
      [this] { return ProfileWhere(); });
  profileLoad_ = std::make_unique<window::ProfileLoad>(view_, seams_.dialogs, *protocol_, *oComm_,
                                                       seams_.makeTimer());
  // The curve keeps a reference to the clock, so a clock made here is held in a member and Unload
  // leaves it in place.
  if (seams_.wallClock == nullptr) {
    ownWallClock_ = std::make_unique<platform::SystemWallClock>();
    seams_.wallClock = ownWallClock_.get();
  }
  curve_ = std::make_unique<curve::TemperatureCurve>(curve::CurveSeams{
      .protocol = *protocol_,
      .oComm = *oComm_,
      .view = view_,
      .dialogs = seams_.dialogs,
      .fileChooser = seams_.fileChooser,
      .wallClock = *seams_.wallClock,
      .pollTimer = seams_.makeTimer(),
      .refreshTimer = seams_.makeTimer(),
      .lineBusy = [this] {
        // The objects are looked up at each call, not when the function is made. It must therefore
        // not run once they are released, which is why Unload drops the curve first.
        return readAll_->Running() || detection_->Detecting() || profileSave_->Running() ||
               profileLoad_->Running();
      },
  });
  SetButtonState();
  view_.SetListIndex("StopBit", 0);
  view_.SetListIndex("Parity", 0);

  // Only ever connection targets: the library takes nothing from them but a host and a port.
  seams_.library.AddLinks(seams_.settings.GetSetting(seams_.appName, std::string(kSettingsSection),
                                                     std::string(kKeyNetworkPorts), ""));
  for (const serial::MapProblem& problem : seams_.library.MapProblems()) {
    view_.AppendMonitor(MapProblemText(problem));
  }
  // Without any port there is nothing to restore; cmdOpenPort_Click looks again when the user
  // tries to open one.
  if (ListPorts() <= 0) {
    seams_.dialogs.MsgBox(std::string(kNoPortText), "警告", platform::MsgIcon::Information,
                          platform::MsgButtons::Ok);
  } else {
    RestorePortSelection();
  }

  // The setting holds a position in the rate list, not a rate, as cmdOpenPort_Click saves it. Text
  // that is no number, a negative number, or a position the list refuses falls back to the first
  // entry.
  const auto baud = codec::ParseWholeNumber(seams_.settings.GetSetting(
      seams_.appName, std::string(kSettingsSection), std::string(kKeyBaudrate), "0"));
  if (!baud || *baud < 0 || !view_.SetListIndex("Combt", *baud)) view_.SetListIndex("Combt", 0);
}

// Other methods use the row chosen in ComboPort as an index into PortListings, so the list box
// must be refilled whenever the listings are read anew, as here.
std::int32_t frmMain::ListPorts() {
  std::vector<std::int32_t> numbers;
  const std::int32_t n = oComm_->GetComPortList(numbers);
  view_.SetListEntries("ComboPort", PortEntries(oComm_->PortListings()));
  return n;
}

// Both the saved stable name and the saved row are handed over, because a row alone may mean
// another port once adapters come or go. A note about the choice goes to the monitor.
void frmMain::RestorePortSelection() {
  const PortChoice choice = RestorePortChoice(
      oComm_->PortListings(),
      seams_.settings.GetSetting(seams_.appName, std::string(kSettingsSection),
                                 std::string(kKeyComPortName), ""),
      seams_.settings.GetSetting(seams_.appName, std::string(kSettingsSection),
                                 std::string(kKeyComPort), ""));
  view_.SetListIndex("ComboPort", choice.index);
  if (!choice.note.empty()) view_.AppendMonitor(choice.note);
}

// Refreshes the ports when the list is opened. It does nothing while a port is open or a detection
// runs, so the rows do not change under them.
void frmMain::ListDropDown(std::string_view list) {
  if (list != "ComboPort" || !Loaded() || oComm_->PortOpen()) return;
  if (detection_ && detection_->Detecting()) return;
  // The entry chosen stays chosen by its identity, wherever the new list puts it.
  const std::vector<serial::PortListing> before = oComm_->PortListings();
  // The row and its name are read before ListPorts replaces both the entries and the listings. If
  // a new port pushes the chosen one from row 2 to row 3, the name still finds it.
  const int index = view_.ListIndex("ComboPort");
  const std::string chosen =
      index >= 0 && index < static_cast<int>(before.size()) ? before[index].stableName : "";
  ListPorts();
  view_.SetListIndex("ComboPort", FindPort(oComm_->PortListings(), chosen));
}

// The order matters. The subscriptions go first, so that closing the port cannot call back into a
// window being taken down. The curve goes before the objects its lineBusy function asks,
// profileSave_ before the readAll_ it refers to, detection_ before the protocol its callback uses,
// and the port last because the others borrow it.
void frmMain::Unload() {
  if (!loaded_ || unloaded_) return;
  unloaded_ = true;
  portLostSubscription_.Release();
  detectionEndSubscription_.Release();
  curve_.reset();
  profileLoad_.reset();
  profileSave_.reset();
  readAll_.reset();
  oComm_->CloseComm();
  detection_.reset();  // releases oAC
  protocol_.reset();
  oComm_.reset();  // its destruction stops the poll and closes the port once more
}

// The window's own buttons are looked up first; every other name is passed to the protocol as a
// press.
void frmMain::Click(std::string_view button) {
  if (!Loaded()) return;
  struct WindowButton {
    std::string_view name;
    void (frmMain::*handler)();
  };
  static constexpr std::array<WindowButton, 4> kHandlers{{
      {"cmdOpenPort", &frmMain::cmdOpenPort_Click},
      {"cmdClosePort", &frmMain::cmdClosePort_Click},
      {"Command23", &frmMain::Command23_Click},
      {"Command1", &frmMain::Command1_Click},
  }};
  // Only the number of entries is compared, so a button renamed in one table must be renamed in
  // the other by hand.
  static_assert(kHandlers.size() == std::size(kWindowButtons));
  for (const WindowButton& b : kHandlers) {
    if (b.name == button) {
      (this->*b.handler)();
      return;
    }
  }
  protocol_->Press(button);
}

void frmMain::ListClick(std::string_view list) {
  if (list == "bt" && Loaded()) protocol_->OnBtEvent();
}

// Leaving the control raises the same event as choosing in it, so bt is handled on both occasions;
// other names do nothing.
void frmMain::LostFocus(std::string_view control) { ListClick(control); }

void frmMain::SaveMonitor() {
  if (seams_.fileChooser == nullptr) return;
  SaveMonitorToFile(view_.Text("txtMonitor"), *seams_.fileChooser, seams_.dialogs);
}

// Returns true when the key was used up. Menu keys are tried before the key bindings, and they
// count as used even when Command then refuses the disabled command.
bool frmMain::KeyPressed(std::string_view keys, std::string_view focus) {
  if (!Loaded()) return false;
  if (const MenuEntry* entry = MainEntryOfKey(keys)) {
    Command(entry->command);
    return true;
  }
  const KeyBinding* binding = FindKeyBinding(keys);
  if (binding == nullptr) return false;
  switch (binding->action) {
    case KeyAction::Stop: {
      // Stopped in a statement of its own: inside the || below it would be skipped whenever a
      // profile load had been stopped. When neither was running the result is false and the key is
      // left to others.
      const bool readAllStopped = readAll_->Stop();  // a save's reading ends with it
      return profileLoad_->Stop() || readAllStopped;
    }
    case KeyAction::PressSetButton: {
      const std::string_view button = SetButtonOf(focus);
      // A focus without a set button leaves the key unused, while a disabled set button uses it up
      // without acting.
      if (button.empty()) return false;
      if (view_.IsEnabled(button)) Click(button);
      return true;
    }
    case KeyAction::FocusControl:
      // A disabled control still uses up the key, here and in the click case below.
      if (view_.IsEnabled(binding->control)) view_.SetFocus(binding->control);
      return true;
    case KeyAction::ClickControl:
      if (view_.IsEnabled(binding->control)) Click(binding->control);
      return true;
  }
  return false;
}

// The long operations exclude one another, while a typed frame is only kept out by a detection.
// FindModule also follows Command1, which is disabled while a port is open, see
// SetPanelSettingsEnabled.
bool frmMain::CommandEnabled(MenuCommand command) const {
  if (!Loaded()) return false;
  const bool busy = detection_->Detecting() || readAll_->Running() || profileLoad_->Running() ||
                    profileSave_->Running();
  switch (command) {
    case MenuCommand::ReadAll:
    case MenuCommand::SaveProfile:
    case MenuCommand::LoadProfile: return !busy;  // a closed port is told when chosen
    case MenuCommand::FindModule: return !busy && view_.IsEnabled("Command1");
    case MenuCommand::TypedFrame: return !detection_->Detecting();
    default: return true;
  }
}

void frmMain::Command(MenuCommand command) {
  // Keys come here without passing through a menu that could show the entry as disabled, so the
  // test is made again.
  if (!CommandEnabled(command)) return;
  switch (command) {
    case MenuCommand::SaveMonitor: SaveMonitor(); break;
    case MenuCommand::About: ShowAbout(); break;
    case MenuCommand::ReadAll: readAll_->Start(); break;
    case MenuCommand::FindModule: FindModule(); break;
    case MenuCommand::Timestamps: timestamps_ = !timestamps_; break;
    case MenuCommand::PauseScroll: pauseScroll_ = !pauseScroll_; break;
    case MenuCommand::RecordToFile: ToggleRecord(); break;
    case MenuCommand::Statistics: view_.ShowToolWindow(ToolWindow::Statistics); break;
    case MenuCommand::SaveProfile:
      if (seams_.fileChooser != nullptr) profileSave_->Start(*seams_.fileChooser);
      break;
    case MenuCommand::LoadProfile:
      if (seams_.fileChooser != nullptr) profileLoad_->Start(*seams_.fileChooser);
      break;
    case MenuCommand::TypedFrame: view_.ShowToolWindow(ToolWindow::TypedFrame); break;
    case MenuCommand::TemperatureCurve: view_.ShowToolWindow(ToolWindow::TemperatureCurve); break;
    default: break;  // the monitor box's own editing
  }
}

bool frmMain::CommandChecked(MenuCommand command) const {
  if (command == MenuCommand::Timestamps) return timestamps_;
  if (command == MenuCommand::PauseScroll) return pauseScroll_;
  // The stored path is the whole recording state: recording is on exactly while there is one.
  if (command == MenuCommand::RecordToFile) return recordPath_.has_value();
  return false;
}

// Gives the stamp for a monitor line, or nothing while stamps are off or there is no local clock.
std::string frmMain::MonitorLinePrefix() const {
  if (!timestamps_ || seams_.localClock == nullptr) return {};
  return StampText(seams_.localClock->Now());
}

void frmMain::ToggleRecord() {
  if (recordPath_) {
    // The path is copied and cleared before the message is written, so the notice of stopping does
    // not go into the file it speaks of.
    const std::string path = *recordPath_;
    recordPath_.reset();
    view_.AppendMonitor(std::string(kRecordStoppedText) + path);
    return;
  }
  if (seams_.fileChooser == nullptr) return;
  const std::optional<std::string> path = seams_.fileChooser->ChooseSaveFile(kRecordQuestion);
  if (!path) return;
  const std::string stamp =
      seams_.localClock != nullptr ? StampText(seams_.localClock->Now()) : std::string();
  // The starting line doubles as a test that the file can be written. If it fails, recording does
  // not begin and the user is told in a box.
  if (const std::error_code error =
          platform::AppendWhole(*path, stamp + std::string(kRecordStartText) + "\r\n")) {
    seams_.dialogs.MsgBox("无法写入文件“" + *path + "”: " + FileCause(error),
                          std::string(kRecordQuestion.title), platform::MsgIcon::Warning,
                          platform::MsgButtons::Ok);
    return;
  }
  view_.AppendMonitor(std::string(kRecordStartedText) + *path);
  // Set only after the monitor message, since the file already has its own starting line.
  recordPath_ = *path;
}

// Lines are stamped here whenever there is a local clock, whether or not the monitor shows stamps.
// The first failed write ends the recording, so the failure is reported once and not for each
// later line.
void frmMain::RecordLine(std::string_view text) {
  if (!recordPath_) return;
  const std::string stamp =
      seams_.localClock != nullptr ? StampText(seams_.localClock->Now()) : std::string();
  if (const std::error_code error = platform::AppendWhole(*recordPath_, stamp + ToCrLf(text) + "\r\n")) {
    recordPath_.reset();  // first, so that the line below is not recorded
    view_.AppendMonitor(std::string(kRecordFailedText) + FileCause(error));
  }
}

std::vector<StatRow> frmMain::StatisticsRows() const {
  // Before Load and after Unload there is no protocol to ask, so the rows are made from empty
  // statistics.
  if (!Loaded()) return StatsRows({}, 0, nullptr);
  return StatsRows(protocol_->Stats(), seams_.clock.Ticks(), seams_.localClock);
}

void frmMain::ResetStatistics() {
  if (Loaded()) protocol_->ResetStats();
}

std::string frmMain::ProfileWhen() const {
  if (seams_.localClock == nullptr) return {};
  const platform::LocalTime t = seams_.localClock->Now();
  // A normal stamp such as 2024-01-02 03:04:05 needs 19 characters and the closing zero, so 32
  // leave room; snprintf cuts off anything longer.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// Describes the connection for a saved profile, for example "COM3 9600 station 1". The row is
// checked against the listings because nothing may be chosen. It is called by profileSave_, which
// exists only while the port object does.
std::string frmMain::ProfileWhere() const {
  const int port = view_.ListIndex("ComboPort");
  const auto& listings = oComm_->PortListings();
  std::string where = port >= 0 && port < static_cast<int>(listings.size())
                          ? "COM" + std::to_string(listings[port].number)
                          : std::string("the port");
  return where + " " + view_.Text("Combt") + " station " + view_.Text("Slaveaddr");
}

// Returns true only when the frame went out. A text that cannot be parsed is explained in a box; a
// send that ends in another result just gives false here.
bool frmMain::SendTypedFrame(std::string_view text, bool appendCrc) {
  if (!Loaded() || detection_->Detecting()) return false;
  const TypedFrame typed = ParseTypedFrame(text, appendCrc);
  if (!typed.error.empty()) {
    seams_.dialogs.MsgBox(typed.error, std::string(kTypedFrameTitle), platform::MsgIcon::Warning,
                          platform::MsgButtons::Ok);
    return false;
  }
  return protocol_->SendTypedFrame(typed.frame) == pipeline::SendResult::Sent;
}

void frmMain::ShowAbout() {
  seams_.dialogs.MsgBox(AboutText(seams_.settings.Location(seams_.appName)),
                        std::string(kAboutTitle), platform::MsgIcon::Information,
                        platform::MsgButtons::Ok);
}

void frmMain::FindModule() {
  // Set before the start, so that a detection ending within the call is still reported.
  findingModule_ = true;
  detection_->Command1_Click();
}

// Runs at the end of every detection but writes a result only for one begun by FindModule. The
// flag is cleared first, so one search gives one line, such as COM3, 9600 and station 1.
void frmMain::DetectionEnded() {
  if (!findingModule_) return;
  findingModule_ = false;
  const auto& found = detection_->LastFound();
  view_.AppendMonitor(found ? "在 COM" + std::to_string(found->port) + " " +
                                  std::to_string(found->rate) + " 找到站号 " +
                                  std::to_string(found->station)
                            : std::string(kModuleNotFoundText));
}

void frmMain::SetButtonState() {
  // The state is read from the port itself, so a failed open leaves the open button usable. A
  // missing port object counts as closed.
  const bool open = oComm_ && oComm_->PortOpen();
  view_.SetEnabled("ComboPort", !open);
  view_.SetEnabled("cmdOpenPort", !open);
  view_.SetEnabled("cmdClosePort", open);
}

// The line settings are taken by OpenComm at the moment of opening, so they are locked as a group
// with the detection button while a port is open.
void frmMain::SetPanelSettingsEnabled(bool enabled) {
  for (const char* name : {"Command1", "Combt", "StopBit", "Parity"}) {
    view_.SetEnabled(name, enabled);
  }
}

void frmMain::cmdOpenPort_Click() {
  if (oComm_->PortListings().empty()) {
    // An adapter plugged in since the list was made is found now; the user then picks it.
    if (ListPorts() > 0) {
      RestorePortSelection();
    } else {
      view_.AppendMonitor(std::string(kNoPortText));
    }
  }
  // Read after the possible refresh above, so a row restored there is used by this same click.
  // "COM12" gives port 12; a bare "COM" or other text ends the click without a message.
  const std::string portText = view_.Text("ComboPort");
  if (portText.size() <= 3 || !portText.starts_with("COM")) return;  // no port chosen
  const auto port = codec::ParseWholeNumber(std::string_view(portText).substr(3));
  const auto rate = codec::ParseWholeNumber(view_.Text("Combt"));
  if (!port || !rate || view_.ListIndex("Combt") < 0) return;  // no rate chosen: like no port
  const int stopBit = view_.ListIndex("StopBit");
  const int parity = view_.ListIndex("Parity");

  const std::int32_t status = oComm_->OpenComm(*port, *rate, stopBit, parity);
  SetButtonState();
  const int portIndex = view_.ListIndex("ComboPort");
  const std::vector<serial::PortListing>& ports = oComm_->PortListings();
  // The choice is saved even when the open failed. The row is stored along with the stable name,
  // and RestorePortSelection reads both back.
  seams_.settings.SaveSetting(seams_.appName, std::string(kSettingsSection),
                              std::string(kKeyComPort), std::to_string(portIndex));
  if (portIndex >= 0 && portIndex < static_cast<int>(ports.size())) {
    seams_.settings.SaveSetting(seams_.appName, std::string(kSettingsSection),
                                std::string(kKeyComPortName), ports[portIndex].stableName);
  }
  seams_.settings.SaveSetting(seams_.appName, std::string(kSettingsSection),
                              std::string(kKeyBaudrate), std::to_string(view_.ListIndex("Combt")));
  // After a failed open the line settings stay changeable, so another rate can be tried.
  SetPanelSettingsEnabled(!oComm_->PortOpen());
  if (oComm_->PortOpen()) {
    view_.SetFocus("cmdClosePort");
  } else {
    view_.AppendMonitor(portText + std::string(kOpenFailedText) + OpenFailureCause(status));
  }
}

// Goes from the narrowest cause to the widest: a rate missing from the table, a setting refused,
// then whatever the library last reported. It must be asked before another open replaces these
// results.
std::string frmMain::OpenFailureCause(std::int32_t status) const {
  if (status == serial::cComm::kRateNotInTable) return std::string(kRateRefusedText);
  if (oComm_->LastOpenFault() == serial::cComm::OpenFault::SettingRefused) {
    return std::string(kSettingRefusedText);
  }
  return OpenFailureText(seams_.library.LastOpenFailure());
}

void frmMain::cmdClosePort_Click() {
  oComm_->CloseComm();
  // The buttons are switched before the focus moves, so cmdOpenPort is already enabled when it
  // receives it.
  SetButtonState();
  SetPanelSettingsEnabled(true);
  view_.SetFocus("cmdOpenPort");
}

// The monitor line is written even during a detection. After that SetButtonState asks PortOpen, so
// the port has to count as closed by the time this event is raised.
void frmMain::oComm_OnPortLost() {
  view_.AppendMonitor(std::string(kPortLostText));
  // The detector's end restores the panel as it found it; touching it now would unlock the
  // window in the middle of the detection.
  if (detection_ && detection_->Detecting()) return;
  SetButtonState();
  SetPanelSettingsEnabled(true);
}

void frmMain::Command23_Click() { view_.SetText("txtMonitor", " "); }

// Leaves findingModule_ alone, so a detection started by the button adds no result line through
// DetectionEnded.
void frmMain::Command1_Click() { detection_->Command1_Click(); }

}  // namespace window
