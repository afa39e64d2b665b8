/*
 * Stores text in arrival order as chunks of at most kChunkBytes, so growth never copies the text
 * already held. Text() joins the chunks again, and size_ lets it reserve once.
 */
#include "window/MonitorLog.h"

#include <algorithm>
#include <cstdio>

namespace window {

void MonitorLog::Keep(std::string_view text) {
  // Counted first, because the loop below consumes text.
  size_ += text.size();
  while (!text.empty()) {
    if (chunks_.empty() || chunks_.back().size() == kChunkBytes) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunkBytes);
    }
    std::string& chunk = chunks_.back();
    // With 10 bytes of room, a 25-byte text puts 10 here and 15 in a new chunk. The cut may fall
    // inside a UTF-8 character, which joining in order restores.
    const std::size_t room = kChunkBytes - chunk.size();
    const std::size_t n = std::min(room, text.size());
    chunk.append(text.substr(0, n));
    text.remove_prefix(n);
  }
}

void MonitorLog::Clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  size_ = 0;
}

std::string MonitorLog::Text() const {
  std::string text;
  text.reserve(size_);
  for (const std::string& chunk : chunks_) text += chunk;
  return text;
}

std::size_t MonitorLog::Capacity() const {
  std::size_t bytes = chunks_.capacity() * sizeof(std::string);
  for (const std::string& chunk : chunks_) bytes += chunk.capacity();
  return bytes;
}

std::string StampText(const platform::LocalTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  return text;
}

int LineEnds(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace window
