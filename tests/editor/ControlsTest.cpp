// The program's own controls in a bare frame: knob drags and the
// modulation ring, list stepping and menus, selectors, percentages, the XY
// pad, the scroll bar and the pop-up menu.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editor/EditorTags.h"
#include "editor/IControlHandler.h"
#include "editor/ListControl.h"
#include "editor/ModeSelector.h"
#include "editor/ModulatedKnob.h"
#include "editor/PopupMenu.h"
#include "editor/ScrollBar.h"
#include "editor/XYControl.h"
#include "platform/vstgui/vstgui.h"

namespace {
namespace controls_test {

namespace {

// One handler message as the recorder stores it: the message kind and the value sent with it.
struct MESSAGE {
  unsigned int message;
  float value;
};

// Serves as both the value listener and the message handler for every control in a test, keeping
// values and messages in arrival order so a step's effects can be counted after it.
class CRecorder : public CControlListener, public IControlHandler {
 public:
  void valueChanged(CControl* control) override { values.push_back(control->getValue()); }
  void OnControlMessage(CControl* control, unsigned int message, float value) override {
    messages.push_back({message, value});
  }
  // Counts stored messages of one kind; steps clear the list first so the count covers only that
  // step.
  unsigned int Count(unsigned int message) const {
    unsigned int n = 0;
    for (const MESSAGE& m : messages) n += m.message == message;
    return n;
  }
  std::vector<float> values;
  std::vector<MESSAGE> messages;
};

class ControlsTest : public ::testing::Test {
 protected:
  // Fonts are set up before any control exists; the 400 by 300 frame is large enough for the
  // widest layout used, the scroll bar reaching x 390 and y 210.
  void SetUp() override {
    InitFonts();
    frame = new CFrame(CRect(0, 0, 400, 300), nullptr, nullptr);
  }
  // Releasing the frame also drops the views handed to it by Add.
  void TearDown() override { frame->forget(); }
  template <typename T>
  T* Add(T* view) {
    frame->addView(view);
    return view;
  }
  CFrame* frame = nullptr;
  CRecorder rec;
};

}  // namespace

TEST_F(ControlsTest, KnobDragsValueAndRing) {
  // The recorder is passed as both listener and handler, so registration shows up as one message;
  // the last argument, 0.3, is the default restored by Control+click below.
  CModulatedKnob* knob = Add(new CModulatedKnob(CRect(100, 100, 130, 130), &rec, &rec, 36, nullptr, nullptr, 0, 0.3f));
  ASSERT_EQ(rec.Count(CONTROL_MSG_REGISTER), 1u);
  knob->setValue(0.5f);
  // A vertical drag moves the value by pixels over 170: 17 px up from 0.5 gives 0.5 + 17/170 =
  // 0.6.
  frame->simulateDrag(CPoint(115, 115), CPoint(115, 115 - 17));  // up 17 px of 170
  EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5f);
  EXPECT_FALSE(rec.values.empty());

  // Right click without a drag: the menu at release.
  rec.messages.clear();
  frame->simulateClick(CPoint(115, 115), kRButton);
  EXPECT_EQ(rec.Count(CONTROL_MSG_POPUP), 1u);

  // Right drag without modulation: nothing changes and the menu still opens.
  rec.messages.clear();
  // Without modulation enabled a right drag leaves the ring at 0 and behaves like a right click.
  frame->simulateDrag(CPoint(115, 115), CPoint(140, 115), kRButton);
  EXPECT_EQ(knob->getModValue(), 0.f);
  EXPECT_EQ(rec.Count(CONTROL_MSG_MOD_AMOUNT), 0u);
  EXPECT_EQ(rec.Count(CONTROL_MSG_POPUP), 1u);

