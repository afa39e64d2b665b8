// The Qt implementations of the seams that can be observed without a real clock: the settings
// store on real files (also corrupted and unwritable ones) and the timer's states.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <filesystem>

#include "AppFakes.h"
#include "WindowFixture.h"
#include "app/QtSeams.h"

namespace apptest {
namespace {

class SettingsFileTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
  }
  QString StoreFile() const {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tw17-test"))
        .fileName();
  }
  QTemporaryDir dir;
  app::QtSettingsStore fileStore;
};

TEST_F(SettingsFileTest, RoundTripAndDefaults) {
  EXPECT_EQ(fileStore.GetSetting("tw17-test", "Config", "ComPort", "dflt"), "dflt");
  EXPECT_TRUE(fileStore.SaveSetting("tw17-test", "Config", "ComPort", "3"));
  EXPECT_EQ(fileStore.GetSetting("tw17-test", "Config", "ComPort", "dflt"), "3");
  EXPECT_EQ(fileStore.GetSetting("tw17-test", "Other", "ComPort", "dflt"), "dflt");
  EXPECT_TRUE(StoreFile().startsWith(dir.path()));
}

TEST_F(SettingsFileTest, CorruptedFileGivesDefaultsAndTheWindowStillStarts) {
  QDir().mkpath(QFileInfo(StoreFile()).path());
  QFile file(StoreFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\x00\xff[Config\nComPort=@Variant(\\0\\0\\0\x7f)\nBaudrate=\"unterminated\n\x01\x02");
  file.close();
  // Whatever the store makes of it, the window chooses as for unusable values, and opening
  // still works and stores the new choices.
  library.AddPort(1);
  window = std::make_unique<app::frmMain>(app::frmMainSeams{
      .library = library,
      .clock = time,
      .makeTimer = [this] { return std::make_unique<testsupport::VirtualTimer>(time); },
      .dialogs = dialogs,
      .settings = fileStore,
      .pump = pump,
      .appName = "tw17-test",
  });
  window->ShowWindow();
  EXPECT_EQ(window->ListIndex("ComboPort"), -1);
  EXPECT_EQ(window->ListIndex("Combt"), 0);
  Open(0, "9600");
  EXPECT_TRUE(library.IsOpen(1));
}

TEST_F(SettingsFileTest, UnwritableStoreReportsFalse) {
  const QString file = StoreFile();
  QDir().mkpath(QFileInfo(file).path());
  // A directory where the file should be: nothing can be written there, even as root.
  ASSERT_TRUE(QDir().mkpath(file));
  EXPECT_FALSE(fileStore.SaveSetting("tw17-test", "Config", "ComPort", "1"));

  // The port opens all the same.
  library.AddPort(1);
  window = std::make_unique<app::frmMain>(app::frmMainSeams{
      .library = library,
      .clock = time,
      .makeTimer = [this] { return std::make_unique<testsupport::VirtualTimer>(time); },
      .dialogs = dialogs,
      .settings = fileStore,
      .pump = pump,
      .appName = "tw17-test",
  });
  window->ShowWindow();
  Open(0, "9600");
  EXPECT_TRUE(library.IsOpen(1));
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
}

TEST(QtTimerTest, RunsOnlyWhileEnabledWithAPositiveInterval) {
  app::QtTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 0);
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_FALSE(timer.Running());  // 0 ms never ticks
  timer.SetInterval(50);
  EXPECT_TRUE(timer.Running());
  timer.SetInterval(-5);
  EXPECT_FALSE(timer.Running());
  EXPECT_TRUE(timer.Enabled());
  timer.SetInterval(300);
  EXPECT_TRUE(timer.Running());
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
}

TEST(QtTickClockTest, IsMonotonicModulo2To32) {
  app::QtTickClock clock;
  const std::uint32_t a = clock.Ticks();
  const std::uint32_t b = clock.Ticks();
  EXPECT_LT(static_cast<std::uint32_t>(b - a), 1000u);
}

}  // namespace
}  // namespace apptest
