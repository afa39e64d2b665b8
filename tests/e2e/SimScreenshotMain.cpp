// Saves a picture of the main window in use, as main-window.png in the folder given as the first
// argument: the real window on the real Qt seams and POSIX serial library, with COM1 opened at
// 9600 on the pty of a tw17-sim that this program starts, after a few reads; and the same with
// the monitor box's context menu open over it, as monitor-menu.png (the guide's picture); then
// 保存配置… into a file in a temporary folder and 载入配置… of that file back, as
// profile-load.png (the monitor showing both); then the 温度曲线 window after 40 s of reads
// every 0.5 s, as curve-window.png. Arguments after the folder go to tw17-sim
// (--auto-send 1, --echo). Message boxes are printed instead of shown, file dialogs answer the
// temporary file, and the settings are kept in a temporary folder.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "SimProcess.h"
#include "platform/SteadyTickClock.h"
#include "ui_qt/Artwork.h"
#include "ui_qt/MonitorBox.h"
#include "ui_qt/QtTranslations.h"
#include "ui_qt/QtSeams.h"
#include "ui_qt/QtCurveWindow.h"
#include "ui_qt/QtMainWindow.h"
#include "serial/SystemSerialLibrary.h"
#include "serial/posix/PortMap.h"

namespace {

class PrintedDialogs final : public platform::Dialogs {
 public:
  void MsgBox(const std::string& text, const std::string&, platform::MsgIcon,
              platform::MsgButtons) override {
    std::fprintf(stderr, "message box: %s\n", text.c_str());
  }
};

// Both dialogs answer one file.
class FixedFileChooser final : public platform::FileChooser {
 public:
  explicit FixedFileChooser(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> ChooseSaveFile(const platform::SaveFileQuestion&) override {
    return path_;
  }
  std::optional<std::string> ChooseOpenFile(const platform::SaveFileQuestion&) override {
    return path_;
  }

 private:
  std::string path_;
};

int Received(ui_qt::QtMainWindow& window) {
  const std::string text = window.Text("txtMonitor");
  int count = 0;
  for (auto at = text.find("接收: "); at != std::string::npos; at = text.find("接收: ", at + 1)) {
    ++count;
  }
  return count;
}

void Click(ui_qt::QtMainWindow& window, const char* name) {
  if (auto* button = qobject_cast<QPushButton*>(window.Control(name))) button->click();
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir config(QDir::tempPath() + QStringLiteral("/tw17-shot-config-XXXXXX"));
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication application(argc, argv);
  ui_qt::ApplyClassicStyle();  // as the program looks
  ui_qt::InstallQtTranslations(application);
  QCoreApplication::setApplicationName(QStringLiteral("tw17"));
  const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  if (!QDir().mkpath(dir.path())) return 1;

  std::vector<std::string> simArgs(argv + std::min(argc, 2), argv + argc);
  e2e::SimProcess sim(TW17_SIM_PROGRAM, simArgs);
  if (!sim.Started()) {
    std::fprintf(stderr, "%s\n", sim.Error().c_str());
    return 1;
  }
  const std::string map = "1=" + sim.SlavePath();
  setenv(serial::PortMap::kEnvironmentVariable, map.c_str(), 1);
  const auto library = serial::MakeSystemSerialLibrary();
  platform::SteadyTickClock clock;
  ui_qt::QtEventPump pump;
  ui_qt::QtSettingsStore settings;
  PrintedDialogs dialogs;
  FixedFileChooser profileFile(config.filePath(QStringLiteral("tw17-profile.txt")).toStdString());
  ui_qt::QtMainWindow window(window::frmMainSeams{
      .library = *library,
      .clock = clock,
      .makeTimer = [] { return std::make_unique<ui_qt::QtTimer>(); },
      .dialogs = dialogs,
      .settings = settings,
      .pump = pump,
      .appName = "tw17",
      .fileChooser = &profileFile,
  });
  window.ShowWindow();

  // As a newcomer would: COM1, 9600, station 1, open, a few reads.
  window.SetListIndex("ComboPort", 0);
  window.SelectListText("Combt", "9600");
  window.SetText("Slaveaddr", "1");
  Click(window, "cmdOpenPort");
  if (!window.oComm()->PortOpen()) {
    std::fprintf(stderr, "COM1 (%s) did not open\n", sim.SlavePath().c_str());
    return 1;
  }
  for (const char* button : {"Command8", "Command11", "Command41", "Command20", "Command7",
                             "Command35", "Command36", "Command26"}) {
    const int before = Received(window);
    Click(window, button);
    if (!QTest::qWaitFor([&] { return Received(window) > before; }, 3000)) {
      std::fprintf(stderr, "no reply to %s\n", button);
      return 1;
    }
  }

  QApplication::processEvents();
  const QPixmap picture = window.grab();
  const QString path = dir.filePath(QStringLiteral("main-window.png"));
  if (!picture.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  std::printf("%s\n", qPrintable(path));

  // The monitor box's context menu, drawn over the window where a right click would open it.
  if (auto* box = dynamic_cast<ui_qt::MonitorBox*>(window.Control("txtMonitor"))) {
    const QPoint click(box->width() / 2, 12);
    const std::unique_ptr<QMenu> menu(box->CreateContextMenu(click));
    menu->popup(box->mapToGlobal(click));
    QTest::qWait(200);
    const QPixmap windowPicture = window.grab();
    const QPixmap menuPicture = menu->grab();
    const QPoint at = box->mapTo(&window, click);
    // The menu may reach below the window, as it does on the screen.
    QPixmap withMenu(windowPicture.size().expandedTo(
        QSize(at.x() + menuPicture.width(), at.y() + menuPicture.height())));
    withMenu.fill(Qt::white);
    {
      QPainter painter(&withMenu);
      painter.drawPixmap(0, 0, windowPicture);
      painter.drawPixmap(at, menuPicture);
    }
    menu->close();
    const QString menuPath = dir.filePath(QStringLiteral("monitor-menu.png"));
    if (!withMenu.save(menuPath, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(menuPath));
      return 1;
    }
    std::printf("%s\n", qPrintable(menuPath));
  }

  // 保存配置… and then 载入配置… of the file it wrote, each to its end.
  window::frmMain& model = window.Model();
  const auto busy = [&] {
    return model.ReadAll()->Running() || model.ProfileSave()->Running() ||
           model.ProfileLoad()->Running();
  };
  for (const window::MenuCommand command :
       {window::MenuCommand::SaveProfile, window::MenuCommand::LoadProfile}) {
    model.Command(command);
    if (!QTest::qWaitFor([&] { return !busy(); }, 120000)) {
      std::fprintf(stderr, "the profile's save or load did not end\n");
      return 1;
    }
  }
  QApplication::processEvents();
  const QString profilePath = dir.filePath(QStringLiteral("profile-load.png"));
  if (!window.grab().save(profilePath, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(profilePath));
    return 1;
  }
  std::printf("%s\n", qPrintable(profilePath));

  // 温度曲线, reading every 0.5 s with 模块温度 beside, the last minute shown, after 40 s.
  window.Model().Command(window::MenuCommand::TemperatureCurve);
  ui_qt::QtCurveWindow* curve = window.CurveWindow();
  window::curve::TemperatureCurve* curveModel = window.Model().Curve();
  if (curve == nullptr || curveModel == nullptr) {
    std::fprintf(stderr, "no curve window\n");
    return 1;
  }
  curveModel->Choose(window::curve::CurveCommand::Interval, 0);
  curveModel->Choose(window::curve::CurveCommand::Span, 0);
  curveModel->Command(window::curve::CurveCommand::ModuleTemperature);
  QTest::qWait(40000);
  const QString curvePath = dir.filePath(QStringLiteral("curve-window.png"));
  if (!curve->grab().save(curvePath, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(curvePath));
    return 1;
  }
  std::printf("%s\n", qPrintable(curvePath));
  window.close();
  return 0;
}
