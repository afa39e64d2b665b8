/*
 * Stands in for a real window by keeping one plain record per row of the layout table, in a map
 * keyed by name. Test actions such as Click and Pick check the record, then raise the matching
 * event in the base class; the view rules answer through the Draw and Widget overrides, which
 * change or read those same records. The records must exist before the model is made, so that any
 * override called during its construction finds its control.
 */
#include "FakeWindow.h"

namespace windowtest {

using window::ControlKind;

FakeWindow::FakeWindow(window::frmMainSeams seams) {
  for (const window::ControlRow& row : window::kMainLayout) {
    Control c;
    c.kind = row.kind;
    c.text = std::string(row.text);
    for (std::string_view entry : row.entries) c.entries.push_back({std::string(entry), ""});
    c.visible = row.visible;
    c.colour = row.colour;
    // emplace keeps the first record if two rows share a name; a later one is dropped.
    controls_.emplace(std::string(row.name), std::move(c));
  }
  MakeModel(std::move(seams));
}

// Returns null for an unknown name. The pointer stays good while the window lives, since map nodes
// do not move and no control is erased.
FakeWindow::Control* FakeWindow::Find(std::string_view name) {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

const FakeWindow::Control& FakeWindow::At(std::string_view name) const {
  const auto it = controls_.find(name);
  if (it == controls_.end()) {
    ADD_FAILURE() << "no control " << name;
    // The failure is recorded but the test runs on, so the returned reference needs an object that
    // outlives the call.
    static const Control none;
    return none;
  }
  return it->second;
}

// The ASSERTs end only this function; the calling test continues after a failed one.
void FakeWindow::Click(std::string_view button) {
  const Control* c = Find(button);
  ASSERT_NE(c, nullptr) << button;
  ASSERT_EQ(c->kind, ControlKind::Button) << button;
  if (c->enabled) UserClicked(button);
}

void FakeWindow::Pick(std::string_view list, int index) {
  const Control* c = Find(list);
  ASSERT_NE(c, nullptr) << list;
  if (c->enabled) {
    // -1 means no selection, so a list of three entries takes -1 to 2. DrawIndex does not check
    // the upper bound itself.
    ASSERT_TRUE(index >= -1 && index < static_cast<int>(c->entries.size())) << list << " " << index;
    // Selected before the event is raised, so a handler that reads the index sees the new one.
    DrawIndex(list, index);
    UserPicked(list);
  }
}

// Raises no event; a field's validate event comes from Blur.
void FakeWindow::Type(std::string_view control, const std::string& text) {
  Control* c = Find(control);
  ASSERT_NE(c, nullptr) << control;
  c->text = text;
}

void FakeWindow::Blur(std::string_view control) { UserLeft(control); }

std::string FakeWindow::EntryTip(std::string_view list, int index) const {
  const Control& c = At(list);
  if (index < 0 || index >= static_cast<int>(c.entries.size())) return {};
  return c.entries[static_cast<std::size_t>(index)].tip;
}

std::string FakeWindow::WidgetText(std::string_view control) const {
  const auto it = controls_.find(control);
  if (it == controls_.end()) return {};
  const Control& c = it->second;
  // A plain list shows its selected entry, whatever its text member holds; a combo falls through
  // to its own text.
  if (c.kind == ControlKind::DropDownList) {
    return c.index >= 0 ? c.entries[static_cast<std::size_t>(c.index)].text : std::string();
  }
  return c.text;
}

void FakeWindow::DrawText(std::string_view control, const std::string& text) {
  if (Control* c = Find(control)) c->text = text;
}

int FakeWindow::WidgetIndex(std::string_view list) const {
  const auto it = controls_.find(list);
  return it == controls_.end() || !IsList(it->second) ? -1 : it->second.index;
}

void FakeWindow::DrawIndex(std::string_view list, int index) {
  Control* c = Find(list);
  ASSERT_NE(c, nullptr) << list;
  c->index = index;
  // A combo's text is separate from its selection, so the entry is copied into it; index -1 leaves
  // the text as it was.
  if (c->kind == ControlKind::DropDownCombo && index >= 0) {
    c->text = c->entries[static_cast<std::size_t>(index)].text;
  }
}

void FakeWindow::DrawTip(std::string_view control, const std::string& tip) {
  if (Control* c = Find(control)) c->tip = tip;
}

int FakeWindow::ListCount(std::string_view control) const {
  const auto it = controls_.find(control);
  return it == controls_.end() ? 0 : static_cast<int>(it->second.entries.size());
}

std::string FakeWindow::ListItem(std::string_view control, int index) const {
  return index >= 0 && index < ListCount(control)
             ? At(control).entries[static_cast<std::size_t>(index)].text
             : std::string();
}

bool FakeWindow::IsEnabled(std::string_view control) const {
  const auto it = controls_.find(control);
  return it != controls_.end() && it->second.enabled;
}

void FakeWindow::SetEnabled(std::string_view control, bool enabled) {
  if (Control* c = Find(control)) {
    c->enabled = enabled;
    if (!enabled && focus_ == control) focus_.clear();  // a disabled control loses the focus
  }
}

void FakeWindow::SetFillColor(std::string_view control, std::uint32_t colour) {
  if (Control* c = Find(control)) c->colour = colour;
}

void FakeWindow::DrawAppend(const std::string& text, bool follow) {
  Find("txtMonitor")->text += text + "\r\n";
  lastFollow_ = follow;
}

std::string FakeWindow::DrawDropFirstLines(int lines) {
  std::string& box = Find("txtMonitor")->text;
  std::size_t end = 0;
  // Moves end past one LF per line: with "a\r\nb" and one line, end becomes 3, "a\r\n" is returned
  // and "b" stays. A last line without LF counts up to the end of the box.
  for (int i = 0; i < lines && end < box.size(); ++i) {
    const std::size_t lf = box.find('\n', end);
    end = lf == std::string::npos ? box.size() : lf + 1;
  }
  std::string dropped = box.substr(0, end);
  box.erase(0, end);
  return dropped;
}

void FakeWindow::DrawEntries(std::string_view list,
                              const std::vector<window::ListEntry>& entries) {
  Control* c = Find(list);
  ASSERT_NE(c, nullptr) << list;
  c->entries = entries;
  // The old index could lie beyond the new entries.
  c->index = -1;
}

}  // namespace windowtest
