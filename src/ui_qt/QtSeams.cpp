#include "ui_qt/QtSeams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <chrono>
#include <exception>

namespace ui_qt {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }


}  // namespace

QtTimer::QtTimer() {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Guarded("timer tick", [this] { Tick.Raise(); }); });
}

// Setting the interval of an enabled timer restarts its countdown, also with the same value
// (the detector re-arms its step timer that way).
void QtTimer::SetInterval(int ms) {
  interval_ = ms;
  Apply();
}

void QtTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Apply();
}

// QTimer restarts on setInterval while active and would fire continuously at 0 ms: so the
// QTimer runs only while enabled with a positive interval.
void QtTimer::Apply() {
  if (enabled_ && interval_ > 0) {
    timer_.start(interval_);
  } else {
    timer_.stop();
  }
}

void QtEventPump::ProcessPending() { QCoreApplication::processEvents(); }

std::string QtSettingsStore::FileName(const std::string& app) const {
#ifdef _WIN32
  if (directory_.empty()) return {};
#endif
  const QString dir = directory_.empty()
                          ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                          : Q(directory_);
  if (dir.isEmpty()) return {};
  return (dir + QLatin1Char('/') + Q(app) + QStringLiteral(".conf")).toStdString();
}

platform::LocalTime QtLocalClock::Now() const {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

std::string QtSettingsStore::Location(const std::string& app) const {
  const std::string file = FileName(app);
  return file.empty() ? "HKEY_CURRENT_USER\\Software\\" + app : file;
}

std::unique_ptr<QSettings> QtSettingsStore::Open(const std::string& app) const {
#ifdef _WIN32
  // The key itself: the organisation/application form would put the values under
  // Software\<app>\OrganizationDefaults and fall back to HKEY_LOCAL_MACHINE when reading.
  if (directory_.empty()) {
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + Q(app),
                                       QSettings::NativeFormat);
  }
#endif
  const std::string file = FileName(app);
  if (file.empty()) return nullptr;
  // QSettings reads the file as soon as it is made: a FIFO there would block for good, a device
  // might never end. A dangling link counts as absent, and writing creates its target.
  const QFileInfo info(Q(file));
  if (info.exists() && !info.isFile()) return nullptr;
  return std::make_unique<QSettings>(Q(file), QSettings::IniFormat);
}

std::string QtSettingsStore::GetSetting(const std::string& app, const std::string& section,
                                        const std::string& key,
                                        const std::string& defaultValue) const {
  const std::unique_ptr<QSettings> store = Open(app);
  if (!store) return defaultValue;
  const QVariant value = store->value(Q(section) + '/' + Q(key));
  // A key written as a list or group by hand is not a text value: treat it as missing.
  if (!value.isValid() || !value.canConvert<QString>()) return defaultValue;
  return value.toString().toStdString();
}

bool QtSettingsStore::SaveSetting(const std::string& app, const std::string& section,
                                  const std::string& key, const std::string& value) {
  const std::unique_ptr<QSettings> store = Open(app);
  if (!store || !store->isWritable()) return false;
  store->setValue(Q(section) + '/' + Q(key), Q(value));
  store->sync();
  return store->status() == QSettings::NoError;
}

void QtDialogs::MsgBox(const std::string& text, const std::string& title, platform::MsgIcon icon,
                       platform::MsgButtons buttons) {
  QMessageBox::Icon qIcon = QMessageBox::NoIcon;
  switch (icon) {
    case platform::MsgIcon::None: qIcon = QMessageBox::NoIcon; break;
    case platform::MsgIcon::Information: qIcon = QMessageBox::Information; break;
    case platform::MsgIcon::Warning: qIcon = QMessageBox::Warning; break;
    case platform::MsgIcon::Critical: qIcon = QMessageBox::Critical; break;
    case platform::MsgIcon::Question: qIcon = QMessageBox::Question; break;
  }
  (void)buttons;  // only OK exists
  const QString caption = title.empty() ? QCoreApplication::applicationName() : Q(title);
  QMessageBox box(qIcon, caption, Q(text), QMessageBox::Ok);
  box.exec();
}

bool QtDialogs::AskYesNo(const std::string& text, const std::string& title) {
  const QString caption = title.empty() ? QCoreApplication::applicationName() : Q(title);
  QMessageBox box(QMessageBox::Question, caption, Q(text));
  QPushButton* yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

namespace {

QString FromView(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString FilterOf(const platform::SaveFileQuestion& question) {
  return FromView(question.typeName) + QStringLiteral(" (") + FromView(question.typePattern) +
         QStringLiteral(");;") + QStringLiteral("所有文件 (*)");
}

}  // namespace

QString QtFileChooser::Folder() {
  if (lastFolder_.isEmpty()) {
    lastFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (lastFolder_.isEmpty() || !QDir(lastFolder_).exists()) lastFolder_ = QDir::homePath();
  }
  return lastFolder_;
}

std::optional<std::string> QtFileChooser::ChooseSaveFile(
    const platform::SaveFileQuestion& question) {
  const QString path = QFileDialog::getSaveFileName(
      parent_, FromView(question.title), QDir(Folder()).filePath(FromView(question.suggestedName)),
      FilterOf(question));
  if (path.isEmpty()) return std::nullopt;
  lastFolder_ = QFileInfo(path).absolutePath();
  return path.toStdString();
}

std::optional<std::string> QtFileChooser::ChooseOpenFile(
    const platform::SaveFileQuestion& question) {
  const QString path =
      QFileDialog::getOpenFileName(parent_, FromView(question.title), Folder(), FilterOf(question));
  if (path.isEmpty()) return std::nullopt;
  lastFolder_ = QFileInfo(path).absolutePath();
  return path.toStdString();
}

void QtShell::Open(const std::string& target, const std::string& workingDir, int showMode) {
  (void)showMode;
  const QString text = Q(target);
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.scheme().size() == 1 /* C:\ */) {
    const QDir base(workingDir.empty() ? QDir::currentPath() : Q(workingDir));
    url = QUrl::fromLocalFile(base.absoluteFilePath(text));
  }
  QDesktopServices::openUrl(url);  // the result is not reported
}

void ReportEscapedException(const char* where) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    qCritical("exception escaped %s: %s", where, e.what());
  } catch (...) {
    qCritical("exception escaped %s", where);
  }
}

}  // namespace ui_qt
