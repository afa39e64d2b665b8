/*
 * Shows the curve model in a window of its own: a table-built row of controls above a plot painted
 * from the model's drawing commands. User actions go to the model through Model(), asked afresh
 * each time because it may give null. Redraw goes the other way: it copies the model's choices
 * into the widgets and requests a repaint. The window attaches itself on show and detaches on
 * close and destruction. Screen and exported PNG share PaintCurve, so both come from the same kind
 * of commands.
 */
#include "ui_qt/QtCurveWindow.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_qt/Artwork.h"
#include "ui_qt/QtSeams.h"
#include "ui_qt/QtText.h"

namespace ui_qt {

using namespace window::curve;

namespace {

QColor ToQt(Colour c) { return QColor(c.red, c.green, c.blue); }

Qt::Alignment ToQt(HAlign h, VAlign v) {
  Qt::Alignment a = h == HAlign::Left ? Qt::AlignLeft : h == HAlign::Centre ? Qt::AlignHCenter : Qt::AlignRight;
  a |= v == VAlign::Top ? Qt::AlignTop : v == VAlign::Middle ? Qt::AlignVCenter : Qt::AlignBottom;
  return a;
}

// A box around a text's anchor, wide and tall enough for one line, on the side its alignment
// puts the text.
QRect TextBox(const DrawCommand& c) {
  // The box is far wider than a label so that nothing is clipped. A centred text anchored at x =
  // 500 gets a box from -500 to 1500, whose middle is 500 again; a right-aligned one gets a box
  // that ends at its anchor.
  constexpr int kWide = 2000, kTall = 2 * kTextHeight;
  const Point p = c.points.front();
  const int x = c.hAlign == HAlign::Left ? p.x : c.hAlign == HAlign::Centre ? p.x - kWide / 2 : p.x - kWide;
  const int y = c.vAlign == VAlign::Top ? p.y : c.vAlign == VAlign::Middle ? p.y - kTall / 2 : p.y - kTall;
  return {x, y, kWide, kTall};
}

}  // namespace

// Commands are painted in their order, so a later one covers an earlier one. FillRect and Line
// need two points, Text at least one; neither is checked here.
void PaintCurve(QPainter& painter, const std::vector<DrawCommand>& commands) {
  painter.setFont(SongFont(9));
  for (const DrawCommand& c : commands) {
    QPen pen(ToQt(c.colour));
    pen.setWidth(c.penWidth);
    if (c.dotted) pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    switch (c.kind) {
      case DrawKind::FillRect:
        // A QRect made from two points includes both corners, while the command's second point
        // lies just outside. From (10, 10) to (20, 20) the fill therefore covers pixels 10 to 19,
        // ten each way.
        painter.fillRect(QRect(QPoint(c.points[0].x, c.points[0].y),
                               QPoint(c.points[1].x - 1, c.points[1].y - 1)),
                         ToQt(c.colour));
        break;
      case DrawKind::Line:
        painter.drawLine(c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y);
        break;
      case DrawKind::Polyline: {
        // Qt draws nothing for a polyline of one point, so a curve with a single reading would
        // stay invisible without this case.
        if (c.points.size() == 1) {
          painter.drawPoint(c.points[0].x, c.points[0].y);
          break;
        }
        QList<QPoint> points;
        points.reserve(static_cast<qsizetype>(c.points.size()));
        for (const Point& p : c.points) points.append(QPoint(p.x, p.y));
        painter.drawPolyline(points.constData(), static_cast<int>(points.size()));
        break;
      }
      case DrawKind::Text:
        painter.drawText(TextBox(c), static_cast<int>(ToQt(c.hAlign, c.vAlign)), Q(c.text));
        break;
    }
  }
}

// The widget under the controls. It holds no picture: each paint asks the model for commands at
// the present size, so resizing needs no extra code.
class QtCurveWindow::PlotArea final : public QWidget {
 public:
  explicit PlotArea(QtCurveWindow& window) : QWidget(&window), window_(window) {
    setObjectName(QStringLiteral("plot"));
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // area: by the model's commands, or by the white fill when there is no model.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (TemperatureCurve* model = window_.Model()) {
      PaintCurve(painter, model->Picture(width(), height()));
    } else {
      painter.fillRect(rect(), Qt::white);
    }
  }

 private:
  QtCurveWindow& window_;
};

