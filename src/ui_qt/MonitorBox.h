// The monitor box: a multi-line text box that grows by whole lines at its end.
//
// Append(text) adds text and CR LF after the present text, puts the caret at the end and
// scrolls to the last line, in time independent of how much the box already holds (the
// document is extended at its end, never rebuilt). Text() gives the content with CR LF line
// ends, as the protocol sees it. SetText replaces everything (CLR sets " "). The user may type
// into the box. The box keeps no undo history at all, neither of the program's appends nor of
// the user's typing (one of every appended line would grow without bound).
// Tab and Shift+Tab move the focus on, as from any other control; Return starts a new line.
//
// Its context menu is the text box's standard one with "保存到文件…" at its end, which calls
// the save handler (the window's; without one the entry is disabled).
#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <string>
#include <string_view>

class QMenu;

namespace ui_qt {

class MonitorBox final : public QPlainTextEdit {
 public:
  explicit MonitorBox(QWidget* parent = nullptr);

  // follow false: the user's caret, selection and scrolling stay as they are.
  void Append(std::string_view text, bool follow = true);
  // Removes the first lines (paragraphs) and gives back their text, CR LF line ends.
  std::string DropFirstLines(int lines);
  void SetText(std::string_view text);
  std::string Text() const;  // CR LF line ends

  void SetSaveHandler(std::function<void()> handler) { saveHandler_ = std::move(handler); }
  // The context menu for a click at pos (the box's coordinates); the caller owns it.
  QMenu* CreateContextMenu(const QPoint& pos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::function<void()> saveHandler_;
};

}  // namespace ui_qt
