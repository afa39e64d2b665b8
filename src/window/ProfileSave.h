// 保存配置… (the window's menu): the module's settings into a profile file, the same file
// tw17ctl save writes and tw17ctl apply and 载入配置… read (profile/Profile.h). It asks for the
// file first, then reads every setting through the window's own pipeline with 全部读取
// (window/ReadAll.h: its progress in the monitor box, stopped by Esc), and writes the file only
// from the values the module answered to those reads, replaced whole by a rename
// (platform::ReplaceWhole). A setting that got no answer, or was refused, writes no file.
//
// Monitor lines: "保存配置: " and the path at the start; at the end "配置已保存到: PATH (10 项)",
// "保存配置已停止, 文件未写入" (全部读取 stopped) or "保存配置失败, 文件未写入: " and the names
// that had no answer. A file that cannot be written gives one warning box.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/Protocol.h"
#include "pipeline/View.h"
#include "platform/Event.h"
#include "platform/Seams.h"
#include "serial/cComm.h"
#include "window/ReadAll.h"

namespace window {

inline constexpr platform::SaveFileQuestion kSaveProfileQuestion{
    .title = "保存配置",
    .suggestedName = "tw17-profile.txt",
    .typeName = "配置文件",
    .typePattern = "*.txt",
};
inline constexpr std::string_view kProfileSavingText = "保存配置: ";         // + the path
inline constexpr std::string_view kProfileSavedText = "配置已保存到: ";       // + path, count
inline constexpr std::string_view kProfileSaveStoppedText = "保存配置已停止, 文件未写入";
inline constexpr std::string_view kProfileSaveFailedText = "保存配置失败, 文件未写入: ";

class ProfileSave {
 public:
  // when: the local time for the file's first line ("2026-12-31 15:42:56"); "" leaves it out.
  // where: the line the module is on, for the file's first line ("COM1 9600, 站号 1").
  ProfileSave(pipeline::View& view, platform::Dialogs& dialogs, pipeline::Protocol& protocol,
              serial::cComm& oComm, ReadAll& readAll, std::function<std::string()> when,
              std::function<std::string()> where);

  // The registers the file holds: the profile settings among 全部读取's reads.
  static std::vector<const device::Register*> Settings();

  // Asks for the file (a cancel does nothing) and starts reading; a closed port is told as
  // 全部读取 tells it, before the question.
  void Start(platform::FileChooser& chooser);
  bool Running() const { return path_.has_value(); }

 private:
  void OnAnswer(const pipeline::Answer& answer);
  void OnReadAllEnded(bool complete);

  pipeline::View& view_;
  platform::Dialogs& dialogs_;
  pipeline::Protocol& protocol_;
  serial::cComm& oComm_;
  ReadAll& readAll_;
  std::function<std::string()> when_;
  std::function<std::string()> where_;
  std::optional<std::string> path_;  // while a save runs
  std::map<std::uint16_t, std::uint16_t> answered_;  // register -> value the module answered
  platform::Subscription answerSubscription_;
  platform::Subscription endSubscription_;
};

}  // namespace window
