/*
 * Builds the main window from the layout table and keeps its controls in a map by name, through
 * which the protocol and the detector read and change them. Load creates the port object first,
 * then the protocol and the detector that borrow it, and Unload destroys them in the reverse
 * order. Clicks on most buttons go to the protocol by name, while the window's own buttons open
 * and close the port, clear the monitor or start the detection. Between Unload and destruction the
 * port, protocol and detector pointers are null, so handlers test them first.
 */
#include "app/frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <vector>

#include "app/Artwork.h"
#include "app/Layout.h"
#include "app/MonitorBox.h"
#include "app/QtSeams.h"
#include "app/ShapeCircle.h"
#include "app/WebAddress.h"
#include "codec/FrameCodec.h"
#include "window/MonitorFile.h"

namespace app {
namespace {

// The names the last choices are stored under; changing one makes the values already saved
// unreachable.
constexpr const char* kSection = "Config";
constexpr const char* kKeyComPort = "ComPort";
constexpr const char* kKeyBaudrate = "Baudrate";

// Passes the length along because a string_view need not end in a zero byte.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Colour number 0x00BBGGRR.
QColor FromColourNumber(std::uint32_t colour) {
  // Red is the lowest byte: 0x0000FF gives (255, 0, 0) and 0xFF0000 gives (0, 0, 255).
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

}  // namespace

frmMain::frmMain(frmMainSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      seams_(std::move(seams)) {
  RegisterFontSubstitutes();
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(Q(kCaptionPrefix) + Q(kWebAddress));
  setWindowIcon(AppIcon());
  setFont(SongFont(kWindowFontPt));
  setFixedSize(kClientWidthDip, kClientHeightDip);

  // A chooser handed in is only borrowed; without one the window makes and owns its own. Either
  // way the pointer is set from here on, and SaveMonitor relies on that.
  if (seams_.fileChooser == nullptr) {
    ownFileChooser_ = std::make_unique<QtFileChooser>(this);
    seams_.fileChooser = ownFileChooser_.get();
  }
  Timer1_ = seams_.makeTimer();
  timerPCComm_ = seams_.makeTimer();
  Timer1_->SetEnabled(false);
  Timer1_->SetInterval(kTimer1IntervalMs);

  BuildControls();
  WireControls();
}

// Covers a window destroyed without having been closed; after a close this call does nothing. It
// also ends the objects that borrow the timers before the window's members go.
frmMain::~frmMain() { Unload(); }

void frmMain::BuildControls() {
  for (const ControlRow& c : kMainLayout) {
    // A container's row must stand before the rows of its children, since at() throws for a name
    // not yet in the map.
    QWidget* parent = c.parent.empty() ? this : controls_.at(std::string(c.parent));
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlKind::Frame:
        w = new QGroupBox(Q(c.text), parent);
        break;
      case ControlKind::Label: {
        auto* label = new QLabel(Q(c.text), parent);
        label->setAlignment(ToQt(c.align));
        if (c.colour != kNoColour) {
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
        auto* combo = new QComboBox(parent);
        const bool typed = c.kind == ControlKind::DropDownCombo;
        combo->setEditable(typed);
        if (typed) combo->setInsertPolicy(QComboBox::NoInsert);
        for (std::string_view entry : c.entries) combo->addItem(Q(entry));
        combo->setCurrentIndex(-1);  // adding entries selects the first one
        // Has to follow the clearing of the index, which would empty the edit field again.
        if (typed) combo->setEditText(Q(c.text));
        w = combo;
        break;
      }
      case ControlKind::Shape:
        autosenden_ = new ShapeCircle(parent);
        if (c.colour != kNoColour) autosenden_->SetFill(FromColourNumber(c.colour));
        w = autosenden_;
        break;
    }
    w->setObjectName(Q(c.name));
    w->setGeometry(TwipsToDip(c.left), TwipsToDip(c.top), TwipsToDip(c.width),
                   TwipsToDip(c.height));
    w->setFont(SongFont(c.fontPt > 0 ? c.fontPt : kWindowFontPt, c.bold));
    if (!c.tip.empty()) w->setToolTip(Q(c.tip));
    // Children appear together with their window unless hidden explicitly, so only hidden rows
    // need a call.
    if (!c.visible) w->setVisible(false);
    controls_.emplace(std::string(c.name), w);
  }
  // A shape lies on the window's surface, beneath the controls; CLR overlaps the monitor box and
  // is drawn above it.
  autosenden_->lower();
  controls_.at("Command23")->raise();
}

void frmMain::WireControls() {
  for (const ControlRow& c : kMainLayout) {
    if (c.kind != ControlKind::Button) continue;
    auto* button = static_cast<QPushButton*>(controls_.at(std::string(c.name)));
    // The click comes long after this loop has ended, so the lambda keeps its own copy of the
    // name.
    const std::string name(c.name);
    // These are not passed to the protocol; the window's own handlers are connected by name
    // further down.
    if (IsWindowButton(name)) continue;
    connect(button, &QPushButton::clicked, this,
            [this, name] { Guarded("button click", [&] { CommandButton_Click(name); }); });
  }
  auto connectClick = [this](const char* name, void (frmMain::*handler)()) {
    auto* button = static_cast<QPushButton*>(controls_.at(name));
    connect(button, &QPushButton::clicked, this,
            [this, handler] { Guarded("button click", [&] { (this->*handler)(); }); });
  };
  connectClick("cmdOpenPort", &frmMain::cmdOpenPort_Click);
  connectClick("cmdClosePort", &frmMain::cmdClosePort_Click);
  connectClick("Command23", &frmMain::Command23_Click);
  connectClick("Command1", &frmMain::Command1_Click);
  txtMonitor_->SetSaveHandler([this] { Guarded("save monitor", [this] { SaveMonitor(); }); });

  // The closed port list shows the chosen entry's device path too.
  QComboBox* comboPort = List("ComboPort");
  connect(comboPort, &QComboBox::currentIndexChanged, this, [comboPort](int index) {
    comboPort->setToolTip(index >= 0 ? comboPort->itemData(index, Qt::ToolTipRole).toString()
                                     : QString());
  });

  // `bt`: its change and click events (a user's pick, also of the same entry) and its validate
  // event (the focus leaving it).
  QComboBox* bt = List("bt");
  // A user's pick of a different entry emits both signals, so OnBtEvent runs twice for it; a pick
  // of the same entry emits only the second, and a change made by code only the first.
  connect(bt, &QComboBox::currentIndexChanged, this, [this] { ListClicked("bt"); });
  connect(bt, &QComboBox::activated, this, [this] { ListClicked("bt"); });
  bt->installEventFilter(this);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && watched == controls_.at("bt")) ListClicked("bt");
  // The event is passed on rather than swallowed, so the list still handles its loss of focus
  // itself.
  return QWidget::eventFilter(watched, event);
}

// Only "bt" has an event to raise. Calls that come before Load has made the protocol, or after
// Unload, are dropped by the null test.
void frmMain::ListClicked(std::string_view name) {
  if (name == "bt" && protocol_) Guarded("bt event", [this] { protocol_->OnBtEvent(); });
}

void frmMain::ShowWindow() {
  Load();
  if (!isVisible()) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Puts the two centres together, and only for a hidden window, so one the user has moved
      // stays put. In a 1920 x 1040 area at the origin, a 400 x 300 window goes to (959 - 199, 519
      // - 149) = (760, 370).
      move(area.center() - rect().center());
    }
  }
  show();
  activateWindow();
}

