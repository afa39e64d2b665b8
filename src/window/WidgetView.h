// The view rules every front end shares, written once over the few things a toolkit's control
// does: show a text, show a selection, show entries and a tip, tell what it shows. A front end
// derives from WidgetView, implements those (the Draw... and Widget... functions, ListCount,
// ListItem and the rest of MainView) and reports the user's input (UserClicked, UserPicked,
// UserLeft, UserDropsDown, UserKey); the rules below and the model are not its business.
//
// The rules:
// - a selection, by the user or by the program (SetListIndex, SetText, SelectListText), raises
//   the list's click event (frmMain::ListClick), also when the entry stays the same; drawing a
//   selection raises nothing of its own;
// - setting the text of a pick-only list selects the entry of that text, or changes nothing;
// - a list that also takes typed text has no selection while its text is not its selected
//   entry's;
// - a list given entries with tips (the port list) shows its selected entry's tip, none when
//   nothing is selected;
// - selecting by text selects the first entry of exactly that text;
// - the monitor box: an append is the line with the model's prefix (its time stamp when those
//   are on) and CR LF, scrolled to unless the model pauses the scrolling; the box shows at most
//   MonitorLog::kBoxLines lines, the lines before them move to a MonitorLog; its text is the
//   whole log since the last time it was set (CLR), the user's typing included.
//
// The view owns the model (window::frmMain): the front end makes it once its controls exist
// (MakeModel) and releases it before they go (ReleaseModel).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "window/Layout.h"
#include "window/MainView.h"
#include "window/MonitorLog.h"
#include "window/frmMain.h"

namespace window {

class WidgetView : public MainView {
 public:
  ~WidgetView() override;

  frmMain& Model() { return *model_; }
  const frmMain& Model() const { return *model_; }
  // Loads the model (once) and shows the window.
  void ShowWindow() { model_->ShowWindow(); }
  // The model's objects, as tests and tools reach them.
  serial::cComm* oComm() { return model_->oComm(); }
  platform::Timer& Timer1() { return model_->Timer1(); }
  platform::Timer& timerPCComm() { return model_->timerPCComm(); }
  pipeline::Protocol* Protocol() { return model_->Protocol(); }
  detect::DetectionController* Detection() { return model_->Detection(); }
  bool AllowMonitor() const { return model_->AllowMonitor(); }

  // pipeline::View and MainView, by the rules.
  std::string Text(std::string_view control) const final;
  void SetText(std::string_view control, const std::string& text) final;
  int ListIndex(std::string_view control) const final;
  bool SetListIndex(std::string_view control, int index) final;
  bool SelectListText(std::string_view control, std::string_view text) final;
  void SetListEntries(std::string_view list, const std::vector<ListEntry>& entries) final;
  void AppendMonitor(const std::string& text) final;

  // The monitor's lines that have left the box.
  const MonitorLog& MonitorHistory() const { return monitorLog_; }

  // The user's input, as the front end reports it.
  void UserClicked(std::string_view button);  // a click of an enabled button
  void UserPicked(std::string_view list);     // an entry picked (also the same one again)
  void UserLeft(std::string_view control);    // the focus left the control
  void UserDropsDown(std::string_view list);  // a list is about to open its entries
  // A key (window/Keys.h) pressed in the control with the focus; false: the control takes it.
  bool UserKey(std::string_view keys, std::string_view focus);

 protected:
  void MakeModel(frmMainSeams seams);
  void ReleaseModel() { model_.reset(); }

  // What a control shows: a field's or the monitor box's text, a list's shown text (its typed
  // text, or its selected entry's). "" for a control without text.
  virtual std::string WidgetText(std::string_view control) const = 0;
  // Shows a text in a field, a label, the monitor box or a typing list's field.
  virtual void DrawText(std::string_view control, const std::string& text) = 0;
  // The entry a list shows selected, -1 for none.
  virtual int WidgetIndex(std::string_view list) const = 0;
  // Shows an entry selected (-1 none), raising no event; a typing list also shows its text.
  virtual void DrawIndex(std::string_view list, int index) = 0;
  // Replaces a list's entries (each with its tip), none selected.
  virtual void DrawEntries(std::string_view list, const std::vector<ListEntry>& entries) = 0;
  // The tip the closed control shows ("" none).
  virtual void DrawTip(std::string_view control, const std::string& tip) = 0;
  // Adds text and CR LF at the monitor box's end; follow: the caret to the end and the end in
  // view, otherwise the user's caret, selection and scrolling stay as they are.
  virtual void DrawAppend(const std::string& text, bool follow) = 0;
  // Removes the monitor box's first lines (each up to and with its LF; all when it has fewer)
  // and gives back exactly the text removed, CR LF line ends.
  virtual std::string DrawDropFirstLines(int lines) = 0;

 private:
  static ControlKind KindOf(std::string_view control);
  static bool IsList(ControlKind kind) {
    return kind == ControlKind::DropDownList || kind == ControlKind::DropDownCombo;
  }
  void ShowSelectedTip(std::string_view list);

  std::map<std::string, std::vector<std::string>, std::less<>> entryTips_;
  MonitorLog monitorLog_;
  int boxLines_ = 0;  // line ends appended to the box since it was last set
  std::unique_ptr<frmMain> model_;
};

}  // namespace window
