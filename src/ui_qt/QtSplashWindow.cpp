#include "ui_qt/QtSplashWindow.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "ui_qt/Artwork.h"
#include "ui_qt/QtSeams.h"
#include "ui_qt/QtText.h"
#include "window/Layout.h"
#include "window/WebAddress.h"

namespace ui_qt {
namespace {

QRect Twips(const window::ControlRow& c) {
  return QRect(window::TwipsToDip(c.left), window::TwipsToDip(c.top), window::TwipsToDip(c.width),
               window::TwipsToDip(c.height));
}

QColor FromColourNumber(std::uint32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace

QtSplashWindow::QtSplashWindow(window::Module1& module, std::unique_ptr<platform::Timer> timer1,
                               std::function<void()> showMain, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  RegisterFontSubstitutes();
  setObjectName(QStringLiteral("frmSplash"));
  setWindowIcon(AppIcon());
  setFixedSize(window::TwipsToDip(window::kSplashWidthTwips),
               window::TwipsToDip(window::kSplashHeightTwips));
  setFont(SongFont(window::kSplashFontPt));
  picture_ = SplashPicture(devicePixelRatioF());

  const auto& rows = window::kSplashLayout;
  Frame1_ = new QGroupBox(Q(rows[0].text), this);
  Label1_ = new QLabel(Frame1_);
  labURL_ = new QLabel(Q(window::kWebAddress), Frame1_);
  QWidget* widgets[] = {Frame1_, Label1_, labURL_};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    QWidget* w = widgets[i];
    w->setObjectName(Q(rows[i].name));
    w->setGeometry(Twips(rows[i]));
    w->setFont(SongFont(rows[i].fontPt));
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  Label1_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  labURL_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labURL_->adjustSize();  // sizes itself to its text, keeping its place
  labURL_->setCursor(Qt::PointingHandCursor);

  model_ = std::make_unique<window::frmSplash>(*this, module, std::move(timer1), std::move(showMain));
}

QtSplashWindow::~QtSplashWindow() { model_.reset(); }

void QtSplashWindow::SetLabel1Text(const std::string& text) { Label1_->setText(Q(text)); }

void QtSplashWindow::ShowSplash() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  activateWindow();
}

void QtSplashWindow::CloseSplash() { close(); }

QColor QtSplashWindow::LinkColour() const {
  return labURL_->palette().color(QPalette::WindowText);
}

void QtSplashWindow::SetLinkColour(std::uint32_t colour) {
  QPalette palette = labURL_->palette();
  palette.setColor(QPalette::WindowText, FromColourNumber(colour));
  labURL_->setPalette(palette);
}

bool QtSplashWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && model_) {
    Guarded("splash activation", [this] { model_->Form_Activate(); });
  }
  return QWidget::event(event);
}

void QtSplashWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.drawPixmap(0, 0, picture_);
}

void QtSplashWindow::mouseReleaseEvent(QMouseEvent* event) {
  // The band and its labels handle their own mouse events; what reaches here is the picture.
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && rect().contains(at) &&
      !Frame1_->geometry().contains(at)) {
    Guarded("splash click", [this] { model_->Form_Click(); });
  }
}

bool QtSplashWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                     type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
  if (!mouse) return QWidget::eventFilter(watched, event);
  if (watched == labURL_) {
    if (type == QEvent::MouseMove) {
      Guarded("link hover", [this] { model_->labURL_MouseMove(); });
    } else if (type == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton && labURL_->rect().contains(me->position().toPoint())) {
        Guarded("link click", [this] { model_->labURL_Click(); });
      }
    }
  } else if (watched == Frame1_ && type == QEvent::MouseMove) {
    Guarded("band hover", [this] { model_->Frame1_MouseMove(); });
  }
  // Keep every mouse event of the band and its labels away from the picture's handlers.
  return true;
}

}  // namespace ui_qt
