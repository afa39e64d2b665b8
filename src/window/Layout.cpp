/*
 * Checks the main window's table during compilation and looks controls up in it by name. A place
 * off the pixel grid, a parent that is no earlier frame, or a name used twice stops the build. The
 * checks and FindControl cover kMainLayout only, so the splash's table may reuse the name Frame1.
 */
#include "window/Layout.h"

#include <algorithm>

namespace window {
namespace {

constexpr bool WholePixels() {
  for (const auto& c : kMainLayout) {
    if (c.left % 15 || c.top % 15 || c.width % 15 || c.height % 15) return false;
  }
  return true;
}

// The builder creates controls in table order, so a parent must come before its children.
constexpr bool ParentsFirst() {
  for (std::size_t i = 0; i < std::size(kMainLayout); ++i) {
    const auto& c = kMainLayout[i];
    if (c.parent.empty()) continue;
    bool found = false;
    // Looking only at rows before i is what enforces the order: a frame further down counts as not
    // found.
    for (std::size_t j = 0; j < i; ++j) {
      if (kMainLayout[j].name == c.parent && kMainLayout[j].kind == ControlKind::Frame) found = true;
    }
    if (!found) return false;
  }
  return true;
}

constexpr bool UniqueNames() {
  for (std::size_t i = 0; i < std::size(kMainLayout); ++i) {
    for (std::size_t j = i + 1; j < std::size(kMainLayout); ++j) {
      if (kMainLayout[i].name == kMainLayout[j].name) return false;
    }
  }
  return true;
}

static_assert(WholePixels(), "every place and size must be a whole number of pixels");
static_assert(ParentsFirst(), "a frame must precede the controls it holds");
static_assert(UniqueNames(), "control names are object names and must be unique");

}  // namespace

std::optional<ControlRow> FindControl(std::string_view name) {
  const auto* it = std::find_if(std::begin(kMainLayout), std::end(kMainLayout),
                                [&](const ControlRow& c) { return c.name == name; });
  if (it == std::end(kMainLayout)) return std::nullopt;
  // The row is copied, but its texts and entries still view the static data.
  return *it;
}

bool IsWindowButton(std::string_view name) {
  return std::find(std::begin(kWindowButtons), std::end(kWindowButtons), name) !=
         std::end(kWindowButtons);
}

}  // namespace window
