// What the monitor box has logged beyond what it shows. A box that kept every line of a day of
// automatic sending (1.7 million lines) would cost the toolkit hundreds of bytes a line and slow
// its appends; so the box shows at most kBoxLines lines, and when it would hold more its first
// kDropLines lines move here, as the box had them (the user's typing included), in chunks of
// plain text: a few bytes a line beyond the text. The box's whole log since the last CLR is this
// log's text followed by the box's own (window::WidgetView::Text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Seams.h"

namespace window {

class MonitorLog {
 public:
  static constexpr int kBoxLines = 5000;
  static constexpr int kDropLines = 2500;
  static constexpr std::size_t kChunkBytes = 1 << 20;

  // Text that left the box (CR LF line ends), after what came before it.
  void Keep(std::string_view text);
  void Clear();
  std::string Text() const;
  std::size_t Size() const { return size_; }
  // Bytes held, the unused room of the chunks included.
  std::size_t Capacity() const;

 private:
  std::vector<std::string> chunks_;
  std::size_t size_ = 0;
};

// "2026-12-31 08:00:00.123 ": the time stamp that starts a logged line.
std::string StampText(const platform::LocalTime& time);

// The number of line ends (LF) in text.
int LineEnds(std::string_view text);

}  // namespace window
