#include "app/MonitorBox.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace app {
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

}  // namespace app
