#include "ui_qt/QtToolWindows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_qt/QtSeams.h"
#include "ui_qt/QtText.h"
#include "window/StatsRows.h"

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

}  // namespace ui_qt
