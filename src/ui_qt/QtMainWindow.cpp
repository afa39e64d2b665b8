/*
 * Puts the main window's model on Qt widgets. The widgets are made from a layout table and kept in
 * two maps, by name and by widget, so that events can reach the model under a control's name and
 * the model can draw by name. Clicks, picks, keys and focus changes run inside Guarded; the Draw
 * methods carry the model's state back, with list signals blocked so that a drawn value is not
 * taken for a user's pick. The order matters: controls, then model, then wiring, and at the end
 * the curve window goes before the model.
 */
#include "ui_qt/QtMainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QKeyEvent>

#include <functional>

#include "ui_qt/Artwork.h"
#include "ui_qt/MonitorBox.h"
#include "ui_qt/QtCurveWindow.h"
#include "ui_qt/QtSeams.h"
#include "ui_qt/QtText.h"
#include "ui_qt/ShapeCircle.h"
#include "ui_qt/QtToolWindows.h"
#include "window/Keys.h"
#include "window/Layout.h"
#include "window/WebAddress.h"

namespace ui_qt {
namespace {

using window::ControlKind;
using window::ControlRow;
using window::TextAlign;

// Colour number 0x00BBGGRR.
QColor FromColourNumber(std::uint32_t colour) {
  // The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255.
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

Qt::Alignment ToQt(TextAlign align) {
  switch (align) {
    case TextAlign::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case TextAlign::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// A drop-down list whose open list shows every entry whole. Qt widens the open list to the
// widest entry only when the closed one is narrower than that, and then forgets the open list's
// scroll bar, which cut "PT1000" to "P…0". Entries may change (the port list), so it is fitted
// at every opening.
class ListBox final : public QComboBox {
 public:
  using QComboBox::QComboBox;

  // Told before the list opens, so that the model can make its entries again (the port list).
  std::function<void()> aboutToDropDown;

  // The handler runs first because it may replace the entries that are measured next. The width is
  // the widest entry plus scroll bar plus both frame edges: with 60, 17 and 1 pixels that makes
  // 79. It has to be set before the base class opens and sizes the list.
  void showPopup() override {
    if (aboutToDropDown) aboutToDropDown();
    QAbstractItemView* list = view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() +
                          2 * list->frameWidth());
    QComboBox::showPopup();
  }
};

}  // namespace

QtMainWindow::QtMainWindow(window::frmMainSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  RegisterFontSubstitutes();
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(Q(window::kCaptionPrefix) + Q(window::kWebAddress));
  setWindowIcon(AppIcon());
  setFont(SongFont(window::kWindowFontPt));
  setFixedSize(window::kClientWidthDip, window::kClientHeightDip);
  BuildControls();
  // A caller may bring its own file chooser and clock; only missing ones are made here. They are
  // kept in members because the model gets bare pointers, which have to stay valid as long as it
  // lives.
  if (seams.fileChooser == nullptr) {
    ownFileChooser_ = std::make_unique<QtFileChooser>(this);
    seams.fileChooser = ownFileChooser_.get();
  }
  if (seams.localClock == nullptr) {
    ownLocalClock_ = std::make_unique<QtLocalClock>();
    seams.localClock = ownLocalClock_.get();
  }
  MakeModel(std::move(seams));  // after the controls, released before them
  // Wired last: whatever the widgets raise while they are being filled finds no handler, and every
  // handler can count on a model.
  WireControls();
}

// The curve window's destructor still asks the model for its curve, so it has to go first. The
// child widgets are deleted later, by QWidget's destructor, and are still there while the model is
// released.
QtMainWindow::~QtMainWindow() {
  curveWindow_.reset();
  ReleaseModel();
}

void QtMainWindow::BuildControls() {
  for (const ControlRow& c : window::kMainLayout) {
    // A parent's row must stand before those of its children: at throws for a name that has not
    // been built yet. An empty parent means the window itself.
    QWidget* parent = c.parent.empty() ? this : controls_.at(std::string(c.parent));
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlKind::Frame:
        w = new QGroupBox(Q(c.text), parent);
        break;
      case ControlKind::Label: {
        auto* label = new QLabel(Q(c.text), parent);
        label->setAlignment(ToQt(c.align));
        if (c.colour != window::kNoColour) {
          QPalette palette = label->palette();
          palette.setColor(QPalette::WindowText, FromColourNumber(c.colour));
          label->setPalette(palette);
        }
        w = label;
        break;
      }
      case ControlKind::Button:
        w = new QPushButton(Q(c.text), parent);
        break;
      case ControlKind::TextBox: {
        auto* edit = new QLineEdit(Q(c.text), parent);
        edit->setAlignment(ToQt(c.align));
        edit->installEventFilter(this);  // Return reaches the model
        w = edit;
        break;
      }
      case ControlKind::MonitorBox:
        txtMonitor_ = new MonitorBox(parent);
        txtMonitor_->SetText(c.text);
        w = txtMonitor_;
        break;
      case ControlKind::DropDownList:
      case ControlKind::DropDownCombo: {
        auto* combo = new ListBox(parent);
        const bool typed = c.kind == ControlKind::DropDownCombo;
        combo->setEditable(typed);
        // Otherwise Return in the field would add the typed text to the list as a new entry.
        if (typed) combo->setInsertPolicy(QComboBox::NoInsert);
        for (std::string_view entry : c.entries) combo->addItem(Q(entry));
        combo->setCurrentIndex(-1);  // adding entries selects the first one
        // Comes after the index is cleared, since setCurrentIndex(-1) empties the field too.
        if (typed) combo->setEditText(Q(c.text));
        // The wheel must not give a list the focus (and so change it) on its way past.
        combo->setFocusPolicy(Qt::StrongFocus);
        // Through the filter the list passes on Return and the loss of focus, and lets the wheel
        // go by while it has no focus.
        combo->installEventFilter(this);
        w = combo;
        break;
      }
      case ControlKind::Shape:
        autosenden_ = new ShapeCircle(parent);
        if (c.colour != window::kNoColour) autosenden_->SetFill(FromColourNumber(c.colour));
        w = autosenden_;
        break;
    }
    w->setObjectName(Q(c.name));
    // Positions count from the parent's corner, so a control in a frame is placed relative to that
    // frame.
    w->setGeometry(window::TwipsToDip(c.left), window::TwipsToDip(c.top),
                   window::TwipsToDip(c.width), window::TwipsToDip(c.height));
    // A size of 0 in the table stands for the window's own font size.
    w->setFont(SongFont(c.fontPt > 0 ? c.fontPt : window::kWindowFontPt, c.bold));
    if (!c.tip.empty()) w->setToolTip(Q(c.tip));
    // Children appear together with their window unless they were hidden explicitly, so only the
    // hidden ones need a call.
    if (!c.visible) w->setVisible(false);
    // Both directions are kept: the model asks by name, while event filters and focus start from a
    // widget.
    controls_.emplace(std::string(c.name), w);
    names_.emplace(w, std::string(c.name));
  }
  // A shape lies on the window's surface, beneath the controls; CLR overlaps the monitor box and
  // is drawn above it.
  autosenden_->lower();
  // The table has to contain this name, as at throws without it, and also a Shape row, whose
  // pointer is used unchecked just before.
  controls_.at("Command23")->raise();
  const std::vector<std::string_view> order = window::TabOrder();
  // Links neighbours in pairs: A, B, C gives A to B, then B to C. Starting at 1 leaves an empty or
  // one-entry order alone.
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(controls_.at(std::string(order[i - 1])), controls_.at(std::string(order[i])));
  }
}

// The casts below rely on BuildControls having made a QPushButton for each Button row and a
// ListBox for each list row; static_cast does not check it. Names are captured by value because
// the loop's string is gone when a signal arrives.
void QtMainWindow::WireControls() {
  for (const ControlRow& c : window::kMainLayout) {
    const std::string name(c.name);
    if (c.kind == ControlKind::Button) {
      auto* button = static_cast<QPushButton*>(controls_.at(name));
      connect(button, &QPushButton::clicked, this,
              [this, name] { Guarded("button click", [&] { UserClicked(name); }); });
    } else if (c.kind == ControlKind::DropDownList || c.kind == ControlKind::DropDownCombo) {
      // A list's change (a new entry; DrawIndex raises none) and its click (a user's pick, also
      // of the same entry).
      auto* combo = static_cast<QComboBox*>(controls_.at(name));
      // Picking entry 2 while entry 0 is chosen raises both signals, so UserPicked runs twice for
      // one pick and must bear the repetition. Picking entry 2 again raises only activated.
      connect(combo, &QComboBox::currentIndexChanged, this,
              [this, name] { Guarded("list change", [&] { UserPicked(name); }); });
      connect(combo, &QComboBox::activated, this,
              [this, name] { Guarded("list click", [&] { UserPicked(name); }); });
      static_cast<ListBox*>(combo)->aboutToDropDown = [this, name] {
        Guarded("list drop-down", [&] { UserDropsDown(name); });
      };
    }
  }
  txtMonitor_->SetSaveHandler([this] { Guarded("save monitor", [this] { Model().SaveMonitor(); }); });
  // Every key of the window but Return, which a field's own filter takes (eventFilter).
  std::vector<std::string_view> allKeys;
  for (const window::KeyBinding& binding : window::kKeyBindings) allKeys.push_back(binding.keys);
  for (const window::MenuEntry& entry : window::kMainMenu) allKeys.push_back(entry.keys);
  for (std::string_view key : allKeys) {
    if (key.empty() || key == "Return") continue;
    // Works wherever the focus is in this window. A key may stand only once in the two tables
    // together: Qt treats two shortcuts with the same key as ambiguous and then does not raise
    // activated.
    auto* shortcut = new QShortcut(QKeySequence(Q(key)), this);
    const std::string keys(key);
    connect(shortcut, &QShortcut::activated, this, [this, keys] {
      Guarded("key", [&] { UserKey(keys, FocusedControl()); });
    });
  }
}

// The focus may sit on an inner widget that has no name here, so the search climbs the parents up
// to the first named one. Without a focus, or with one outside the named controls, the result is
// empty.
std::string QtMainWindow::FocusedControl() const {
  for (const QObject* w = QApplication::focusWidget(); w != nullptr; w = w->parent()) {
    const auto it = names_.find(w);
    if (it != names_.end()) return it->second;
  }
  return {};
}

// Sees the events of the text fields and lists before they do. Returning true keeps an event from
// the widget; everything else goes on to the base class.
bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto it = names_.find(watched);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier && it != names_.end()) {
      // Stays false unless UserKey says it used the key; the widget then handles Return in its
      // usual way.
      bool taken = false;
      const std::string name = it->second;
      Guarded("key", [&] { taken = UserKey("Return", name); });
      if (taken) return true;
    }
  }
  if (auto* combo = qobject_cast<QComboBox*>(watched)) {
    if (event->type() == QEvent::Wheel && !combo->hasFocus()) {
      // Returning true keeps the wheel from the list, and the ignored event is offered to the
      // parent instead.
      event->ignore();
      return true;
    }
    // The focus reason is not looked at, so switching to another window counts as leaving too. The
    // event is not swallowed, as the list has to handle it as well.
    if (event->type() == QEvent::FocusOut) {
      const auto it = names_.find(watched);
      if (it != names_.end()) {
        const std::string name = it->second;
        Guarded("focus out", [&] { UserLeft(name); });
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void QtMainWindow::Present() {
  // Centres only a hidden window, so one the user has moved stays where it is. On a free area of
  // 1920 x 1040 at the origin, a window of 800 x 600 goes to (959, 519) - (399, 299) = (560, 220).
  if (!isVisible()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - rect().center());
    }
  }
  show();
  activateWindow();
}

// Built afresh for each opening, so that enabled and checked entries show the model's state at
// that moment. The caller deletes the menu; the window as parent is only a backstop.
QMenu* QtMainWindow::CreateMainMenu() {
  auto* menu = new QMenu(this);
  for (const window::MenuEntry& entry : window::kMainMenu) {
    if (entry.separatorBefore) menu->addSeparator();
    QString text = Q(entry.text);
    if (!entry.keys.empty()) text += QLatin1Char('\t') + Q(entry.keys);  // shown, not bound
    QAction* action = menu->addAction(text);
    const window::MenuCommand command = entry.command;
    action->setEnabled(Model().CommandEnabled(command));
    action->setCheckable(entry.toggle);
    action->setChecked(Model().CommandChecked(command));
    connect(action, &QAction::triggered, this,
            [this, command] { Guarded("menu", [&] { Model().Command(command); }); });
  }
  return menu;
}

// Each tool window is made at its first use and then kept, so opening it again brings back the
// same one. The first two belong to this window as Qt children; the curve window is held by a
// unique_ptr so that the destructor can drop it ahead of the model.
void QtMainWindow::ShowToolWindow(window::ToolWindow which) {
  QWidget* shown = nullptr;
  switch (which) {
    case window::ToolWindow::Statistics:
      if (statsWindow_ == nullptr) statsWindow_ = new QtStatsWindow(Model(), this);
      shown = statsWindow_;
      break;
    case window::ToolWindow::TypedFrame:
      if (typedFrameWindow_ == nullptr) typedFrameWindow_ = new QtTypedFrameWindow(Model(), this);
      shown = typedFrameWindow_;
      break;
    case window::ToolWindow::TemperatureCurve:
      if (!curveWindow_) {
        // Passes a function instead of a pointer, so the window gets the curve as it is at each
        // call and notices when there is none.
        curveWindow_ = std::make_unique<QtCurveWindow>([this] { return Model().Curve(); }, this);
      }
      shown = curveWindow_.get();
      break;
  }
  shown->show();
  shown->raise();
  shown->activateWindow();
}

// exec returns only when the menu has closed, so a chosen command has run before the menu is
// deleted. The monitor box handles this event itself and shows its own menu.
void QtMainWindow::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(CreateMainMenu());
  menu->exec(event->globalPos());
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  // Must come before Unload: on closing, the curve window detaches itself from the model, which it
  // can no longer reach once that has unloaded.
  if (curveWindow_) curveWindow_->close();
  Guarded("unload", [this] { Model().Unload(); });
  event->accept();
}

