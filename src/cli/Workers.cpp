/*
 * Runs port workers in turn on one thread, for an environment that does not override this with
 * threads, and keeps workers' output from mixing. Text for a LineStream gathers in its buffer
 * until a newline arrives, then goes to the shared target under the lock.
 */
#include "cli/Workers.h"

namespace cli {

void Environment::RunSideBySide(const std::vector<std::function<Step()>>& workers,
                                std::uint32_t idleMs) {
  std::vector<bool> done(workers.size(), false);
  std::size_t left = workers.size();
  while (left > 0) {
    bool busy = false;
    for (std::size_t i = 0; i < workers.size(); ++i) {
      if (done[i]) continue;
      const Step step = workers[i]();
      if (step == Step::Done) {
        done[i] = true;
        --left;
      }
      // One busy worker keeps the whole round from pausing.
      busy = busy || step == Step::Busy;
    }
    // A pause cut short by Ctrl-C: the workers see it at their next step and end.
    if (left > 0 && !busy) Pause(idleMs);
  }
}

LineStream::LineStream(std::ostream& target, std::mutex& lock)
    : std::ostream(nullptr), buffer_(target, lock) {
  // The base is built before buffer_, so it starts with no buffer; setting it here also clears the
  // bad state that leaves.
  rdbuf(&buffer_);
}

LineStream::~LineStream() { buffer_.Emit(true); }

void LineStream::Buffer::Emit(bool all) {
  // Without a newline rfind gives npos, and npos + 1 is 0, so nothing goes out. With "ab", a
  // newline and "cd", end is 3 and "cd" stays.
  const std::size_t end = all ? pending_.size() : pending_.rfind('\n') + 1;
  if (end == 0 || (all && pending_.empty())) return;
  std::string lines = pending_.substr(0, end);
  pending_.erase(0, end);
  if (lines.back() != '\n') lines += '\n';
  const std::lock_guard hold(lock_);
  target_ << lines << std::flush;
}

LineStream::Buffer::int_type LineStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (c == '\n') Emit(false);
  return c;
}

std::streamsize LineStream::Buffer::xsputn(const char* s, std::streamsize n) {
  const std::string_view text(s, static_cast<std::size_t>(n));
  pending_.append(text);
  // Searching the new text is enough, since pending_ holds no newline between calls.
  if (text.find('\n') != std::string_view::npos) Emit(false);
  return n;
}

PortEnvironment::PortEnvironment(Environment& parent, std::mutex& outputLock)
    : parent_(parent),
      own_(parent.NewLibrary()),
      out_(parent.Out(), outputLock),
      err_(parent.Err(), outputLock) {}

}  // namespace cli