  // With modulation: the ring follows, depth messages, no menu.
  knob->enableModulation(true);
  rec.messages.clear();
  // With modulation the right drag sets ring depth horizontally at the same 170 px per range: 34
  // px right gives 34/170 = 0.2.
  frame->simulateDrag(CPoint(115, 115), CPoint(115 + 34, 115), kRButton, 4);
  EXPECT_NEAR(knob->getModValue(), 0.2f, 1e-5f);
  EXPECT_GE(rec.Count(CONTROL_MSG_MOD_AMOUNT), 1u);
  EXPECT_EQ(rec.Count(CONTROL_MSG_POPUP), 0u);

  // Alt+Control+click resets the ring; on a clean knob at 0 it sends nothing.
  rec.messages.clear();
  frame->simulateClick(CPoint(115, 115), kAlt | kControl | kLButton);
  EXPECT_EQ(knob->getModValue(), 0.f);
  EXPECT_EQ(rec.Count(CONTROL_MSG_MOD_AMOUNT), 1u);
  // Rendering leaves the knob clean, so the second reset finds nothing to clear and must send no
  // depth message.
  frame->render();  // draws: the knob is clean
  rec.messages.clear();
  frame->simulateClick(CPoint(115, 115), kAlt | kControl | kLButton);
  EXPECT_EQ(rec.Count(CONTROL_MSG_MOD_AMOUNT), 0u);

  // Control+click: the default value.
  frame->simulateClick(CPoint(115, 115), kControl | kLButton);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
}

TEST_F(ControlsTest, KnobShiftMidDragWheelAndKeys) {
  // No handler this time, and a default of 0.
  CModulatedKnob* knob = Add(new CModulatedKnob(CRect(100, 100, 130, 130), &rec, nullptr, 36, nullptr, nullptr, 0, 0.f));
  knob->setValue(0.5f);
  CPoint p(115, 115);
  // Down, move and up are sent one by one so Shift can be pressed in the middle of a single drag.
  frame->onMouseDown(p, kLButton);
  CPoint q(115, 115 - 17);
  frame->onMouseMoved(q, kLButton);
  EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5f);
  // Shift goes down: the value does not jump, and 136 more pixels move it
  // by 0.1 at 1360 pixels per range.
  CPoint r(115, 115 - 18);
  // The first Shift move is one pixel past the unshifted position (18 rather than 17 px, about
  // 0.006 more), so the tolerance is 0.01; a jump from re-basing on Shift would exceed it.
  frame->onMouseMoved(r, kLButton | kShift);
  const float atSwitch = knob->getValue();
  EXPECT_NEAR(atSwitch, 0.6f, 0.01f);
  CPoint s(115, 115 - 18 - 136);
  // 136 px at 1360 px per range is 0.1, eight times finer than the unshifted 170 px.
  frame->onMouseMoved(s, kLButton | kShift);
  EXPECT_NEAR(knob->getValue(), atSwitch + 0.1f, 1e-4f);
  frame->onMouseUp(s, kLButton | kShift);

  knob->setValue(0.5f);
  // One wheel notch is 0.1, or 0.01 with Shift: 0.5 then 0.6 then 0.61; Down arrow subtracts 0.1
  // to reach 0.51.
  knob->onWheel(p, 1.f, 0);
  EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6f);
  knob->onWheel(p, 1.f, kShift);
  EXPECT_NEAR(knob->getValue(), 0.61f, 1e-6f);
  VstKeyCode key = {0, VKEY_DOWN, 0};
  EXPECT_EQ(knob->onKeyDown(key), 1);
  EXPECT_NEAR(knob->getValue(), 0.51f, 1e-6f);
  key.virt = VKEY_RETURN;
  // Return is not a key the knob handles, reported as -1, while a handled arrow returns 1.
  EXPECT_EQ(knob->onKeyDown(key), -1);
}

