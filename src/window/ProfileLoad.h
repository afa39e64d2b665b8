// 载入配置… (the window's menu): a profile file (profile/Profile.h, as tw17ctl save and
// 保存配置… write it, read with tw17ctl apply's rules) into the module, one setting after
// another through the window's own pipeline, each written and then read back: the value goes
// into its field or list as the user would put it there and its "设置" is pressed, so the
// pipeline's checks and its monitor lines all apply; then its "读取" is pressed and the value the
// module answers is compared with the file's. Module settings go first, the line settings
// (station, baud rate, parity, stop bits) last, as tw17ctl apply writes them; they take effect
// at the module's next start, as the pipeline's hints say.
//
// The file is read only when it is a regular file of at most kMaxProfileBytes and parses as a
// whole (every error in one warning box; nothing is sent). A setting whose frame the window
// keeps hidden is passed over with a line (tw17ctl apply writes it). Esc stops between two
// steps, as do the port closing and the window unloading. A write or read that gets no answer
// ends the run (the line or the module is gone, and every further setting would wait out its
// time-out too); a setting the module refuses, one whose value reads back otherwise and one
// the pipeline did not send are told, and the run goes on: the end names them.
//
// Monitor lines: "载入配置: PATH, 10 项"; per setting "载入配置 3/10: sensor_type=PT100 " and
// "已写入并核对", "读回 K, 与文件不同", "模块拒绝", "未发送", "窗口中不显示, 未写入", "无应答",
// "读回时无应答" or "读回时模块拒绝"; at the end "载入配置完成: 10/10 项已写入并核对" or, with
// something amiss, "载入配置结束: 8/10 项已写入并核对; 未成功: sensor_type, baud", or, stopped,
// "载入配置已停止: 3/10 项已写入并核对" (with "; 未成功: ..." when some had failed before).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/Protocol.h"
#include "pipeline/View.h"
#include "platform/Event.h"
#include "platform/Seams.h"
#include "profile/Profile.h"
#include "serial/cComm.h"

namespace window {

inline constexpr platform::SaveFileQuestion kLoadProfileQuestion{
    .title = "载入配置",
    .suggestedName = "",
    .typeName = "配置文件",
    .typePattern = "*.txt",
};
// A profile is a few hundred bytes; anything much larger is not one.
inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;

class ProfileLoad {
 public:
  static constexpr int kPollMs = 50;

  ProfileLoad(pipeline::View& view, platform::Dialogs& dialogs, pipeline::Protocol& protocol,
              serial::cComm& oComm, std::unique_ptr<platform::Timer> timer);

  // Asks for the file (a cancel does nothing), reads and checks it, and starts writing. A
  // closed port is told as a read tells it, before the question.
  void Start(platform::FileChooser& chooser);
  // Reads and checks the file at path and starts writing it.
  void StartFile(const std::string& path);
  bool Stop();  // false when none runs
  bool Running() const { return running_; }

 private:
  enum class Step { Write, AwaitWrite, AwaitRead };
  void Tick();
  void WriteNext();
  // Puts the entry's value into its control and presses its set button; false when nothing
  // went out.
  bool PressWrite(const profile::ProfileEntry& entry);
  void AfterWrite();
  void AfterRead();
  void Report(std::string_view outcome);
  void Fail(std::string_view outcome);  // reports it and keeps the setting's name for the end
  void Finish(bool stopped);
  void OnAnswer(const pipeline::Answer& answer);

  pipeline::View& view_;
  platform::Dialogs& dialogs_;
  pipeline::Protocol& protocol_;
  serial::cComm& oComm_;
  std::unique_ptr<platform::Timer> timer_;
  platform::Subscription tickSubscription_;
  platform::Subscription answerSubscription_;
  std::vector<profile::ProfileEntry> entries_;
  std::size_t next_ = 0;  // entries taken so far
  Step step_ = Step::Write;
  std::optional<pipeline::Answer> answer_;  // the answer to the step's request
  std::size_t verified_ = 0;
  std::vector<std::string> failed_;  // names of the settings that did not verify
  bool running_ = false;
};

}  // namespace window
