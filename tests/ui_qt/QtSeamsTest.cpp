// The Qt implementations of the seams that can be observed without a real clock: the settings
// store on real files (hand-written, damaged, unreadable, unwritable, not a file at all) behind
// the window, and the timer's states.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "support/AppFakes.h"
#include "WindowFixture.h"
#include "ui_qt/QtSeams.h"

namespace apptest {
namespace {

// The real store on files in a temporary folder, behind the window (appName "tw17").
class SettingsFileTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settingsOverride = &fileStore;
    library.AddPort(1);
    library.AddPort(3);
  }
  void TearDown() override { window.reset(); }
  QString StoreFile() const { return QString::fromStdString(fileStore.FileName("tw17")); }
  void WriteStore(const std::string& content) {
    QFile file(StoreFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.data(), static_cast<qint64>(content.size()));
  }
  std::string Stored(const std::string& key) {
    return fileStore.GetSetting("tw17", "Config", key, "<missing>");
  }
  // Runs fn on another thread and waits at most 5 s: a store that blocks fails the test instead
  // of hanging it (the blocked thread is left behind).
  template <class Fn>
  static bool FinishesInTime(Fn fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([fn, done] {
      fn();
      done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }

  QTemporaryDir dir;
  ui_qt::QtSettingsStore fileStore{dir.path().toStdString()};
};

TEST_F(SettingsFileTest, RoundTripAndDefaults) {
  EXPECT_EQ(Stored("ComPort"), "<missing>");
  EXPECT_TRUE(fileStore.SaveSetting("tw17", "Config", "ComPort", "3"));
  EXPECT_EQ(Stored("ComPort"), "3");
  EXPECT_EQ(fileStore.GetSetting("tw17", "Other", "ComPort", "dflt"), "dflt");
  EXPECT_EQ(fileStore.GetSetting("tw17-other", "Config", "ComPort", "dflt"), "dflt");
  EXPECT_TRUE(StoreFile().startsWith(dir.path()));
}

#if !defined(_WIN32)
// Without a folder the store is where QSettings keeps a user's native settings, so the values
// an earlier build wrote are found.
TEST(QtSettingsStoreTest, DefaultFileIsTheNativeUserStore) {
  ui_qt::QtSettingsStore store;
  EXPECT_EQ(QString::fromStdString(store.FileName("tw17")),
            QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tw17"))
                .fileName());
}
#else
// Without a folder the values are those of the user's own key Software\<app>, Config/ComPort the
// value ComPort of its subkey Config, and nothing is read from elsewhere.
TEST(QtSettingsStoreTest, DefaultStoreIsTheUsersRegistryKey) {
  const QString appName =
      QStringLiteral("tw17-test-%1").arg(QCoreApplication::applicationPid());
  ui_qt::QtSettingsStore store;
  EXPECT_EQ(store.FileName(appName.toStdString()), "");
  ASSERT_TRUE(store.SaveSetting(appName.toStdString(), "Config", "ComPort", "3"));
  {
    QSettings key(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + appName + "\\Config",
                  QSettings::NativeFormat);
    EXPECT_EQ(key.value(QStringLiteral("ComPort")).toString(), QStringLiteral("3"));
    EXPECT_EQ(key.childGroups(), QStringList{});
    key.setValue(QStringLiteral("Baudrate"), QStringLiteral("7"));
  }
  EXPECT_EQ(store.GetSetting(appName.toStdString(), "Config", "Baudrate", "dflt"), "7");
  QSettings software(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat);
  software.remove(appName);
  software.sync();
  EXPECT_EQ(store.GetSetting(appName.toStdString(), "Config", "ComPort", "dflt"), "dflt");
}
#endif

TEST_F(SettingsFileTest, OpenStoresBothChoicesInTheFile) {
  Start();
  Open(1, "9600");
  EXPECT_EQ(Stored("ComPort"), "1");
  EXPECT_EQ(Stored("Baudrate"), "5");
  window.reset();
  Start();
  EXPECT_EQ(window->Text("ComboPort"), "COM3");
  EXPECT_EQ(window->Text("Combt"), "9600");
}

struct FileCase {
  const char* name;
  std::string content;
  int portIndex;  // what the window then chooses
  int baudIndex;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class StoreFileContentTest : public SettingsFileTest,
                             public ::testing::WithParamInterface<FileCase> {};

// Files written by hand or damaged: the window starts, chooses as for unusable values, shows no
// box, and the next open overwrites the values with good ones.
TEST_P(StoreFileContentTest, WindowChoosesAsDecidedAndTheNextOpenRepairs) {
  WriteStore(GetParam().content);
  Start();
  EXPECT_EQ(window->ListIndex("ComboPort"), GetParam().portIndex);
  EXPECT_EQ(window->ListIndex("Combt"), GetParam().baudIndex);
  EXPECT_EQ(EnabledPanelControls(), kClosedState);
  EXPECT_TRUE(dialogs.Shown().empty());

  Open(0, "19200");
  EXPECT_TRUE(library.IsOpen(1));
  EXPECT_EQ(Stored("ComPort"), "0");
  EXPECT_EQ(Stored("Baudrate"), "6");
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoreFileContentTest,
    ::testing::Values(
        FileCase{"good", "[Config]\nComPort=1\nBaudrate=7\n", 1, 7},
        FileCase{"empty_file", "", -1, 0},
        FileCase{"other_section", "[Other]\nComPort=1\nBaudrate=7\n", -1, 0},
        FileCase{"keys_in_other_case", "[Config]\ncomport=1\nbaudrate=7\n", -1, 0},
        FileCase{"quoted", "[Config]\nComPort=\"1\"\nBaudrate=\"7\"\n", 1, 7},
        FileCase{"repeated_key_last_wins", "[Config]\nComPort=0\nComPort=1\n", 1, 0},
        FileCase{"list_value", "[Config]\nComPort=1, 2\nBaudrate=5, 6\n", -1, 0},
        FileCase{"typed_values", "[Config]\nComPort=@Size(1 2)\nBaudrate=@Invalid()\n", -1, 0},
        FileCase{"not_numbers", "[Config]\nComPort=COM3\nBaudrate=9600baud\n", -1, 0},
        FileCase{"negative", "[Config]\nComPort=-1\nBaudrate=-5\n", -1, 0},
        FileCase{"huge", "[Config]\nComPort=4294967297\nBaudrate=99999999999999999999\n", -1, 0},
        FileCase{"beyond_the_lists", "[Config]\nComPort=2\nBaudrate=12\n", -1, 0},
        FileCase{"binary_garbage",
                 std::string("\x00\xff[Config\nComPort=@Variant(\\0\\0\\0\x7f)\nBaudrate=\"un\n"
                             "\x01\x02",
                             52),
                 -1, 0},
        FileCase{"long_line", "[Config]\nComPort=" + std::string(1 << 20, '7') + "\n", -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// Something other than a regular file where the store should be: a folder, or a FIFO that
// would block any read. Neither blocks nor crashes; reads give the defaults, saves report
// false, and the port opens all the same.
TEST_F(SettingsFileTest, PathThatIsNotAFileIsNeverOpened) {
  for (const char* kind : {"folder", "fifo"}) {
    SCOPED_TRACE(kind);
    const QString path = StoreFile();
    QFile::remove(path);
    QDir(path).removeRecursively();
    if (std::string(kind) == "folder") {
      ASSERT_TRUE(QDir().mkpath(path));
    } else {
      ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    }
    // Shared with the thread, which may outlive the test if the store blocks.
    struct Outcome {
      std::string read;
      bool saved = true;
    };
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(FinishesInTime([folder = dir.path().toStdString(), outcome] {
      ui_qt::QtSettingsStore store(folder);
      outcome->read = store.GetSetting("tw17", "Config", "ComPort", "dflt");
      outcome->saved = store.SaveSetting("tw17", "Config", "ComPort", "1");
    })) << "the store blocked";
    EXPECT_EQ(outcome->read, "dflt");
    EXPECT_FALSE(outcome->saved);

    Start();
    EXPECT_EQ(window->ListIndex("ComboPort"), -1);
    EXPECT_EQ(window->ListIndex("Combt"), 0);
    Open(1, "9600");
    EXPECT_TRUE(library.IsOpen(3));
    EXPECT_EQ(EnabledPanelControls(), kOpenState);
    window.reset();
  }
}

// Permissions bind only an ordinary user (root reads and writes anyway).
TEST_F(SettingsFileTest, UnreadableFileAndReadOnlyFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "runs as root, whom file permissions do not stop; run as another user to check it";
  WriteStore("[Config]\nComPort=1\nBaudrate=7\n");
  ASSERT_TRUE(QFile::setPermissions(StoreFile(), QFileDevice::Permissions{}));
  Start();
  EXPECT_EQ(window->ListIndex("ComboPort"), -1);
  EXPECT_EQ(window->ListIndex("Combt"), 0);
  Open(1, "9600");
  EXPECT_TRUE(library.IsOpen(3));
  window.reset();

  // Read-only, in a folder where nothing can be created: the values are read, saving fails,
  // the port opens.
  ASSERT_TRUE(QFile::setPermissions(StoreFile(), QFileDevice::ReadOwner));
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  EXPECT_FALSE(fileStore.SaveSetting("tw17", "Config", "ComPort", "0"));
  Start();
  EXPECT_EQ(window->Text("ComboPort"), "COM3");
  EXPECT_EQ(window->Text("Combt"), "38400");
  Open(0, "9600");
  EXPECT_TRUE(library.IsOpen(1));
  EXPECT_EQ(EnabledPanelControls(), kOpenState);
  EXPECT_EQ(Stored("ComPort"), "1");  // unchanged
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
}

#endif  // !_WIN32

// The yes/no question: 是 and 否 in Chinese, 否 its default and its Esc; only 是 answers yes.
TEST(QtDialogsTest, AskYesNoDefaultsToNoAndOnlyYesAnswersYes) {
  struct Case {
    const char* press;  // "Return", "Escape" or the button's text
    bool answer;
  };
  for (const Case c : {Case{"Return", false}, Case{"Escape", false}, Case{"否(&N)", false},
                       Case{"是(&Y)", true}}) {
    SCOPED_TRACE(c.press);
    ui_qt::QtDialogs dialogs;
    QString defaultText;
    QString escapeText;
    QString shownText;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shownText = box->text();
      defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
      escapeText = box->escapeButton() ? box->escapeButton()->text() : QString();
      const QString press = QString::fromUtf8(c.press);
      if (press == "Return") {
        QTest::keyClick(box, Qt::Key_Return);
      } else if (press == "Escape") {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        for (QAbstractButton* button : box->buttons()) {
          if (button->text() == press) button->click();
        }
      }
    });
    EXPECT_EQ(dialogs.AskYesNo("仍然写入模块吗?", "超出范围"), c.answer);
    EXPECT_EQ(shownText.toStdString(), "仍然写入模块吗?");
    EXPECT_EQ(defaultText.toStdString(), "否(&N)");
    EXPECT_EQ(escapeText.toStdString(), "否(&N)");
  }
}

TEST(QtTimerTest, RunsOnlyWhileEnabledWithAPositiveInterval) {
  ui_qt::QtTimer timer;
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

}  // namespace
}  // namespace apptest
