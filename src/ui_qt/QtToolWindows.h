// The main window's small windows on Qt, drawn from the model and forwarding to it:
// 通讯统计 (the rows of frmMain::StatisticsRows, read again every window::kStatsRefreshMs while
// shown, and "重置") and 发送自定义帧 (a hex field, "附加CRC", "发送": frmMain::SendTypedFrame).
// Both are tool windows of the main window, which owns them.
#pragma once

#include <QWidget>
#include <vector>

#include "window/frmMain.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace ui_qt {

class QtStatsWindow final : public QWidget {
 public:
  QtStatsWindow(window::frmMain& model, QWidget* parent);
  // Reads the rows again (also done by its timer while shown).
  void Refresh();
  // The value shown in the row of that label ("" when none).
  QString Value(const QString& label) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  window::frmMain& model_;
  QTimer* timer_ = nullptr;
  std::vector<QLabel*> labels_;
  std::vector<QLabel*> values_;
};

class QtTypedFrameWindow final : public QWidget {
 public:
  QtTypedFrameWindow(window::frmMain& model, QWidget* parent);
  QLineEdit* HexField() const { return hex_; }
  QCheckBox* CrcBox() const { return crc_; }
  void Send();

 private:
  window::frmMain& model_;
  QLineEdit* hex_ = nullptr;
  QCheckBox* crc_ = nullptr;
};

}  // namespace ui_qt