// Runs once. The flag stays set after Unload, so showing a closed window again creates no new port
// object, and the port and command buttons then do nothing.
void frmMain::Load() {
  if (loaded_) return;
  loaded_ = true;
  AllowMonitor_ = true;
  oComm_ = std::make_unique<serial::cComm>(seams_.library, seams_.clock);
  oComm_->InitObject(*timerPCComm_);
  portLostSubscription_ = oComm_->OnPortLost.Subscribe(
      [this] { Guarded("port lost", [this] { oComm_OnPortLost(); }); });
  protocol_ = std::make_unique<device::Protocol>(*this, seams_.dialogs, *oComm_, *Timer1_);
  protocol_->SetAllowMonitor(AllowMonitor_);
  // The idle detector (oAC) borrows oComm, so it comes after it; it does nothing until Command1.
  std::vector<std::string> locked = {"cmdOpenPort", "cmdClosePort"};
  for (std::string_view name : device::Protocol::ButtonNames()) locked.emplace_back(name);
  // The callback uses protocol_ without a test, so the detector must not outlive the protocol. The
  // port buttons and the protocol's buttons are handed over in the list, which is moved from and
  // must not be read afterwards.
  detection_ = std::make_unique<detect::DetectionController>(
      *oComm_, *Timer1_, seams_.pump, *this,
      [this](std::int32_t kind) { protocol_->SetReplyKind(kind); }, std::move(locked));
  SetButtonState();
  SetListIndex("StopBit", 0);
  SetListIndex("Parity", 0);

  std::vector<std::int32_t> ports;
  const std::int32_t n = oComm_->GetComPortList(ports);
  QComboBox* comboPort = List("ComboPort");
  if (n <= 0) {
    seams_.dialogs.MsgBox("未发现串口!", "警告", platform::MsgIcon::Information,
                          platform::MsgButtons::Ok);
  } else {
    // Starting from an empty list makes item i the i-th port found, which the tooltips and the
    // stored index both depend on.
    comboPort->clear();
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t port = ports[static_cast<std::size_t>(i)];
      comboPort->addItem(QStringLiteral("COM%1").arg(port));
      const std::string tip = seams_.library.PortDescription(port);
      if (!tip.empty()) comboPort->setItemData(i, Q(tip), Qt::ToolTipRole);
    }
    // The stored value is the index chosen at the last open; a missing or unusable value selects
    // nothing, so the user picks a port.
    const auto stored = codec::ParseWholeNumber(
        seams_.settings.GetSetting(seams_.appName, kSection, kKeyComPort, ""));
    // With three ports, a stored 2 selects the third one and a stored 3 selects nothing.
    const int index = stored && *stored >= 0 && *stored < n ? *stored : -1;
    comboPort->setCurrentIndex(index);
  }

  const auto baud = codec::ParseWholeNumber(
      seams_.settings.GetSetting(seams_.appName, kSection, kKeyBaudrate, "0"));
  // A negative value has to be caught here, because SetListIndex accepts -1 and would leave no
  // rate chosen. An index past the end makes it return false, and the first rate is taken instead.
  if (!baud || *baud < 0 || !SetListIndex("Combt", *baud)) SetListIndex("Combt", 0);
}

