/*
 * Carries the view's logic between the model (frmMain) and the Draw and Widget functions that
 * handle the actual controls. Calls from the model change controls and keep the monitor log, line
 * count and list tips in step; the User functions pass the user's actions to the model. Selecting
 * a list entry from code takes the same path as a user's pick.
 */
#include "window/WidgetView.h"

#include <unordered_map>

namespace window {

namespace {
constexpr std::string_view kMonitor = "txtMonitor";
}  // namespace

WidgetView::~WidgetView() = default;

void WidgetView::MakeModel(frmMainSeams seams) {
  // model_ is assigned after frmMain's constructor returns, so calls the constructor makes into
  // this view at first creation still find it null.
  model_ = std::make_unique<frmMain>(*this, std::move(seams));
  if (const auto box = FindControl(kMonitor)) boxLines_ = LineEnds(box->text);  // as built
}

// The map is built from kMainLayout on the first call; an unknown name counts as a Frame.
ControlKind WidgetView::KindOf(std::string_view control) {
  static const std::unordered_map<std::string_view, ControlKind> kinds = [] {
    std::unordered_map<std::string_view, ControlKind> map;
    for (const ControlRow& row : kMainLayout) map.emplace(row.name, row.kind);
    return map;
  }();
  const auto it = kinds.find(control);
  return it == kinds.end() ? ControlKind::Frame : it->second;
}

std::string WidgetView::Text(std::string_view control) const {
  // Lines dropped from the box live on in monitorLog_, so the full text is the log followed by
  // what the box still holds.
  if (control == kMonitor && monitorLog_.Size() > 0) return monitorLog_.Text() + WidgetText(control);
  return WidgetText(control);
}

// The box gets the line with the model's prefix, RecordLine the bare text. Without a model there
// is no prefix and the box follows its end.
void WidgetView::AppendMonitor(const std::string& text) {
  const std::string line = model_ ? model_->MonitorLinePrefix() + text : text;
  DrawAppend(line, !model_ || model_->MonitorFollowsEnd());
  if (model_) model_->RecordLine(text);
  // Counts the line ends inside the text plus the line's own: a text with one inside adds 2.
  boxLines_ += LineEnds(line) + 1;
  // Drops a block of kDropLines at once, and the removed text goes to the log so that Text() can
  // still return it.
  if (boxLines_ > MonitorLog::kBoxLines) {
    monitorLog_.Keep(DrawDropFirstLines(MonitorLog::kDropLines));
    boxLines_ -= MonitorLog::kDropLines;
  }
}

void WidgetView::SetText(std::string_view control, const std::string& text) {
  if (control == kMonitor) {
    // Otherwise Text() would put the old dropped lines before the new text.
    monitorLog_.Clear();
    boxLines_ = LineEnds(text);
  }
  if (KindOf(control) == ControlKind::DropDownList) {
    SelectListText(control, text);  // a pick-only list shows only its entries
    return;
  }
  DrawText(control, text);
}

int WidgetView::ListIndex(std::string_view control) const {
  const ControlKind kind = KindOf(control);
  if (!IsList(kind)) return -1;
  const int index = WidgetIndex(control);
  if (index < 0) return -1;
  // A combo box can keep an index while its text has been edited, so the index counts only if the
  // texts agree.
  if (kind == ControlKind::DropDownCombo && WidgetText(control) != ListItem(control, index)) {
    return -1;  // typed text that is not the selected entry's
  }
  return index;
}

// Accepts -1 for no selection. UserPicked then runs the model's ListClick even if the index was
// already selected.
bool WidgetView::SetListIndex(std::string_view control, int index) {
  if (!IsList(KindOf(control)) || index < -1 || index >= ListCount(control)) return false;
  DrawIndex(control, index);
  UserPicked(control);
  return true;
}

// Picks the first entry with exactly this text; without a match the selection stays as it was.
bool WidgetView::SelectListText(std::string_view control, std::string_view text) {
  if (!IsList(KindOf(control))) return false;
  const int count = ListCount(control);
  for (int i = 0; i < count; ++i) {
    if (ListItem(control, i) == text) return SetListIndex(control, i);
  }
  return false;
}

void WidgetView::SetListEntries(std::string_view list, const std::vector<ListEntry>& entries) {
  if (!IsList(KindOf(list))) return;
  DrawEntries(list, entries);
  bool tips = false;
  std::vector<std::string> texts;
  for (const ListEntry& entry : entries) {
    // Empty tips are stored too, so that a tip's position equals its entry's index.
    texts.push_back(entry.tip);
    tips = tips || !entry.tip.empty();
  }
  if (tips) {
    entryTips_.insert_or_assign(std::string(list), std::move(texts));
  } else {
    entryTips_.erase(std::string(list));
  }
  ShowSelectedTip(list);
}

void WidgetView::ShowSelectedTip(std::string_view list) {
  const auto it = entryTips_.find(list);
  if (it == entryTips_.end()) return;
  const int index = WidgetIndex(list);
  // No selection, or an index beyond the tips, draws an empty tip in place of the previous
  // entry's.
  DrawTip(list, index >= 0 && index < static_cast<int>(it->second.size())
                    ? it->second[static_cast<std::size_t>(index)]
                    : std::string());
}

void WidgetView::UserClicked(std::string_view button) {
  if (model_) model_->Click(button);
}

void WidgetView::UserPicked(std::string_view list) {
  ShowSelectedTip(list);
  if (model_) model_->ListClick(list);
}

void WidgetView::UserLeft(std::string_view control) {
  if (model_) model_->LostFocus(control);
}

void WidgetView::UserDropsDown(std::string_view list) {
  if (model_) model_->ListDropDown(list);
}

// Without a model the key is reported as not handled.
bool WidgetView::UserKey(std::string_view keys, std::string_view focus) {
  return model_ && model_->KeyPressed(keys, focus);
}

}  // namespace window
