// The 温度曲线 window's behaviour: where its samples come from, its controls (CurveTables.h),
// its picture (Plot.h) and its exports. A front end shows a CurveView, attaches it while the
// window is open, forwards the controls and paints Picture().
//
// Sources. While the window is open and not paused, every poll interval (0.5 s to 1 h) the
// window presses the read buttons of 实时温度 (and of 模块温度 when chosen) through its own
// pipeline, the same read a "读取" press makes, so the request, the reply and the field go as
// a press would. A sample is taken only from pipeline::Protocol::ValueDecoded: the module's
// answer to a read of that register, or a frame of automatic sending while the window believes
// automatic sending on. While it believes so, nothing is polled (a request would only collide
// with the module's frames) and those frames are the samples; they hold no 模块温度.
//
// A poll that falls while a request (the previous poll's, a button's, a typed frame's) still
// waits for its answer, or while 全部读取, a detection or a profile's save or load has the line,
// goes out at the first poll of the port (50 ms) after the line is free, never beside them; the
// next one keeps the interval's beat. Nothing is polled while the port is closed or Slaveaddr
// holds no station address (the read would only show its box again and again); the status line
// says which. 模块温度 is not read while the pipeline holds such reads back for the module's
// automatic sending (Protocol::ReadWithheld; no "自动发送可能已开启" line each poll): a gap and
// a status note. A poll whose read had no answer (or a refusal), the port found closed, a pause
// and automatic frames that stopped coming (none for three of their intervals, at least 5 s)
// each leave a gap: the line breaks. The error marker (0xF800) is a gap too, shown as "错误"
// for the current value. A value the pipeline takes back (Protocol::ValueWithdrawn: the read
// had two different answers) becomes a gap as well.
//
// While open and not paused the picture is redrawn every kRefreshMs, so that the time window
// keeps ending now between samples (an hour's interval, a minute shown).
// Closing the window stops the polling and keeps the samples; opening it again goes on after a
// gap. Pause stops taking samples and freezes the time window where it was; 清除 forgets all.
// The views and seams must outlive the object; it calls the CurveView only while attached.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Protocol.h"
#include "pipeline/View.h"
#include "platform/Event.h"
#include "platform/Seams.h"
#include "serial/cComm.h"
#include "window/curve/CurveTables.h"
#include "window/curve/Plot.h"

namespace window::curve {

inline constexpr platform::SaveFileQuestion kCsvQuestion{
    .title = "导出 CSV",
    .suggestedName = "温度曲线.csv",
    .typeName = "CSV 文件",
    .typePattern = "*.csv",
};
inline constexpr platform::SaveFileQuestion kPngQuestion{
    .title = "导出 PNG",
    .suggestedName = "温度曲线.png",
    .typeName = "PNG 图片",
    .typePattern = "*.png",
};

// The window a front end shows.
class CurveView {
 public:
  virtual ~CurveView() = default;
  // The picture, the captions or the checks changed: paint again.
  virtual void Redraw() = 0;
  // The window's picture as the bytes of a PNG file; nullopt, with the cause in why, when it
  // cannot be made.
  virtual std::optional<std::string> EncodePicture(std::string& why) = 0;
};

struct CurveSeams {
  pipeline::Protocol& protocol;
  serial::cComm& oComm;
  pipeline::View& view;  // the main window: Slaveaddr, the decimal separator
  platform::Dialogs& dialogs;
  platform::FileChooser* fileChooser;  // exports do nothing without one
  const platform::WallClock& wallClock;
  std::unique_ptr<platform::Timer> pollTimer;
  std::unique_ptr<platform::Timer> refreshTimer;
  std::function<bool()> lineBusy;  // 全部读取, a detection or a profile's save or load runs
};

class TemperatureCurve {
 public:
  static constexpr int kRefreshMs = 1000;

  explicit TemperatureCurve(CurveSeams seams);
  TemperatureCurve(const TemperatureCurve&) = delete;
  TemperatureCurve& operator=(const TemperatureCurve&) = delete;

  // The window opened (sampling starts, with a first poll at once) or, with null, closed.
  void Attach(CurveView* view);
  bool Attached() const { return curveView_ != nullptr; }

  // A button or the check (CurveTables.h).
  void Command(CurveCommand command);
  // A list's choice; an index out of range changes nothing.
  void Choose(CurveCommand list, int index);
  int Chosen(CurveCommand list) const;
  bool Checked(CurveCommand command) const;
  std::string Caption(CurveCommand command) const;

  // The plot for a drawing area of that many pixels, its texts and margins at dpi.
  std::vector<DrawCommand> Picture(int width, int height, int dpi = 96) const;
  PlotInput PlotOf(int width, int height, int dpi = 96) const;
  std::string Status() const;

  bool Paused() const { return paused_; }
  const Series& Temperature() const { return temperature_; }
  const Series& ModuleTemperature() const { return module_; }
  std::int64_t IntervalMs() const;

 private:
  struct Source {
    std::uint16_t reg;
    Series* series;
    std::string_view button;  // its read button
    bool awaiting = false;    // pressed, no value since
  };
  enum class State { Polling, Automatic, PortClosed, LineBusy, BadStation };

  void Poll();
  // Sends the poll that is due when the line is free for it.
  void SendDue();
  bool LineFree();
  void Start();
  void Stop();
  void OnValue(std::uint16_t reg, const codec::Bytes& frame, bool automatic);
  void OnWithdrawn(std::uint16_t reg);
  void Gap(Series& series);
  void Export(const platform::SaveFileQuestion& question, const std::string& content);
  void ExportPicture();
  void Changed();
  std::vector<Source*> ActiveSources();

  CurveSeams seams_;
  Series temperature_;
  Series module_;
  Source sources_[2];
  CurveView* curveView_ = nullptr;
  int interval_ = kDefaultInterval;
  int span_ = kDefaultSpan;
  bool moduleChosen_ = false;
  bool paused_ = false;
  UnixMs pausedAt_ = 0;
  State state_ = State::Polling;
  bool due_ = false;             // a poll waits for the line
  bool moduleWithheld_ = false;  // 模块温度's read is held back for automatic sending
  // Automatic frames: when the last came and the time between the last two.
  std::optional<UnixMs> lastAutomatic_;
  UnixMs automaticEvery_ = 0;
  platform::Subscription valueSubscription_;
  platform::Subscription withdrawSubscription_;
  platform::Subscription tickSubscription_;
  platform::Subscription refreshSubscription_;
  platform::Subscription portPollSubscription_;
};

}  // namespace window::curve
