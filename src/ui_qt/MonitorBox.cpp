#include "ui_qt/MonitorBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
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

void MonitorBox::Append(std::string_view text) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(FromCrLf(text) + QLatin1Char('\n'));
  setTextCursor(cursor);  // caret at the end
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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
