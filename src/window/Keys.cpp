/*
 * Answers key and focus questions from the static tables. TabOrder takes the window's own
 * controls, puts them in reading order, and replaces each frame by its controls sorted the same
 * way. It goes one level deep, which suffices because no frame in the layout has a parent. The
 * pointers passed between the helpers point into kMainLayout and stay valid.
 */
#include "window/Keys.h"

#include <algorithm>

#include "device/Catalogue.h"
#include "window/Layout.h"

namespace window {
namespace {

bool TakesFocus(const ControlRow& row) {
  switch (row.kind) {
    case ControlKind::Button:
    case ControlKind::TextBox:
    case ControlKind::MonitorBox:
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo:
      return true;
    default:
      return false;
  }
}

// Rows in reading order: sorted by top, a row holds what starts above the bottom of its first
// member, and a row is read from left to right.
std::vector<const ControlRow*> ReadingOrder(std::vector<const ControlRow*> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const ControlRow* a, const ControlRow* b) {
    return a->top != b->top ? a->top < b->top : a->left < b->left;
  });
  std::vector<const ControlRow*> ordered;
  std::size_t i = 0;
  while (i < rows.size()) {
    // The first row alone sets the band's bottom; a taller one later does not extend it. Frame1
    // spans 840 to 1935, so Command12 at 1560 joins its band and comes after Command13, which has
    // the same left but a smaller top.
    const int bottom = rows[i]->top + rows[i]->height;
    std::size_t end = i + 1;
    while (end < rows.size() && rows[end]->top < bottom) ++end;
    std::vector<const ControlRow*> band(rows.begin() + static_cast<std::ptrdiff_t>(i),
                                        rows.begin() + static_cast<std::ptrdiff_t>(end));
    std::stable_sort(band.begin(), band.end(), [](const ControlRow* a, const ControlRow* b) {
      return a->left != b->left ? a->left < b->left : a->top < b->top;
    });
    ordered.insert(ordered.end(), band.begin(), band.end());
    i = end;
  }
  return ordered;
}

std::vector<const ControlRow*> Children(std::string_view parent) {
  std::vector<const ControlRow*> rows;
  for (const ControlRow& row : kMainLayout) {
    // A hidden frame is dropped here, so its controls are not reached although their own rows say
    // visible.
    if (row.parent == parent && row.visible && (row.kind == ControlKind::Frame || TakesFocus(row))) {
      rows.push_back(&row);
    }
  }
  return rows;
}

}  // namespace

const KeyBinding* FindKeyBinding(std::string_view keys) {
  for (const KeyBinding& binding : kKeyBindings) {
    if (binding.keys == keys) return &binding;
  }
  return nullptr;
}

std::string_view SetButtonOf(std::string_view control) {
  for (const device::Register& r : device::kRegisters) {
    // A register with a Fixed source takes no value from a control, so it is passed over before
    // the names are compared.
    if (r.HasSetButton() && r.write.source != device::ValueSource::Fixed &&
        r.write.control == control) {
      return r.write.button;
    }
  }
  return {};
}

std::vector<std::string_view> TabOrder() {
  std::vector<std::string_view> order;
  for (const ControlRow* top : ReadingOrder(Children({}))) {
    if (top->kind != ControlKind::Frame) {
      order.push_back(top->name);
      continue;
    }
    for (const ControlRow* inner : ReadingOrder(Children(top->name))) order.push_back(inner->name);
  }
  return order;
}

}  // namespace window
