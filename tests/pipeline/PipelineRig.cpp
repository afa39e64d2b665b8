/*
 * Stands in for the window, its message boxes and the wiring around the protocol, so that pipeline
 * tests run without a real screen or serial port. The rig joins a map of fake controls, a scripted
 * dialog recorder and a simulated port 1 to one protocol object. A press reads and writes the
 * controls, the module's reply arrives in virtual time, and the test then looks at the controls,
 * the boxes and the port's writes. Misuse, such as an unknown control or an unscripted box, fails
 * the test at once.
 */
#include "PipelineRig.h"

#include <span>
#include <utility>

#include "device/Catalogue.h"

namespace pipelinetest {

namespace {

FakeView::Control List(std::vector<std::string> entries) {
  FakeView::Control c;
  c.kind = FakeView::Kind::List;
  c.entries = std::move(entries);
  return c;
}

FakeView::Control List(std::span<const std::string_view> entries) {
  return List(std::vector<std::string>(entries.begin(), entries.end()));
}

}  // namespace

FakeView::FakeView() {
  for (const char* name :
       {"Slaveaddr", "TC", "fhGPRSaddr", "SNEDTIME", "RESDATA", "tadjust", "random_ID", "Module_T",
        "ntcjust", "DACOUT_Conversion_H", "DEAT", "DACOUT_Conversion_L", "DEDT", "PWM_PSC",
        "PWM_DATA"}) {
    controls_[name] = Control{};
  }
  controls_["Slaveaddr"].text = "0";
  controls_["ComboPort"] = List({"COM1"});
  controls_["Combt"] = List(device::kBaudEntries);
  controls_["StopBit"] = List(std::vector<std::string>{"1", "2"});
  controls_["Parity"] = List(std::vector<std::string>{"None", "Odd", "Even"});
  // Every list register's list, with the catalogue's entries.
  for (const device::Register& r : device::kRegisters) {
    // A list register added to the catalogue gets its control here without further work.
    if (r.IsList()) controls_[std::string(r.read.target)] = List(r.entries);
  }
  // Set after the loop, which replaces whole controls: entries it may have given this one stay,
  // and only kind and text change.
  controls_["protocol"].kind = Kind::Combo;
  controls_["protocol"].text = "请选择";
  Control shape;
  shape.kind = Kind::Shape;
  shape.colour = 0x404040;  // dark grey
  controls_["autosenden"] = shape;
}

// An unknown name fails the test but still yields a usable control, so callers need no check. The
// dummy is emptied on each such call, so nothing written to it carries over to the next.
FakeView::Control& FakeView::At(std::string_view control) {
  const auto it = controls_.find(control);
  if (it == controls_.end()) {
    ADD_FAILURE() << "no control named " << control;
    static Control dummy;
    dummy = Control{};
    return dummy;
  }
  return it->second;
}

const FakeView::Control& FakeView::At(std::string_view control) const {
  return const_cast<FakeView*>(this)->At(control);
}

std::string FakeView::Text(std::string_view control) const {
  const Control& c = At(control);
  if (c.kind == Kind::List) return c.index >= 0 ? c.entries[static_cast<std::size_t>(c.index)] : "";
  return c.text;
}

void FakeView::SetText(std::string_view control, const std::string& text) {
  Control& c = At(control);
  EXPECT_EQ(c.kind, Kind::TextBox) << "text set on " << control;
  c.text = text;
}

int FakeView::ListIndex(std::string_view control) const { return At(control).index; }

// Index -1 clears the selection; with two entries -1, 0 and 1 are taken and 2 is refused. A
// refusal changes nothing and raises no event. The event comes after the index is stored, so a
// handler reads the new one, and it comes even if the index is the same as before.
bool FakeView::SetListIndex(std::string_view control, int index) {
  Control& c = At(control);
  EXPECT_TRUE(c.kind == Kind::List || c.kind == Kind::Combo) << control << " is not a list";
  if (index < -1 || index >= static_cast<int>(c.entries.size())) return false;
  c.index = index;
  if (c.kind == Kind::Combo && index >= 0) c.text = c.entries[static_cast<std::size_t>(index)];
  if (listChanged) listChanged(control);
  return true;
}

int FakeView::ListCount(std::string_view control) const {
  return static_cast<int>(At(control).entries.size());
}

std::string FakeView::ListItem(std::string_view control, int index) const {
  const Control& c = At(control);
  if (index < 0 || index >= static_cast<int>(c.entries.size())) return {};
  return c.entries[static_cast<std::size_t>(index)];
}

void FakeView::SetFillColor(std::string_view control, std::uint32_t colour) {
  Control& c = At(control);
  EXPECT_EQ(c.kind, Kind::Shape) << "fill colour set on " << control;
  c.colour = colour;
}

// Acts as the user's typing: no change event is raised, and a combo loses its selection even if
// the text equals an entry. On a control of another kind the assertion returns before anything is
// changed.
void FakeView::Type(std::string_view control, const std::string& text) {
  Control& c = At(control);
  ASSERT_TRUE(c.kind == Kind::TextBox || c.kind == Kind::Combo) << "cannot type into " << control;
  c.text = text;
  if (c.kind == Kind::Combo) c.index = -1;
}

// A field added to Control must be compared here too, or before-and-after checks of the controls
// will miss it.
bool operator==(const FakeView::Control& a, const FakeView::Control& b) {
  return a.kind == b.kind && a.text == b.text && a.entries == b.entries && a.index == b.index &&
         a.colour == b.colour;
}

// Whatever is still queued was never shown or asked, so a test cannot pass by skipping a box it
// announced.
RecordingDialogs::~RecordingDialogs() {
  for (const auto& box : expected_) ADD_FAILURE() << "expected box not shown: " << box.text;
  for (const auto& q : questions_) ADD_FAILURE() << "expected question not asked: " << q.first;
}

bool RecordingDialogs::AskYesNo(const std::string& text, const std::string& title) {
  EXPECT_EQ(title, pipeline::kOutsideLimitTitle);
  asked_.push_back(text);
  // Scripted questions go first; the blanket yes counts only once none are left.
  if (questions_.empty() && yesToAnyQuestion) return true;
  if (questions_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
  // Copies the pair, since pop_front destroys the one in the queue.
  const auto [want, answer] = questions_.front();
  questions_.pop_front();
  EXPECT_EQ(text, want);
  return answer;
}

void RecordingDialogs::MsgBox(const std::string& text, const std::string& title,
                              platform::MsgIcon icon, platform::MsgButtons buttons) {
  Box box{text, title, icon};
  shown_.push_back(box);
  EXPECT_EQ(buttons, platform::MsgButtons::Ok);
  if (expected_.empty()) {
    ADD_FAILURE() << "unexpected box: " << text;
  } else {
    const Box want = expected_.front();
    expected_.pop_front();
    EXPECT_EQ(text, want.text);
    EXPECT_EQ(title, want.title);
    EXPECT_EQ(icon, want.icon) << "icon of " << text;
  }
  // Runs last, with this box already off the queue, so a box raised from inside the callback is
  // matched against the next expected one. It gets the local copy because such a nested box may
  // reallocate the list of shown ones.
  if (whileOpen) whileOpen(box);
}

codec::Bytes Hex(std::string_view text) {
  auto bytes = codec::GetByteArrForHexString(text, " ");
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(codec::Bytes{});
}

Rig::Rig() {
  library.AddPort(1);
  module = &library.Attach(1);
  oComm.InitObject(pollTimer);
  Timer1.SetInterval(300);
  view.Type("Slaveaddr", "1");
  protocol.emplace(view, dialogs, oComm, Timer1);
  // The window wires the click/change events of "bt" to the guard.
  view.listChanged = [this](std::string_view control) {
    if (control == "bt") protocol->OnBtEvent();
  };
  EXPECT_EQ(oComm.OpenComm(1, 9600, 0, 0), serial::cComm::kOpened);
}

std::vector<std::string> Rig::Sent() const {
  std::vector<std::string> frames;
  for (const auto& write : library.Writes(1)) frames.push_back(codec::GetHEXString(write.bytes));
  return frames;
}

// An empty reply text means the module stays silent. Otherwise the reply starts 20 ms after the
// press, in virtual time, and is sent even if the press was refused, which is only recorded as a
// failure.
void Rig::PressAndReply(std::string_view button, std::string_view replyHex) {
  EXPECT_TRUE(protocol->Press(button));
  time.AdvanceBy(20);
  if (!replyHex.empty()) ModuleSends(replyHex);
  Settle();
}

}  // namespace pipelinetest
