#include "ui_qt/QtToolWindows.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_qt/QtSeams.h"
#include "ui_qt/QtText.h"
#include "window/StatsRows.h"
#include "window/TypedFrame.h"

namespace ui_qt {

QtStatsWindow::QtStatsWindow(window::frmMain& model, QWidget* parent)
    : QWidget(parent, Qt::Tool), model_(model) {
  setObjectName("StatsWindow");
  setWindowTitle(Q(window::kStatsTitle));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  const std::vector<window::StatRow> rows = model_.StatisticsRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    labels_.push_back(new QLabel(Q(rows[i].label) + QLatin1Char(':'), this));
    values_.push_back(new QLabel(this));
    values_.back()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values_.back()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(labels_.back(), static_cast<int>(i), 0);
    grid->addWidget(values_.back(), static_cast<int>(i), 1);
  }
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  auto* reset = new QPushButton(Q(window::kStatsResetText), this);
  auto* close = new QPushButton(Q(window::kStatsCloseText), this);
  buttons->addStretch();
  buttons->addWidget(reset);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(reset, &QPushButton::clicked, this, [this] {
    Guarded("statistics reset", [this] { model_.ResetStatistics(); });
    Refresh();
  });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  timer_ = new QTimer(this);
  timer_->setInterval(window::kStatsRefreshMs);
  connect(timer_, &QTimer::timeout, this, &QtStatsWindow::Refresh);
  Refresh();
}

void QtStatsWindow::Refresh() {
  std::vector<window::StatRow> rows;
  Guarded("statistics", [&] { rows = model_.StatisticsRows(); });
  for (std::size_t i = 0; i < rows.size() && i < values_.size(); ++i) {
    values_[i]->setText(Q(rows[i].value));
  }
}

QString QtStatsWindow::Value(const QString& label) const {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    if (labels_[i]->text() == label + QLatin1Char(':')) return values_[i]->text();
  }
  return {};
}

void QtStatsWindow::showEvent(QShowEvent* event) {
  Refresh();
  timer_->start();
  QWidget::showEvent(event);
}

void QtStatsWindow::hideEvent(QHideEvent* event) {
  timer_->stop();
  QWidget::hideEvent(event);
}

QtTypedFrameWindow::QtTypedFrameWindow(window::frmMain& model, QWidget* parent)
    : QWidget(parent, Qt::Tool), model_(model) {
  setObjectName("TypedFrameWindow");
  setWindowTitle(Q(window::kTypedFrameTitle));
  auto* layout = new QGridLayout(this);
  hex_ = new QLineEdit(this);
  hex_->setObjectName("TypedFrameHex");
  hex_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  hex_->setPlaceholderText("01 03 00 00 00 01");
  hex_->setMinimumWidth(360);
  crc_ = new QCheckBox(Q(window::kAppendCrcText), this);
  crc_->setChecked(true);
  auto* send = new QPushButton(Q(window::kTypedFrameSendText), this);
  send->setDefault(true);
  layout->addWidget(new QLabel(Q(window::kTypedFrameHexLabel), this), 0, 0);
  layout->addWidget(hex_, 0, 1, 1, 2);
  layout->addWidget(crc_, 1, 1);
  layout->addWidget(send, 1, 2);
  connect(send, &QPushButton::clicked, this, &QtTypedFrameWindow::Send);
  connect(hex_, &QLineEdit::returnPressed, this, &QtTypedFrameWindow::Send);
}

void QtTypedFrameWindow::Send() {
  const std::string text = hex_->text().toStdString();
  const bool crc = crc_->isChecked();
  Guarded("send typed frame", [&] { model_.SendTypedFrame(text, crc); });
}

}  // namespace ui_qt
