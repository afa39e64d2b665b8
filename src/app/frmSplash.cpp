#include "app/frmSplash.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/Artwork.h"
#include "app/Layout.h"
#include "app/Module1.h"
#include "app/QtSeams.h"
#include "app/WebAddress.h"

namespace app {
namespace {

QRect Twips(int left, int top, int width, int height) {
  return QRect(TwipsToDip(left), TwipsToDip(top), TwipsToDip(width), TwipsToDip(height));
}

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

frmSplash::frmSplash(Module1& module, std::unique_ptr<platform::Timer> timer1,
                     std::function<void()> showMain, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      module_(module),
      Timer1_(std::move(timer1)),
      showMain_(std::move(showMain)) {
  RegisterFontSubstitutes();
  setObjectName(QStringLiteral("frmSplash"));
  setWindowIcon(AppIcon());
  setFixedSize(TwipsToDip(12015), TwipsToDip(10680));  // 801 x 712
  setFont(SongFont(9));
  picture_ = SplashPicture(devicePixelRatioF());

  Frame1_ = new QGroupBox(QStringLiteral("版权信息"), this);
  Frame1_->setObjectName(QStringLiteral("Frame1"));
  Frame1_->setGeometry(Twips(0, 9630, 12030, 1005));
  Frame1_->setFont(SongFont(9));
  Frame1_->setMouseTracking(true);
  Frame1_->installEventFilter(this);

  Label1_ = new QLabel(Frame1_);
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label1_->setGeometry(Twips(135, 270, 7260, 285));
  Label1_->setFont(SongFont(9));
  Label1_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label1_->setMouseTracking(true);
  Label1_->installEventFilter(this);

  labURL_ = new QLabel(Q(kWebAddress), Frame1_);
  labURL_->setObjectName(QStringLiteral("labURL"));
  labURL_->setGeometry(Twips(5190, 540, 2160, 180));
  labURL_->setFont(SongFont(9));
  labURL_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labURL_->adjustSize();  // sizes itself to its text, keeping its place
  labURL_->setCursor(Qt::PointingHandCursor);
  labURL_->setMouseTracking(true);
  labURL_->installEventFilter(this);

  Timer1_->SetEnabled(false);
  Timer1_->SetInterval(kTickMs);
  tickSubscription_ = Timer1_->Tick.Subscribe([this] { Timer1_Timer(); });
}

frmSplash::~frmSplash() { tickSubscription_.Release(); }

void frmSplash::ShowSplash() {
  Form_Load();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  activateWindow();
  if (module_.SplashRunning) Timer1_->SetEnabled(true);
}

void frmSplash::Form_Load() {
  if (loaded_) return;
  loaded_ = true;
  Label1_->setText(QStringLiteral("TW17 温度变送模块调试软件 Quarnex") + QLatin1Char(' ') +
                   QStringLiteral("V1.0"));
}

void frmSplash::Form_Activate() { Timer1_->SetEnabled(module_.SplashRunning); }

void frmSplash::Timer1_Timer() {
  if (inTick_ || closed_) return;  // a tick due during the main window's load comes after it
  inTick_ = true;
  ++SplashTicks_;
  if (SplashTicks_ == kShowMainTick) {
    module_.SplashRunning = false;
    mainShown_ = true;
    if (showMain_) Guarded("show main window", showMain_);
  } else if (SplashTicks_ == kCloseTick) {
    Timer1_->SetEnabled(false);
    SplashTicks_ = 0;
    CloseSplash();
  }
  inTick_ = false;
}

void frmSplash::Form_Click() {
  Timer1_->SetEnabled(false);
  // A click means "skip the splash": the main window must still appear.
  if (!mainShown_) {
    mainShown_ = true;
    module_.SplashRunning = false;
    if (showMain_) Guarded("show main window", showMain_);
  }
  CloseSplash();
}

void frmSplash::labURL_Click() {
  module_.ModOpenFile(labURL_->text().toStdString(), "", kShowWithoutActivating);
}

void frmSplash::CloseSplash() {
  if (closed_) return;
  closed_ = true;
  Timer1_->SetEnabled(false);
  close();
}

QColor frmSplash::LinkColour() const { return labURL_->palette().color(QPalette::WindowText); }

void frmSplash::SetLinkColour(const QColor& colour) {
  QPalette palette = labURL_->palette();
  palette.setColor(QPalette::WindowText, colour);
  labURL_->setPalette(palette);
}

bool frmSplash::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) Guarded("splash activation", [this] { Form_Activate(); });
  return QWidget::event(event);
}

void frmSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.drawPixmap(0, 0, picture_);
}

void frmSplash::mouseReleaseEvent(QMouseEvent* event) {
  // The band and its labels handle their own mouse events; what reaches here is the picture.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      !Frame1_->geometry().contains(event->position().toPoint())) {
    Guarded("splash click", [this] { Form_Click(); });
  }
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                     type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
  if (!mouse) return QWidget::eventFilter(watched, event);
  if (watched == labURL_) {
    if (type == QEvent::MouseMove) {
      SetLinkColour(QColor(0, 0, 255));
    } else if (type == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton && labURL_->rect().contains(me->position().toPoint())) {
        Guarded("link click", [this] { labURL_Click(); });
      }
    }
  } else if (watched == Frame1_ && type == QEvent::MouseMove) {
    SetLinkColour(QColor(0, 0, 0));
  }
  // Keep every mouse event of the band and its labels away from the picture's handlers.
  return true;
}

}  // namespace app
