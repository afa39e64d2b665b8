// The main window as the core sees it: named text fields and lists, enabled states, the
// auto-send indicator's fill colour, the monitor box and the regional decimal separator. The
// request pipeline, the register maps and the detection all use this one interface; every
// front end implements it (window::MainView adds what the window model needs). Controls are
// named by their object names ("TC", "bt", "protocol", ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pipeline {

class View {
 public:
  virtual ~View() = default;

  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, const std::string& text) = 0;

  // Selected index of a list, -1 when nothing is selected.
  virtual int ListIndex(std::string_view control) const = 0;
  // Selects an entry (-1 clears the selection; for a combo that also accepts typed text, an
  // entry replaces the text). Returns false and changes nothing when the list has no such index.
  // Setting the selection raises the list's click/change events as a user's pick would.
  virtual bool SetListIndex(std::string_view control, int index) = 0;
  // Selects the first entry whose text equals text; returns false and leaves the selection
  // unchanged when no entry does. A front end may answer faster from its own list.
  virtual bool SelectListText(std::string_view control, std::string_view text) {
    const int count = ListCount(control);
    for (int i = 0; i < count; ++i) {
      if (ListItem(control, i) == text) return SetListIndex(control, i);
    }
    return false;
  }
  virtual int ListCount(std::string_view control) const = 0;
  virtual std::string ListItem(std::string_view control, int index) const = 0;

  virtual bool IsEnabled(std::string_view control) const = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;

  // Colour number 0x00BBGGRR: low byte red, next green, third blue.
  virtual void SetFillColor(std::string_view control, std::uint32_t colour) = 0;

  // Appends text and CR LF to the monitor box and scrolls to its end.
  virtual void AppendMonitor(const std::string& text) = 0;

  // The user's regional decimal separator, UTF-8 ("." or "," usually).
  virtual std::string DecimalSeparator() const = 0;
};

}  // namespace pipeline
