#include "platform/LineEditor.h"

#include <iostream>

#ifdef _WIN32
#include <io.h>

#include <cstdio>
#else
#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#endif

namespace platform {

#ifdef _WIN32

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) && _isatty(_fileno(stdout)); }

std::optional<std::string> ReadInputLine(const std::function<bool()>& stop) {
  std::string line;
  if (stop() || !std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The console edits the line and keeps its history itself (Up, Down, F7).
struct LineEditor::State {};

LineEditor::LineEditor() : state_(std::make_unique<State>()) {}
LineEditor::~LineEditor() = default;

LineEditor::Outcome LineEditor::Read(const std::string& prompt, std::string& line,
                                     const std::function<bool()>& stop) {
  std::cout << prompt << std::flush;
  if (std::getline(std::cin, line)) return Outcome::Line;
  // Ctrl-C in the console ends the read it interrupts.
  if (stop()) {
    std::cin.clear();
    std::cout << "\n";
    return Outcome::Dropped;
  }
  return Outcome::Ended;
}

#else

namespace {

// Waits for standard input to have bytes, asking stop() between waits; false when it turned true.
bool WaitForInput(const std::function<bool()>& stop) {
  while (!stop()) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, 100);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read says what is wrong
  }
  return false;
}

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::optional<std::string> ReadInputLine(const std::function<bool()>& stop) {
  // What was read past the last line given out.
  static std::string pending;
  static bool ended = false;
  while (true) {
    const auto end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (ended) {
      if (pending.empty()) return std::nullopt;
      std::string last;
      last.swap(pending);  // a last line without its end
      return last;
    }
    if (!WaitForInput(stop)) return std::nullopt;
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      pending.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended = true;
    }
  }
}

struct LineEditor::State {
  EditLine* el = nullptr;
  History* history = nullptr;
  std::string prompt;
  const std::function<bool()>* stop = nullptr;
  bool dropped = false;
  std::mbstate_t shift{};
};

namespace {

LineEditor::State* StateOf(EditLine* el) {
  void* data = nullptr;
  el_get(el, EL_CLIENTDATA, &data);
  return static_cast<LineEditor::State*>(data);
}

extern "C" char* PromptOf(EditLine* el) { return StateOf(el)->prompt.data(); }

// One character from the terminal, a byte at a time, so that stop() is heard while waiting
// (libedit's own read would wait through a Ctrl-C that the terminal turned into a signal).
extern "C" int ReadCharacter(EditLine* el, wchar_t* out) {
  LineEditor::State& s = *StateOf(el);
  while (true) {
    if (!WaitForInput(*s.stop)) {
      s.dropped = true;
      return -1;
    }
    char byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    const std::size_t took = std::mbrtowc(out, &byte, 1, &s.shift);
    if (took == static_cast<std::size_t>(-2)) continue;  // more bytes of the character to come
    if (took == static_cast<std::size_t>(-1)) {           // not a character: dropped
      s.shift = {};
      continue;
    }
    return 1;
  }
}

// Ctrl-C when the terminal passes it on as a key: the line is dropped.
extern "C" unsigned char DropLine(EditLine* el, int) {
  StateOf(el)->dropped = true;
  return CC_NEWLINE;
}

}  // namespace

LineEditor::LineEditor() : state_(std::make_unique<State>()) {
  // libedit decodes and shows characters by the locale's encoding; the tool's text is UTF-8.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  State& s = *state_;
  s.el = el_init("tw17ctl", stdin, stdout, stderr);
  s.history = history_init();
  HistEvent event;
  history(s.history, &event, H_SETSIZE, 500);
  history(s.history, &event, H_SETUNIQUE, 1);
  el_set(s.el, EL_CLIENTDATA, &s);
  el_set(s.el, EL_EDITOR, "emacs");
  el_set(s.el, EL_SIGNAL, 0);
  el_set(s.el, EL_PROMPT, PromptOf);
  el_set(s.el, EL_GETCFN, ReadCharacter);
  el_set(s.el, EL_HIST, history, s.history);
  el_set(s.el, EL_ADDFN, "tw17-drop-line", "drop the line being typed", DropLine);
  el_set(s.el, EL_BIND, "^C", "tw17-drop-line", nullptr);
}

LineEditor::~LineEditor() {
  el_end(state_->el);
  history_end(state_->history);
}

LineEditor::Outcome LineEditor::Read(const std::string& prompt, std::string& line,
                                     const std::function<bool()>& stop) {
  State& s = *state_;
  s.prompt = prompt;
  s.stop = &stop;
  s.dropped = false;
  s.shift = {};
  int count = 0;
  const char* got = el_gets(s.el, &count);
  if (s.dropped) {
    std::cout << "^C\n" << std::flush;
    return Outcome::Dropped;
  }
  if (got == nullptr || count <= 0) {
    std::cout << "\n" << std::flush;
    return Outcome::Ended;
  }
  line.assign(got, static_cast<std::size_t>(count));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) {
    HistEvent event;
    history(s.history, &event, H_ENTER, line.c_str());
  }
  return Outcome::Line;
}

#endif

}  // namespace platform