// Does its work once, and only after Load. The subscription goes first so that closing the port
// cannot call back into the window; the detector and the protocol go before the port object they
// borrow.
void frmMain::Unload() {
  if (!loaded_ || unloaded_) return;
  unloaded_ = true;
  portLostSubscription_.Release();
  oComm_->CloseComm();
  detection_.reset();  // releases oAC
  protocol_.reset();
  oComm_.reset();  // its destruction stops the poll and closes the port once more
}

void frmMain::closeEvent(QCloseEvent* event) {
  // An exception in Unload is caught here, so the window closes in any case.
  Guarded("unload", [this] { Unload(); });
  event->accept();
}

void frmMain::SetButtonState() {
  // A port object that does not exist counts as a closed port.
  const bool open = oComm_ && oComm_->PortOpen();
  controls_.at("ComboPort")->setEnabled(!open);
  controls_.at("cmdOpenPort")->setEnabled(!open);
  controls_.at("cmdClosePort")->setEnabled(open);
}

void frmMain::SetPanelSettingsEnabled(bool enabled) {
  for (const char* name : {"Command1", "Combt", "StopBit", "Parity"}) {
    controls_.at(name)->setEnabled(enabled);
  }
}

void frmMain::cmdOpenPort_Click() {
  if (!oComm_) return;
  const std::string portText = Text("ComboPort");
  if (portText.empty()) return;
  // The first three characters are dropped unread, so an entry needs the prefix Load gives it:
  // "COM12" leaves "12".
  const auto port = codec::ParseWholeNumber(std::string_view(portText).substr(3));  // after "COM"
  const auto rate = codec::ParseWholeNumber(Text("Combt"));
  if (!port || !rate || ListIndex("Combt") < 0) return;  // no rate chosen: like no port
  const int stopBit = ListIndex("StopBit");
  const int parity = ListIndex("Parity");

  oComm_->OpenComm(*port, *rate, stopBit, parity);  // the outcome shows in PortOpen
  SetButtonState();
  // Both choices are saved even when the open failed. They are positions in the lists, not the
  // port number or the rate, because Load reads them back as indexes.
  seams_.settings.SaveSetting(seams_.appName, kSection, kKeyComPort,
                              std::to_string(ListIndex("ComboPort")));
  seams_.settings.SaveSetting(seams_.appName, kSection, kKeyBaudrate,
                              std::to_string(ListIndex("Combt")));
  // After a failed open the line settings stay changeable, so another rate can be tried.
  SetPanelSettingsEnabled(!oComm_->PortOpen());
}

void frmMain::cmdClosePort_Click() {
  if (!oComm_) return;
  oComm_->CloseComm();
  SetButtonState();
  SetPanelSettingsEnabled(true);
}

void frmMain::oComm_OnPortLost() {
  // Written during a detection too; only the panel is left alone then.
  AppendMonitor("串口已断开");
  // The detector's end restores the panel as it found it; touching it now would unlock the
  // window in the middle of the detection.
  if (detection_ && detection_->Detecting()) return;
  SetButtonState();
  SetPanelSettingsEnabled(true);
}

