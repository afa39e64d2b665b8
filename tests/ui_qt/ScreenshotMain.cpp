// Saves pictures of the main window and of the splash as PNG files into the folder given as the
// first argument: main-window.png, main-window-menu.png (the window's menu open over it, time
// stamps on; taken from the screen, so only on a real or virtual display), statistics.png (COM1
// opened on a simulated module, a few reads, 通讯统计 open beside the window;
// from the screen too) and splash.png. The main window is loaded with two simulated
// free ports (COM1, COM3) and a few monitor lines, so that it looks as in use.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "ui_qt/Artwork.h"
#include "ui_qt/QtMainWindow.h"
#include "ui_qt/QtSeams.h"
#include "ui_qt/QtSplashWindow.h"
#include "window/Module1.h"
#include "sim/Tw17Model.h"
#include "support/SimModulePeer.h"
#include "support/SimSerial.h"
#include "support/VirtualTime.h"

namespace {

class NoDialogs final : public platform::Dialogs {
 public:
  void MsgBox(const std::string& text, const std::string&, platform::MsgIcon,
              platform::MsgButtons) override {
    std::fprintf(stderr, "unexpected message box: %s\n", text.c_str());
  }
};

class MemoryStore final : public platform::SettingsStore {
 public:
  std::string GetSetting(const std::string&, const std::string&, const std::string&,
                         const std::string& defaultValue) const override {
    return defaultValue;
  }
  bool SaveSetting(const std::string&, const std::string&, const std::string&,
                   const std::string&) override {
    return true;
  }
};

class NoShell final : public platform::Shell {
 public:
  void Open(const std::string&, const std::string&, int) override {}
};

// The window with one of its small windows beside it (top-aligned, a gap between, the small one
// outlined: without a window manager neither has a frame), as PNG.
bool SaveBeside(QWidget& window, QWidget& small, const QDir& dir, const char* name) {
  QApplication::processEvents();
  const QPixmap left = window.grab();
  const QPixmap right = small.grab();
  constexpr int kGap = 12;
  QPixmap canvas(left.width() + kGap + right.width() + 2, std::max(left.height(), right.height() + 2));
  canvas.fill(QColor(0xC0, 0xC0, 0xC0));
  QPainter painter(&canvas);
  painter.drawPixmap(0, 0, left);
  painter.drawPixmap(left.width() + kGap + 1, 1, right);
  painter.setPen(QColor(0x60, 0x60, 0x60));
  painter.drawRect(left.width() + kGap, 0, right.width() + 1, right.height() + 1);
  painter.end();
  const QString path = dir.filePath(QString::fromLatin1(name));
  if (!canvas.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool Save(QWidget& window, const QDir& dir, const char* name) {
  QApplication::processEvents();
  const QPixmap picture = window.grab();
  const QString path = dir.filePath(QString::fromLatin1(name));
  if (!picture.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tw17"));
  const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  if (!QDir().mkpath(dir.path())) return 1;

  testsupport::VirtualTime time;
  // Time stamps and the last reply's time on the same clock as the line.
  testsupport::VirtualLocalClock localClock(time);
  testsupport::SimSerialLibrary library(time);
  library.AddPort(1, "/dev/ttyUSB0");
  library.AddPort(3, "/dev/ttyS2");
  NoDialogs dialogs;
  MemoryStore settings;
  testsupport::VirtualPump pump(time);
  NoShell shell;

  ui_qt::ApplyClassicStyle();
  ui_qt::QtMainWindow mainWindow(window::frmMainSeams{
      .library = library,
      .clock = time,
      .makeTimer = [&time] { return std::make_unique<testsupport::VirtualTimer>(time); },
      .dialogs = dialogs,
      .settings = settings,
      .pump = pump,
      .appName = "tw17",
      .localClock = &localClock,
  });
  mainWindow.ShowWindow();
  mainWindow.AppendMonitor("发送: ");
  mainWindow.AppendMonitor("01 03 00 00 00 01 84 0A");
  mainWindow.AppendMonitor("接收: ");
  mainWindow.AppendMonitor("01 03 02 00 FD 79 C5");
  mainWindow.SetText("TC", "25.3");
  bool ok = Save(mainWindow, dir, "main-window.png");

  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    mainWindow.Model().Command(window::MenuCommand::Timestamps);
    mainWindow.AppendMonitor("发送: ");
    mainWindow.AppendMonitor("01 03 00 00 00 01 84 0A");
    QMenu* menu = mainWindow.CreateMainMenu();
    menu->popup(mainWindow.mapToGlobal(QPoint(420, 300)));
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      QThread::msleep(20);
    }
    const QRect frame = mainWindow.frameGeometry();
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
        0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString path = dir.filePath(QStringLiteral("main-window-menu.png"));
    if (screen.save(path, "PNG")) {
      std::printf("%s\n", qPrintable(path));
    } else {
      ok = false;
    }
    menu->close();
    delete menu;

    // The line in use: a few reads, then the statistics beside the window.
    sim::Tw17Model module(sim::ModuleConfig{}, time.Ticks());
    testsupport::SimModulePeer peer(time, library, 1, module);
    mainWindow.SetListIndex("ComboPort", 0);
    mainWindow.SelectListText("Combt", "9600");
    mainWindow.SetText("Slaveaddr", "1");
    mainWindow.Model().Click("cmdOpenPort");
    for (const char* button : {"Command8", "Command11", "Command20", "Command7", "Command35"}) {
      mainWindow.Model().Click(button);
      time.AdvanceBy(700);
    }
    time.AdvanceBy(1500);
    mainWindow.Model().Command(window::MenuCommand::Statistics);
    QWidget* stats = mainWindow.findChild<QWidget*>(QStringLiteral("StatsWindow"));
    ok = stats != nullptr && SaveBeside(mainWindow, *stats, dir, "statistics.png") && ok;
    if (stats != nullptr) stats->close();
    mainWindow.Model().Click("cmdClosePort");
  }

  window::Module1 module{shell};
  ui_qt::QtSplashWindow splash(module, std::make_unique<testsupport::VirtualTimer>(time), [] {});
  module.Main(splash.Model());
  ok = Save(splash, dir, "splash.png") && ok;
  mainWindow.close();
  return ok ? 0 : 1;
}
