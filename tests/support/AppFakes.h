// Recording fakes of the seams the windows use: message boxes that fail the test when one comes
// unexpected, an in-memory settings store, a save dialog that answers what the test set, and a
// shell that records what it was asked to open.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Seams.h"

namespace apptest {

struct Box {
  std::string text;
  std::string title;
  platform::MsgIcon icon = platform::MsgIcon::None;
  friend bool operator==(const Box&, const Box&) = default;
};

inline void PrintTo(const Box& box, std::ostream* os) {
  *os << "box(\"" << box.text << "\", \"" << box.title << "\", icon " << static_cast<int>(box.icon)
      << ")";
}

// A yes/no question the test expects, and the answer it gives.
struct Question {
  std::string text;
  std::string title;
  bool answer = false;
};

class RecordingDialogs final : public platform::Dialogs {
 public:
  ~RecordingDialogs() override {
    EXPECT_TRUE(expected_.empty()) << expected_.size() << " expected message box(es) not shown";
    EXPECT_TRUE(questions_.empty()) << questions_.size() << " expected question(s) not asked";
  }
  void Expect(Box box) { expected_.push_back(std::move(box)); }
  // Every box is taken without an expectation (a test that checks Shown() itself).
  void AllowAnyBoxes() { anyBox_ = true; }
  // The next question must be text under title; it is answered with answer.
  void ExpectQuestion(Question question) { questions_.push_back(std::move(question)); }
  bool AskYesNo(const std::string& text, const std::string& title) override {
    asked_.push_back(text);
    if (questions_.empty()) {
      ADD_FAILURE() << "unexpected question \"" << text << "\" titled \"" << title << "\"";
      return false;
    }
    const Question expected = questions_.front();
    questions_.pop_front();
    EXPECT_EQ(expected.text, text);
    EXPECT_EQ(expected.title, title);
    return expected.answer;
  }
  const std::vector<std::string>& Asked() const { return asked_; }
  void MsgBox(const std::string& text, const std::string& title, platform::MsgIcon icon,
              platform::MsgButtons) override {
    Box shown{text, title, icon};
    shown_.push_back(shown);
    if (expected_.empty() && anyBox_) return;
    if (expected_.empty()) {
      ADD_FAILURE() << "unexpected message box \"" << text << "\" titled \"" << title << "\"";
      return;
    }
    EXPECT_EQ(expected_.front(), shown);
    expected_.pop_front();
  }
  const std::vector<Box>& Shown() const { return shown_; }

 private:
  std::deque<Box> expected_;
  std::vector<Box> shown_;
  std::deque<Question> questions_;
  std::vector<std::string> asked_;
  bool anyBox_ = false;
};

class MemoryStore final : public platform::SettingsStore {
 public:
  using Key = std::tuple<std::string, std::string, std::string>;
  std::string GetSetting(const std::string& app, const std::string& section,
                         const std::string& key, const std::string& defaultValue) const override {
    const auto it = values_.find({app, section, key});
    return it == values_.end() ? defaultValue : it->second;
  }
  bool SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override {
    ++saves_;
    values_[{app, section, key}] = value;
    return true;
  }
  // The value under "Config", or "<missing>".
  std::string Config(const std::string& key) const {
    return GetSetting("tw17", "Config", key, "<missing>");
  }
  void SetConfig(const std::string& key, const std::string& value) {
    values_[{"tw17", "Config", key}] = value;
  }
  int Saves() const { return saves_; }

 private:
  std::map<Key, std::string> values_;
  int saves_ = 0;
};

// Answers every save dialog with `answer` and every open dialog with `openAnswer` (nullopt: the
// user cancels) and counts the questions.
class ScriptedFileChooser final : public platform::FileChooser {
 public:
  std::optional<std::string> ChooseSaveFile(const platform::SaveFileQuestion&) override {
    ++asked;
    return answer;
  }
  std::optional<std::string> ChooseOpenFile(const platform::SaveFileQuestion&) override {
    ++openAsked;
    return openAnswer;
  }
  std::optional<std::string> answer;
  std::optional<std::string> openAnswer;
  int asked = 0;
  int openAsked = 0;
};

struct OpenCall {
  std::string target;
  std::string workingDir;
  int showMode = 0;
  friend bool operator==(const OpenCall&, const OpenCall&) = default;
};

class RecordingShell final : public platform::Shell {
 public:
  void Open(const std::string& target, const std::string& workingDir, int showMode) override {
    calls.push_back({target, workingDir, showMode});
  }
  std::vector<OpenCall> calls;
};

}  // namespace apptest