QtCurveWindow::QtCurveWindow(std::function<TemperatureCurve*()> model, QWidget* owner)
    : QWidget(owner, Qt::Window), model_(std::move(model)) {
  setObjectName(QStringLiteral("frmCurve"));
  setWindowTitle(Q(kCurveTitle));
  setWindowIcon(AppIcon());
  setFont(SongFont(9));
  resize(kCurveWidthPx, kCurveHeightPx);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  auto* row = new QHBoxLayout;
  column->addLayout(row);
  for (const CurveControl& c : kCurveControls) {
    // Copied, so that each handler below keeps its own command after the loop has moved on.
    const CurveCommand command = c.command;
    switch (c.kind) {
      case CurveControlKind::List: {
        row->addWidget(new QLabel(Q(c.caption), this));
        auto* list = new QComboBox(this);
        // Entries keep the order of ChoicesOf, which lets the handler pass the list's index
        // straight to Choose.
        for (const Choice& choice : ChoicesOf(command)) list->addItem(Q(choice.text));
        list->setFixedWidth(c.widthPx);
        connect(list, &QComboBox::activated, this, [this, command](int index) {
          Guarded("curve list", [&] {
            if (TemperatureCurve* m = Model()) m->Choose(command, index);
          });
        });
        lists_.emplace_back(command, list);
        row->addWidget(list);
        break;
      }
      case CurveControlKind::Check:
        moduleCheck_ = new QCheckBox(Q(c.caption), this);
        connect(moduleCheck_, &QCheckBox::clicked, this, [this, command] {
          Guarded("curve check", [&] {
            if (TemperatureCurve* m = Model()) m->Command(command);
          });
        });
        row->addWidget(moduleCheck_);
        break;
      case CurveControlKind::Button: {
        auto* button = new QPushButton(Q(c.caption), this);
        button->setFixedWidth(c.widthPx);
        if (command == CurveCommand::Pause) pauseButton_ = button;
        connect(button, &QPushButton::clicked, this, [this, command] {
          Guarded("curve button", [&] {
            if (TemperatureCurve* m = Model()) m->Command(command);
          });
        });
        row->addWidget(button);
        break;
      }
    }
  }
  row->addStretch();
  plot_ = new PlotArea(*this);
  column->addWidget(plot_, 1);
  // Needs plot_ and the control pointers, so it comes last. The window is not attached yet; this
  // call only gives the widgets their first state.
  Redraw();
}

QtCurveWindow::~QtCurveWindow() {
  // Covers a window destroyed without being closed, which would leave the model with a dangling
  // view. The model function must still be callable at this point.
  if (TemperatureCurve* m = Model()) m->Attach(nullptr);
}

// Qt also sends a show event when a minimised window is restored, so Attach may get the same view
// again without a close in between.
void QtCurveWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Guarded("curve open", [&] {
    if (TemperatureCurve* m = Model()) m->Attach(this);
  });
}

void QtCurveWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides the window. Detached here, it is attached again by the next showEvent.
  Guarded("curve close", [&] {
    if (TemperatureCurve* m = Model()) m->Attach(nullptr);
  });
  event->accept();
}

void QtCurveWindow::Redraw() {
  TemperatureCurve* m = Model();
  if (m == nullptr) return;
  for (auto& [command, list] : lists_) {
    // Setting the index or the check mark from code raises neither activated nor clicked, the
    // signals the handlers listen to, so this does not run back into the model.
    if (list->currentIndex() != m->Chosen(command)) list->setCurrentIndex(m->Chosen(command));
  }
  if (moduleCheck_) moduleCheck_->setChecked(m->Checked(CurveCommand::ModuleTemperature));
  if (pauseButton_) pauseButton_->setText(Q(m->Caption(CurveCommand::Pause)));
  // Only schedules the paint; several redraws in quick succession end in one.
  plot_->update();
}

QImage QtCurveWindow::Picture() const {
  QImage image(plot_->size(), QImage::Format_RGB32);
  // A new QImage has undefined pixels. White is also what remains when there is no model.
  image.fill(Qt::white);
  if (TemperatureCurve* m = Model()) {
    QPainter painter(&image);
    PaintCurve(painter, m->Picture(image.width(), image.height()));
  }
  return image;
}

std::optional<std::string> QtCurveWindow::EncodePicture(std::string& why) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A plot without area gives a null image, which cannot be saved and ends here as well. The text
  // in why is set only on failure.
  if (!Picture().save(&buffer, "PNG")) {
    why = "PNG 编码失败";
    return std::nullopt;
  }
  // The length is passed along because PNG data contains zero bytes, at which a plain C string
  // would end.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace ui_qt