TEST_F(ControlsTest, KnobAnglesAndRing) {
  // On this 40 by 40 knob the centre is (20, 20); points 14 px left or right and 14 px down sit at
  // the two ends of the sweep.
  CModulatedKnob* knob = Add(new CModulatedKnob(CRect(0, 0, 40, 40), &rec, nullptr, 36, nullptr, nullptr, 0, 0.f));
  // Lower left is 0, top is 0.5, lower right is 1; the dead zone gives the nearer end.
  EXPECT_NEAR(knob->valueFromPoint(CPoint(20 - 14, 20 + 14)), 0.f, 1e-3f);
  EXPECT_NEAR(knob->valueFromPoint(CPoint(20, 0)), 0.5f, 1e-3f);
  EXPECT_NEAR(knob->valueFromPoint(CPoint(20 + 14, 20 + 14)), 1.f, 1e-3f);
  // Both points lie in the dead zone under the centre; the one left of centre gives 0, the one
  // right of it gives 1.
  EXPECT_NEAR(knob->valueFromPoint(CPoint(18, 39)), 0.f, 1e-3f);
  EXPECT_NEAR(knob->valueFromPoint(CPoint(22, 39)), 1.f, 1e-3f);
  // The ring at m = 0.5 is drawn: pixels of the ring colour appear.
  knob->setValue(0.5f);
  knob->enableModulation(true);
  knob->setModValue(0.5f);
  frame->render();
  // Counts pixels that are strongly red and green with little blue; more than 10 is taken as the
  // ring having been drawn.
  int yellow = 0;
  for (long y = 0; y < 40; ++y)
    for (long x = 0; x < 40; ++x) {
      CColor c = frame->getPixel(x, y);
      yellow += (c.red > 200 && c.green > 180 && c.blue < 80);
    }
  EXPECT_GT(yellow, 10);
}

TEST_F(ControlsTest, OnlyAPressedControlFollowsMovesWithTheButtonHeld) {
  // Each control is dragged once and released; then moves with the left
  // button held reach it without a press of its own (as a stray or late
  // event would), and after a press that wants no moves (a default-value
  // click): neither changes it.
  std::vector<std::string> items = {"a", "b", "c", "d", "e"};
  // defaultClick holds the modifier set for a default-value press; read reduces a control's state
  // to one number compared exactly.
  struct CASE {
    const char* what;
    CControl* control;
    CPoint at;
    long defaultClick;  // 0: the control has none
    std::function<float()> read;
  };
  CModulatedKnob* knob = Add(new CModulatedKnob(CRect(10, 10, 40, 40), &rec, &rec, 1, nullptr, nullptr, 0, 0.3f));
  CListControl* list = Add(new CListControl(CRect(60, 10, 110, 24), &rec, 2, kWhiteCColor, &items, 0.f, 0));
  CNumericList* numeric = Add(new CNumericList(CRect(120, 10, 160, 24), &rec, &rec, 3, kWhiteCColor, false, 0.f, false));
  CXYControl* pad = Add(new CXYControl(CRect(200, 10, 360, 170), &rec, &rec, TAG_MORPH_XY));
  CScrollBar* bar = Add(new CScrollBar(CRect(370, 10, 390, 210), &rec, 5, true, nullptr, true));
  // Content 100 against a page of 20 leaves room to scroll, so the drag moves the offset.
  bar->setScrollInfo(100, 20, 1);
  const CASE cases[] = {
      {"knob", knob, CPoint(25, 25), kControl | kLButton, [&] { return knob->getValue(); }},
      {"list", list, CPoint(70, 15), 0, [&] { return list->getValue(); }},
      {"numeric list", numeric, CPoint(130, 15), 0, [&] { return numeric->getValue(); }},
      {"XY pad", pad, CPoint(250, 100), 0, [&] { return pad->GetX() + 10.f * pad->GetY(); }},
      {"scroll bar", bar, CPoint(380, 30), 0, [&] { return static_cast<float>(bar->getOffset()); }},
  };
  for (const CASE& c : cases) {
    // A full press, drag and release through the frame, 20 px right and 40 px down, sets the
    // reference value.
    frame->simulateDrag(c.at, CPoint(c.at.h + 20, c.at.v + 40), kLButton, 2);
    const float dragged = c.read();
    for (CPoint m : {CPoint(c.at.h + 5, c.at.v - 30), CPoint(c.at.h - 5, c.at.v + 60)}) {
      CPoint local = m;
      // Moves go straight to the control with the button held and no press of its own.
      c.control->onMouseMoved(local, kLButton);
    }
    // Exact equality: any movement at all caused by the stray moves fails.
    EXPECT_EQ(c.read(), dragged) << c.what;
    // Only the knob has a default-value press; after it, moves routed by the frame must leave the
    // restored default untouched.
    if (c.defaultClick) {
      CPoint press = c.at;
      frame->onMouseDown(press, c.defaultClick);
      const float reset = c.read();
      for (CPoint m : {CPoint(c.at.h, c.at.v - 30), CPoint(c.at.h + 40, c.at.v + 10)}) frame->onMouseMoved(m, kLButton);
      frame->onMouseUp(press, kLButton);
      EXPECT_EQ(c.read(), reset) << c.what;
    }
  }
}

