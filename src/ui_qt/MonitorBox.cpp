#include "ui_qt/MonitorBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>
#include <memory>

#include "window/MonitorFile.h"

namespace ui_qt {
namespace {

// The document keeps paragraphs; a CR LF pair (or a lone LF) is one paragraph break.
QString FromCrLf(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

}  // namespace

MonitorBox::MonitorBox(QWidget* parent) : QPlainTextEdit(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setTabChangesFocus(true);  // Tab moves on, as in every other control
  // An undo history of every appended line would grow without bound.
  document()->setUndoRedoEnabled(false);
}

void MonitorBox::Append(std::string_view text, bool follow) {
  QScrollBar* bar = verticalScrollBar();
  const int scrolled = bar->value();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(FromCrLf(text) + QLatin1Char('\n'));
  if (!follow) {
    bar->setValue(scrolled);
    return;
  }
  setTextCursor(cursor);  // caret at the end
  bar->setValue(bar->maximum());
}

std::string MonitorBox::DropFirstLines(int lines) {
  QScrollBar* bar = verticalScrollBar();
  const int scrolled = bar->value();
  const QTextCursor user = textCursor();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::Start);
  if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, lines)) {
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  }
  const int cut = cursor.position();
  QString text = cursor.selection().toPlainText();  // with the last dropped block's end
  // The document keeps removed text in its buffer for good; built again from what stays, a day
  // of drops costs nothing.
  setPlainText(toPlainText().mid(cut));
  QTextCursor caret(document());
  const int last = document()->characterCount() - 1;
  caret.setPosition(std::clamp(user.anchor() - cut, 0, last));
  caret.setPosition(std::clamp(user.position() - cut, 0, last), QTextCursor::KeepAnchor);
  setTextCursor(caret);
  bar->setValue(std::max(0, scrolled - lines));
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text.toStdString();
}

void MonitorBox::SetText(std::string_view text) {
  setPlainText(FromCrLf(text));
}

std::string MonitorBox::Text() const {
  QString s = toPlainText();
  s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return s.toStdString();
}

QMenu* MonitorBox::CreateContextMenu(const QPoint& pos) {
  QMenu* menu = createStandardContextMenu(pos);
  menu->addSeparator();
  const std::string_view entry = window::kSaveMonitorEntry;
  QAction* save = menu->addAction(
      QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
  save->setObjectName(QStringLiteral("saveToFile"));
  save->setEnabled(static_cast<bool>(saveHandler_));
  connect(save, &QAction::triggered, this, [this] {
    if (saveHandler_) saveHandler_();
  });
  return menu;
}

void MonitorBox::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(CreateContextMenu(event->pos()));
  menu->exec(event->globalPos());
}

}  // namespace ui_qt