void frmMain::Command23_Click() { txtMonitor_->SetText(" "); }

void frmMain::SaveMonitor() {
  window::SaveMonitorToFile(txtMonitor_->Text(), *seams_.fileChooser, seams_.dialogs);
}

void frmMain::Command1_Click() {
  if (detection_) detection_->Command1_Click();
}

void frmMain::CommandButton_Click(std::string_view name) {
  if (protocol_) protocol_->Press(name);
}

// Gives null for an unknown name where at() would throw; the accessors below turn that into an
// empty text, -1, false or no action.
QWidget* frmMain::Control(std::string_view name) const {
  const auto it = controls_.find(std::string(name));
  return it == controls_.end() ? nullptr : it->second;
}

// The cast gives null both for a missing control and for one that is not a list, so callers need a
// single test.
QComboBox* frmMain::List(std::string_view name) const {
  return qobject_cast<QComboBox*>(Control(name));
}

// Tries the control types in turn; an unknown name or type gives an empty text. The monitor's text
// comes back with CR LF line ends.
std::string frmMain::Text(std::string_view control) const {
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

// Takes fewer types than Text: captions of buttons and frames can be read but are left unchanged
// here.
void frmMain::SetText(std::string_view control, const std::string& text) {
  QWidget* w = Control(control);
  if (!w) return;
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(Q(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (combo->isEditable()) {
      // Leaves the current index as it was, so ListIndex then gives -1 unless the text equals the
      // selected entry.
      combo->setEditText(Q(text));
    } else {
      // A pick-only list can show only one of its entries.
      const int index = combo->findText(Q(text), Qt::MatchExactly);
      // A text not in the list leaves the selection alone. Going through SetListIndex raises the
      // click event even if the entry was already selected.
      if (index >= 0) SetListIndex(control, index);
    }
  } else if (w == txtMonitor_) {
    txtMonitor_->SetText(text);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(Q(text));
  }
}

int frmMain::ListIndex(std::string_view control) const {
  const QComboBox* combo = List(control);
  if (!combo) return -1;
  const int index = combo->currentIndex();
  // A combo whose typed text differs from its selected entry has no selection.
  if (combo->isEditable() && index >= 0 && combo->currentText() != combo->itemText(index)) {
    return -1;
  }
  return index;
}

// Accepts -1, which clears the selection; any other index outside the list changes nothing and
// gives false.
bool frmMain::SetListIndex(std::string_view control, int index) {
  QComboBox* combo = List(control);
  if (!combo || index < -1 || index >= combo->count()) return false;
  // Must be read before the change. When the index moves, currentIndexChanged raises the event for
  // "bt" by itself, so only an unchanged index needs the call by hand, and one event comes either
  // way.
  const bool same = combo->currentIndex() == index;
  combo->setCurrentIndex(index);
  // Setting the index it already has does not touch the edit field, so text typed over the entry
  // would otherwise remain.
  if (index >= 0 && combo->isEditable()) combo->setEditText(combo->itemText(index));
  // Setting a list's selection raises its click event even when the entry stays the same.
  if (same) ListClicked(control);
  return true;
}

int frmMain::ListCount(std::string_view control) const {
  const QComboBox* combo = List(control);
  return combo ? combo->count() : 0;
}

std::string frmMain::ListItem(std::string_view control, int index) const {
  const QComboBox* combo = List(control);
  if (!combo || index < 0 || index >= combo->count()) return {};
  return combo->itemText(index).toStdString();
}

void frmMain::SetFillColor(std::string_view control, std::uint32_t colour) {
  // The shape is the one control with a fill; other names are ignored.
  if (Control(control) == autosenden_) autosenden_->SetFill(FromColourNumber(colour));
}

void frmMain::AppendMonitor(const std::string& text) { txtMonitor_->Append(text); }

bool frmMain::SelectListText(std::string_view list, std::string_view text) {
  const QComboBox* combo = List(list);
  if (!combo) return false;
  const int index = combo->findText(Q(text), Qt::MatchExactly);
  // Without an exact match the selection stays as it was and the result is false.
  return index >= 0 && SetListIndex(list, index);
}

bool frmMain::IsEnabled(std::string_view control) const {
  const QWidget* w = Control(control);
  // Qt counts the ancestors in, so a control inside a disabled frame reads as disabled too.
  return w && w->isEnabled();
}

void frmMain::SetEnabled(std::string_view control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

std::string frmMain::DecimalSeparator() const {
  // Asked from the default locale at each call: "," for German, "." for US English.
  return QLocale().decimalPoint().toStdString();
}

}  // namespace app