TEST_F(ControlsTest, ListControlStepsDragsAndMenu) {
  // "-" and "|" are markers, not choices, so only a, b and c are selectable, numbered 0 to 2; the
  // initial value 1 is also the default.
  std::vector<std::string> items = {"a", "-", "b", "|", "c"};
  CListControl* list = Add(new CListControl(CRect(10, 10, 60, 24), &rec, 7, kWhiteCColor, &items, 1.f, 0));
  EXPECT_EQ(list->GetSelectableEntries(), (std::vector<std::string>{"a", "b", "c"}));
  list->setValue(2.f);
  // In mode 0 a click steps forward and wraps from the last entry, 2, to 0; Alt steps back and
  // wraps from 0 to 2; Control restores the default 1.
  frame->simulateClick(CPoint(20, 15), kLButton);  // mode 0 wraps
  EXPECT_EQ(list->getValue(), 0.f);
  frame->simulateClick(CPoint(20, 15), kAlt | kLButton);
  EXPECT_EQ(list->getValue(), 2.f);
  frame->simulateClick(CPoint(20, 15), kControl | kLButton);
  EXPECT_EQ(list->getValue(), 1.f);

  CListControl* back = Add(new CListControl(CRect(100, 10, 150, 24), &rec, 8, kWhiteCColor, &items, 0.f, 1));
  back->setValue(0.f);
  // In mode 1 a click steps backward and stops at 0; Alt from 2 stays at 2.
  frame->simulateClick(CPoint(110, 15), kLButton);  // mode 1 steps back and stops
  EXPECT_EQ(back->getValue(), 0.f);
  back->setValue(2.f);
  frame->simulateClick(CPoint(110, 15), kAlt | kLButton);
  EXPECT_EQ(back->getValue(), 2.f);

  // Drags: 25 px down moves two entries; exactly 10 px moves one and the
  // release adds the click step.
  std::vector<std::string> many = {"0", "1", "2", "3", "4", "5"};
  CListControl* drag = Add(new CListControl(CRect(200, 10, 250, 24), &rec, 9, kWhiteCColor, &many, 0.f, 0));
  // Entries follow the drag at 10 px each: 25 px moves two, while exactly 10 px moves one and the
  // release adds a click's step, also ending at 2.
  frame->simulateDrag(CPoint(210, 15), CPoint(210, 40), kLButton, 5);
  EXPECT_EQ(drag->getValue(), 2.f);
  drag->setValue(0.f);
  frame->simulateDrag(CPoint(210, 15), CPoint(210, 25), kLButton, 1);
  EXPECT_EQ(drag->getValue(), 2.f);

  // Menu: three entries, a separator after the first, a column break
  // before the third; choosing the third gives 2.
  std::vector<std::vector<long>> flags;
  // The chooser records each menu entry's flags and picks "c", the third choice.
  frame->setMenuChooser([&](COptionMenu* root, COptionMenu*& menu, long& index) {
    std::vector<long> f;
    for (long i = 0; i < root->getNbEntries(); ++i) f.push_back(root->getEntry(i)->getFlags());
    flags.push_back(f);
    return root->findEntry("c", menu, index);
  });
  list->setValue(0.f);
  frame->simulateClick(CPoint(20, 15), kRButton);
  EXPECT_EQ(list->getValue(), 2.f);
  ASSERT_EQ(flags.size(), 1u);
  // The menu holds a, the separator, b and c, four entries: "|" becomes a column-break flag on c,
  // and a is checked because the value was 0.
  ASSERT_EQ(flags[0].size(), 4u);
  EXPECT_TRUE(flags[0][0] & CMenuItem::kChecked);
  EXPECT_TRUE(flags[0][1] & CMenuItem::kSeparator);
  EXPECT_TRUE(flags[0][3] & CMenuItem::kColumnBreak);

  // Disabled: its text, no mouse.
  list->Disable("dens");
  frame->simulateClick(CPoint(20, 15), kLButton);
  EXPECT_EQ(list->getValue(), 2.f);
}

