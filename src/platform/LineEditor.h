// Lines for tw17ctl's shell: typed at a terminal with the prompt, the editing keys and the
// history of the system's line editor (libedit on Linux; the console's own on Windows), or
// read plainly from a pipe or a file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Whether standard input and output are both terminals (a prompt is for a person there).
bool StdinIsTerminal();

// A line of standard input without its line end; nullopt at the end of input or when stop()
// turns true while waiting (it is asked about ten times a second).
std::optional<std::string> ReadInputLine(const std::function<bool()>& stop);

class LineEditor {
 public:
  enum class Outcome {
    Line,     // a line was entered (added to the history unless empty or the last one again)
    Dropped,  // Ctrl-C at the prompt, or stop() turned true while waiting
    Ended,    // Ctrl-D on an empty line, or the terminal closed
  };

  LineEditor();
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  Outcome Read(const std::string& prompt, std::string& line, const std::function<bool()>& stop);

  struct State;  // the editor's own (LineEditor.cpp)

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform
