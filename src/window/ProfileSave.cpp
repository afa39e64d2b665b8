/*
 * Saves the module's settings to a file by running ReadAll and listening to the answers it brings
 * in. Start subscribes and starts the reading, OnAnswer collects values by register, and
 * OnReadAllEnded builds the text and writes it. path_ doubles as the running flag: it is set from
 * the choice of file until the reading ends.
 */
#include "window/ProfileSave.h"

#include <algorithm>

#include "codec/RtuFrames.h"
#include "pipeline/CommandTables.h"
#include "platform/Files.h"
#include "profile/Profile.h"
#include "window/MonitorFile.h"

namespace window {

ProfileSave::ProfileSave(pipeline::View& view, platform::Dialogs& dialogs,
                         pipeline::Protocol& protocol, serial::cComm& oComm, ReadAll& readAll,
                         std::function<std::string()> when, std::function<std::string()> where)
    : view_(view),
      dialogs_(dialogs),
      protocol_(protocol),
      oComm_(oComm),
      readAll_(readAll),
      when_(std::move(when)),
      where_(std::move(where)) {}

// Keeps the order of kRegisters, which becomes the order of lines in the file. A setting whose
// read button ReadAll does not press is left out, since it could get no value and would make the
// save fail.
std::vector<const device::Register*> ProfileSave::Settings() {
  const std::vector<std::string_view> buttons = ReadAll::Buttons();
  std::vector<const device::Register*> settings;
  for (const device::Register& r : device::kRegisters) {
    if (!profile::IsProfileSetting(r)) continue;
    if (std::find(buttons.begin(), buttons.end(), r.read.button) == buttons.end()) continue;
    settings.push_back(&r);
  }
  return settings;
}

void ProfileSave::Start(platform::FileChooser& chooser) {
  // A reading already under way is not joined: the answers it had before the subscription would be
  // missing.
  if (Running() || readAll_.Running()) return;
  if (!oComm_.PortOpen()) {
    readAll_.Start();  // tells the closed port as 全部读取 does, and starts nothing
    return;
  }
  const std::optional<std::string> path = chooser.ChooseSaveFile(kSaveProfileQuestion);
  if (!path) return;
  path_ = *path;
  // Values from an earlier save must not fill in for a register that stays silent this time.
  answered_.clear();
  // Both subscriptions come before readAll_.Start(), which can finish within the call when every
  // read button is disabled.
  answerSubscription_ = protocol_.Answered.Subscribe([this](const pipeline::Answer& a) { OnAnswer(a); });
  endSubscription_ = readAll_.Finished.Subscribe([this](bool complete) { OnReadAllEnded(complete); });
  view_.AppendMonitor(std::string(kProfileSavingText) + *path_);
  readAll_.Start();
  // path_ still being set shows that Finished was not raised, so the save has to be closed here.
  if (!readAll_.Running() && path_) OnReadAllEnded(false);  // it could not start
}

// Any successful read during the run is taken, whoever asked for it; a later answer for the same
// register replaces the earlier one.
void ProfileSave::OnAnswer(const pipeline::Answer& answer) {
  // Only what the module answered to a read counts; a refusal leaves the value unknown.
  if (answer.function != codec::kReadHolding || answer.exception != 0) return;
  answered_[answer.address] = answer.value;
}

void ProfileSave::OnReadAllEnded(bool complete) {
  // The subscriptions and path_ are given up before any message, so Running() is already false
  // while the warning box is open. The path is copied first because the rest still needs it.
  answerSubscription_.Release();
  endSubscription_.Release();
  const std::string path = *path_;
  path_.reset();
  if (!complete) {
    view_.AppendMonitor(std::string(kProfileSaveStoppedText));
    return;
  }
  // One pass collects both the file's lines and the labels without a value; a single missing one
  // means that no file is written.
  std::string missing;
  std::string body;
  const std::vector<const device::Register*> settings = Settings();
  for (const device::Register* r : settings) {
    const auto it = answered_.find(r->address);
    if (it == answered_.end()) {
      missing += (missing.empty() ? "" : ", ") + std::string(r->label);
      continue;
    }
    body += profile::SavedLine(*r, it->second);
  }
  if (!missing.empty()) {
    view_.AppendMonitor(std::string(kProfileSaveFailedText) + missing + " 无应答");
    return;
  }
  // Optional for the header: without an answer from this register the header is built with no id.
  std::optional<std::uint16_t> hardwareId;
  if (const auto it = answered_.find(device::registers::kHardwareId); it != answered_.end()) {
    hardwareId = it->second;
  }
  const std::string text = profile::ProfileHeader("tw17", when_ ? when_() : "",
                                                  where_ ? where_() : "", hardwareId) + body;
  if (const std::error_code error = platform::ReplaceWhole(path, text)) {
    dialogs_.MsgBox("无法写入文件“" + path + "”: " + FileCause(error),
                    std::string(kSaveProfileQuestion.title), platform::MsgIcon::Warning,
                    platform::MsgButtons::Ok);
    view_.AppendMonitor(std::string(kProfileSaveFailedText) + FileCause(error));
    return;
  }
  // No setting was missing at this point, so the number of settings is also the number saved.
  view_.AppendMonitor(std::string(kProfileSavedText) + path + " (" +
                      std::to_string(settings.size()) + " 项)");
}

}  // namespace window