TEST_F(ControlsTest, ModeSelectorSegments) {
  // The selector spans local y 0 to 122 with three segments of about 40.7 px, counted from the
  // bottom: local 121 and 83 fall in segment 0, 81 and 43 in 1, 41 and 1 in 2; the boundaries lie
  // at 81.3 and 40.7.
  CModeSelector* vertical = Add(new CModeSelector(CRect(10, 10, 40, 132), &rec, 1, nullptr, 3, 1.f, true));
  struct CASE {
    CCoord y;
    float segment;
  } cases[] = {{131, 0}, {93, 0}, {91, 1}, {53, 1}, {51, 2}, {11, 2}};
  for (const CASE& c : cases) {
    frame->simulateClick(CPoint(20, c.y), kLButton);
    EXPECT_EQ(vertical->getValue(), c.segment) << c.y;
  }
  frame->simulateClick(CPoint(20, 131), kControl | kLButton);
  EXPECT_EQ(vertical->getValue(), 1.f);
  // Three segments across a 2 px width; the click must still give a valid segment, here 0.
  CModeSelector* narrow = Add(new CModeSelector(CRect(100, 10, 102, 20), &rec, 2, nullptr, 3, 0.f, false));
  frame->simulateClick(CPoint(101, 15), kLButton);
  EXPECT_EQ(narrow->getValue(), 0.f);
}

TEST_F(ControlsTest, NumericListFormatsAndSteps) {
  struct CASE {
    bool bipolar, decimal;
    float value;
    const char* text;
  } cases[] = {{true, false, 0.5f, " 0"},     {true, false, 1.f, "+100"},  {true, true, 0.75f, "+50.0"},
               {false, false, 0.123f, "12"},  {false, true, 0.123f, "12.3"}, {true, true, 0.f, "-100"},
               {false, false, 2.f, "100"}};
  for (const CASE& c : cases) {
    CNumericList list(CRect(0, 0, 40, 14), nullptr, nullptr, 1, kWhiteCColor, c.bipolar, 0.f, c.decimal);
    list.setValue(c.value);
    EXPECT_EQ(list.FormatValue(), c.text) << c.value;
  }
  CNumericList* list = Add(new CNumericList(CRect(10, 10, 50, 24), &rec, &rec, 1, kWhiteCColor, true, 0.5f, true));
  list->setValue(0.5f);
  // A click adds a tenth of a unit: 0.0005 in the bipolar range, (0.5005 - 0.5) × 200 = 0.1, shown
  // as "+0.1".
  frame->simulateClick(CPoint(20, 15), kLButton);
  EXPECT_NEAR(list->getValue(), 0.5005f, 1e-6f);
  EXPECT_EQ(list->FormatValue(), "+0.1");
  frame->simulateClick(CPoint(20, 15), kControl | kLButton);
  EXPECT_FLOAT_EQ(list->getValue(), 0.5f);
  // Drag: one whole unit (0.005 bipolar) per 2.5 pixels with decimal.
  frame->simulateDrag(CPoint(20, 15), CPoint(20, 5), kLButton, 2);
  EXPECT_NEAR(list->getValue(), 0.52f, 1e-5f);
  EXPECT_GT(rec.Count(CONTROL_MSG_HOVER), 0u);
}

