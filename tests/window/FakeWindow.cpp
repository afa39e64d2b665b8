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
    controls_.emplace(std::string(row.name), std::move(c));
  }
  model_ = std::make_unique<window::frmMain>(*this, std::move(seams));
}

FakeWindow::Control* FakeWindow::Find(std::string_view name) {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

const FakeWindow::Control& FakeWindow::At(std::string_view name) const {
  const auto it = controls_.find(name);
  if (it == controls_.end()) {
    ADD_FAILURE() << "no control " << name;
    static const Control none;
    return none;
  }
  return it->second;
}

void FakeWindow::Click(std::string_view button) {
  const Control* c = Find(button);
  ASSERT_NE(c, nullptr) << button;
  ASSERT_EQ(c->kind, ControlKind::Button) << button;
  if (c->enabled) model_->Click(button);
}

void FakeWindow::Pick(std::string_view list, int index) {
  const Control* c = Find(list);
  ASSERT_NE(c, nullptr) << list;
  if (c->enabled) {
    EXPECT_TRUE(SetListIndex(list, index)) << list << " " << index;
  }
}

void FakeWindow::Type(std::string_view control, const std::string& text) {
  Control* c = Find(control);
  ASSERT_NE(c, nullptr) << control;
  c->text = text;
  if (c->kind == ControlKind::DropDownCombo) c->index = -1;
}

void FakeWindow::Blur(std::string_view control) { model_->LostFocus(control); }

std::string FakeWindow::EntryTip(std::string_view list, int index) const {
  const Control& c = At(list);
  if (index < 0 || index >= static_cast<int>(c.entries.size())) return {};
  return c.entries[static_cast<std::size_t>(index)].tip;
}

std::string FakeWindow::Text(std::string_view control) const {
  const auto it = controls_.find(control);
  if (it == controls_.end()) return {};
  const Control& c = it->second;
  if (c.kind == ControlKind::DropDownList) {
    return c.index >= 0 ? c.entries[static_cast<std::size_t>(c.index)].text : std::string();
  }
  return c.text;
}

void FakeWindow::SetText(std::string_view control, const std::string& text) {
  Control* c = Find(control);
  if (c == nullptr) return;
  if (c->kind == ControlKind::DropDownList) {
    for (std::size_t i = 0; i < c->entries.size(); ++i) {
      if (c->entries[i].text == text) {
        SetListIndex(control, static_cast<int>(i));
        return;
      }
    }
    return;  // a pick-only list shows only its entries
  }
  c->text = text;
  if (c->kind == ControlKind::DropDownCombo) {
    c->index = -1;
    for (std::size_t i = 0; i < c->entries.size(); ++i) {
      if (c->entries[i].text == text) c->index = static_cast<int>(i);
    }
  }
}

int FakeWindow::ListIndex(std::string_view control) const {
  const auto it = controls_.find(control);
  return it == controls_.end() || !IsList(it->second) ? -1 : it->second.index;
}

bool FakeWindow::SetListIndex(std::string_view control, int index) {
  Control* c = Find(control);
  if (c == nullptr || !IsList(*c) || index < -1 || index >= static_cast<int>(c->entries.size())) {
    return false;
  }
  c->index = index;
  if (c->kind == ControlKind::DropDownCombo && index >= 0) {
    c->text = c->entries[static_cast<std::size_t>(index)].text;
  }
  model_->ListClick(control);  // as a list raises its click event
  return true;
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

void FakeWindow::AppendMonitor(const std::string& text) {
  Find("txtMonitor")->text += text + "\r\n";
}

void FakeWindow::SetListEntries(std::string_view list,
                                const std::vector<window::ListEntry>& entries) {
  Control* c = Find(list);
  ASSERT_NE(c, nullptr) << list;
  c->entries = entries;
  c->index = -1;
}

}  // namespace windowtest