// An unknown name gives null, not an exception. The methods below rely on this: they then draw
// nothing, or return an empty text, false, 0 or -1.
QWidget* QtMainWindow::Control(std::string_view name) const {
  const auto it = controls_.find(std::string(name));
  return it == controls_.end() ? nullptr : it->second;
}

// Null for an unknown name and also for a control that is not a list, as qobject_cast passes null
// through.
QComboBox* QtMainWindow::List(std::string_view name) const {
  return qobject_cast<QComboBox*>(Control(name));
}

// Finds the kind by trying casts. A list gives its field or its chosen entry, empty when nothing
// is chosen; the monitor box gives CR LF line ends; the shape has no text and gives an empty one.
std::string QtMainWindow::WidgetText(std::string_view control) const {
  QWidget* w = Control(control);
  if (!w) return {};
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
  if (w == txtMonitor_) return txtMonitor_->Text();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text().toStdString();
  if (auto* frame = qobject_cast<QGroupBox*>(w)) return frame->title().toStdString();
  return {};
}

void QtMainWindow::DrawText(std::string_view control, const std::string& text) {
  QWidget* w = Control(control);
  if (!w) return;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(Q(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // A list without a field can show only its own entries, so text for it is dropped; DrawIndex
    // chooses there.
    if (combo->isEditable()) combo->setEditText(Q(text));
  } else if (w == txtMonitor_) {
    txtMonitor_->SetText(text);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(Q(text));
  }
}

int QtMainWindow::WidgetIndex(std::string_view list) const {
  const QComboBox* combo = List(list);
  return combo ? combo->currentIndex() : -1;
}

void QtMainWindow::DrawIndex(std::string_view list, int index) {
  QComboBox* combo = List(list);
  if (!combo) return;
  // Without the blocker the change would come back through currentIndexChanged as a user's pick.
  // It ends with the method, so later picks are heard again.
  const QSignalBlocker quiet(combo);
  combo->setCurrentIndex(index);
  // Puts the chosen entry's text in the field of an editable list; at -1 there is no entry to take
  // it from.
  if (index >= 0 && combo->isEditable()) combo->setEditText(combo->itemText(index));
}

void QtMainWindow::DrawTip(std::string_view control, const std::string& tip) {
  if (QWidget* w = Control(control)) w->setToolTip(Q(tip));
}

int QtMainWindow::ListCount(std::string_view control) const {
  const QComboBox* combo = List(control);
  return combo ? combo->count() : 0;
}

std::string QtMainWindow::ListItem(std::string_view control, int index) const {
  const QComboBox* combo = List(control);
  // Valid are 0 to count - 1. The -1 that WidgetIndex gives when nothing is chosen may be passed
  // in and yields an empty text.
  if (!combo || index < 0 || index >= combo->count()) return {};
  return combo->itemText(index).toStdString();
}

bool QtMainWindow::IsEnabled(std::string_view control) const {
  const QWidget* w = Control(control);
  // Qt counts a control as disabled when a parent is, so one inside a disabled frame gives false
  // here even if it was never disabled itself.
  return w && w->isEnabled();
}

void QtMainWindow::SetEnabled(std::string_view control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

void QtMainWindow::SetFillColor(std::string_view control, std::uint32_t colour) {
  // Only the shape has a fill colour; a call for another control does nothing.
  if (Control(control) == autosenden_) autosenden_->SetFill(FromColourNumber(colour));
}

void QtMainWindow::DrawAppend(const std::string& text, bool follow) { txtMonitor_->Append(text, follow); }

std::string QtMainWindow::DrawDropFirstLines(int lines) { return txtMonitor_->DropFirstLines(lines); }

std::string QtMainWindow::DecimalSeparator() const {
  return QLocale().decimalPoint().toStdString();
}

// Replaces the whole list and leaves nothing chosen, which also empties an editable list's field.
// A caller that wants the earlier choice or text back has to draw it again afterwards.
void QtMainWindow::DrawEntries(std::string_view list,
                               const std::vector<window::ListEntry>& entries) {
  QComboBox* combo = List(list);
  if (!combo) return;
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const window::ListEntry& entry : entries) {
    combo->addItem(Q(entry.text));
    // The row just added is the last one: after the third entry the count is 3 and the tip goes to
    // row 2.
    if (!entry.tip.empty()) combo->setItemData(combo->count() - 1, Q(entry.tip), Qt::ToolTipRole);
  }
  // Adding to an empty list has selected its first entry, which nobody chose.
  combo->setCurrentIndex(-1);
}

void QtMainWindow::SetFocus(std::string_view control) {
  // With this reason a text field takes the focus without selecting its content, as it would on
  // Tab.
  if (QWidget* w = Control(control)) w->setFocus(Qt::OtherFocusReason);
}

}  // namespace ui_qt