TEST_F(ControlsTest, XYPadAxesAndMenu) {
  CXYControl* pad = Add(new CXYControl(CRect(10, 10, 170, 170), &rec, &rec, TAG_MORPH_XY));
  pad->SetX(0.5f);
  pad->SetY(0.5f);
  // Control+click resets both axes to 0.
  frame->simulateClick(CPoint(50, 50), kControl | kLButton);
  EXPECT_EQ(pad->GetX(), 0.f);
  EXPECT_EQ(pad->GetY(), 0.f);
  // 30 px right and 30 px up moves an axis by 0.2; Alt freezes X, Shift freezes Y, and both
  // together freeze both, leaving 0.2 and 0.2.
  frame->simulateDrag(CPoint(50, 100), CPoint(80, 70), kLButton | kAlt, 1);  // X frozen
  EXPECT_EQ(pad->GetX(), 0.f);
  EXPECT_NEAR(pad->GetY(), 0.2f, 1e-6f);
  frame->simulateDrag(CPoint(50, 100), CPoint(80, 70), kLButton | kShift, 1);  // Y frozen
  EXPECT_NEAR(pad->GetX(), 0.2f, 1e-6f);
  EXPECT_NEAR(pad->GetY(), 0.2f, 1e-6f);
  frame->simulateDrag(CPoint(50, 100), CPoint(80, 70), kLButton | kShift | kAlt, 1);
  EXPECT_NEAR(pad->GetX(), 0.2f, 1e-6f);
  EXPECT_NEAR(pad->GetY(), 0.2f, 1e-6f);
  rec.messages.clear();
  // A right click only asks for the menu: the position stays put and no hover is sent.
  frame->simulateClick(CPoint(50, 50), kRButton);
  EXPECT_EQ(rec.Count(CONTROL_MSG_POPUP), 1u);
  EXPECT_NEAR(pad->GetX(), 0.2f, 1e-6f);
  EXPECT_EQ(rec.Count(CONTROL_MSG_HOVER), 0u);
}

TEST_F(ControlsTest, ScrollBarPagesStepsAndDrags) {
  CScrollBar* bar = Add(new CScrollBar(CRect(10, 10, 30, 210), &rec, 1, true, nullptr, true));
  // Content of 10 fits inside a page of 20: the offset stays 0, the reported page size is 9, and
  // the header takes the whole 200 px.
  bar->setScrollInfo(10, 20, 1);
  EXPECT_TRUE(bar->getAllFits());
  EXPECT_EQ(bar->getPageSize(), 9);
  EXPECT_EQ(bar->getOffset(), 0);
  EXPECT_EQ(bar->getHeaderSize(200), 200);

  bar->setScrollInfo(100, 20, 19);
  bar->setOffset(20);
  // With step 19, offset 20 rounds up to 2 × 19 = 38; 1000 is clamped to 100 - 20 = 80.
  EXPECT_EQ(bar->getOffset(), 38);  // up to the next multiple of the step
  bar->setOffset(1000);
  EXPECT_EQ(bar->getOffset(), 80);  // clamped to content - page

  bar->setScrollInfo(100, 20, 1);
  bar->setOffset(0);
  // A click below the thumb moves by one page, 20.
  frame->simulateClick(CPoint(20, 200), kLButton);  // below the thumb: one page
  EXPECT_EQ(bar->getOffset(), 20);
  bar->setOffset(0);
  // Thumb 40 px of 200: a drag over the 160 free pixels covers 0..80.
  frame->simulateDrag(CPoint(20, 20), CPoint(20, 180), kLButton, 4);
  EXPECT_EQ(bar->getOffset(), 80);
}

TEST_F(ControlsTest, PopupMenuColumnsAndResults) {
  // The anchor list has no entries of its own; it only gives the pop-up a place to open.
  CListControl* anchor = Add(new CListControl(CRect(10, 10, 60, 24), &rec, 7, kWhiteCColor, nullptr, 0.f, 0));
  // Current entry 9 is beyond the entries, so none is checked.
  CPopupMenu menu({"one", "-", "|", "four"}, 9);
  COptionMenu* options = menu.GetMenu();
  // "|" becomes a column-break flag on "four" rather than an entry, giving three entries.
  ASSERT_EQ(options->getNbEntries(), 3);
  EXPECT_TRUE(options->getEntry(1)->isSeparator());
  EXPECT_TRUE(options->getEntry(2)->isColumnBreak());
  EXPECT_FALSE(options->getEntry(0)->isChecked());  // current beyond the entries
  frame->setMenuChooser([](COptionMenu* root, COptionMenu*& m, long& index) { return root->findEntry("four", m, index); });
  // Popup returns the chosen entry's index among the selectable ones: "four" follows "one", so 1.
  EXPECT_EQ(menu.Popup(anchor), 1);
  frame->setMenuChooser(nullptr);
  // No chooser, or no anchor, gives -1.
  EXPECT_EQ(menu.Popup(anchor), -1);
  EXPECT_EQ(menu.Popup(nullptr), -1);
}

TEST_F(ControlsTest, HostileValuesDrawWithoutFault) {
  CModulatedKnob* knob = Add(new CModulatedKnob(CRect(0, 0, 51, 51), &rec, nullptr, 36, nullptr, nullptr, 1, 0.f));
  // Registers an in-memory 96-frame strip of 51 by 51 px frames, filled white, under the file name
  // used below; it is removed at the end.
  CBitmapResources::addStrip("test_strip.png", 51, 51, 96, [](CDrawContext& c, const CRect& r, int, int) {
    c.setFillColor(kWhiteCColor);
    c.drawRect(r, kDrawFilled);
  });
  knob->SetFrameBitmap(new CBitmap("test_strip.png"), 96);
  CBitmap* strip = new CBitmap("test_strip.png");
  CModeSelector* selector = Add(new CModeSelector(CRect(60, 0, 120, 16), &rec, 1, strip, 3, 0.f, false));
  // The test's reference is released at once; the selector is expected to keep the bitmap alive
  // through the renders.
  strip->forget();
  CNumericList* numeric = Add(new CNumericList(CRect(130, 0, 170, 14), &rec, nullptr, 2, kWhiteCColor, true, 0.5f, true));
  std::vector<std::string> items = {"a", "b"};
  CListControl* list = Add(new CListControl(CRect(180, 0, 220, 14), &rec, 3, kWhiteCColor, &items, 0.f, 0));
  CXYControl* pad = Add(new CXYControl(CRect(0, 60, 120, 113), &rec, nullptr, TAG_MORPH_XY));
  // NaN, huge values of either sign and infinity go to every setter, followed by a full render;
  // the test passes if nothing faults.
  for (float v : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, std::numeric_limits<float>::infinity()}) {
    knob->setValue(v);
    knob->enableModulation(true);
    knob->setModValue(v);
    selector->setValue(v);
    numeric->setValue(v);
    list->setValue(v);
    pad->SetX(v);
    pad->SetY(v);
    frame->render();
  }
  CBitmapResources::remove("test_strip.png");
}

}  // namespace controls_test
}  // namespace
