// The arpeggiator and trance-gate page in an open editor: its controls write
// the engine's parameters through the command handler and show them back,
// and the step controls answer the mouse.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/EditorFixture.h"
#include "editor/pages/ArpPage.h"
#include "editor/pages/StepControl.h"
#include "engine/ParamIds.h"

namespace {
namespace arp_page_test {

namespace {

// The page's top-left corner in the window.
const CCoord PAGE_X = 206, PAGE_Y = 537;

class ArpPageTest : public CEditorTest {
 protected:
  void SetUp() override {
    CEditorTest::SetUp();
    Open();
    page = editor->GetArpView();
    ASSERT_NE(page, nullptr);
    Change(TAG_VIEW_PAGE, 0.f);  // the arpeggiator page is page 0 of the selector
    ASSERT_TRUE(page->isVisible());
  }

  CControl* PageControl(long tag) {
    for (long i = 0; i < page->getNbViews(); ++i) {
      CView* v = page->getView(i);
      if (v && v->isTypeOf("CControl") && static_cast<CControl*>(v)->getTag() == tag) return static_cast<CControl*>(v);
    }
    return nullptr;
  }
  // The user sets a control of the page.
  void Set(long tag, float value) {
    CControl* c = PageControl(tag);
    ASSERT_NE(c, nullptr) << tag;
    c->setValue(value);
    page->valueChanged(c);
  }
  void Press(long tag) {
    Set(tag, 1.f);
    Set(tag, 0.f);
  }
  int Int(unsigned int id) { return static_cast<int>(commands->GetIntParam(id)); }
  float Shown(long tag) {
    CControl* c = PageControl(tag);
    return c ? c->getValue() : -1000.f;
  }

  CArpView* page = nullptr;
};

TEST_F(ArpPageTest, ControlsWriteTheirParametersWithTheValueMapping) {
  struct CASE {
    long tag;
    float value;
    unsigned int id;
    float stored;
  };
  const CASE cases[] = {
      {PARAM_ARP_STEP_PITCH, 12.f, PARAM_ARP_STEP_PITCH, 12.f},               // pitch list index 12 is +12 semitones
      {PARAM_ARP_STEP_PITCH + 7, 30.f, PARAM_ARP_STEP_PITCH + 7, -6.f},       // index 30 is -6
      {PARAM_ARP_STEP_PITCH + 8, 60.f, PARAM_ARP_STEP_PITCH + 8, 0.f},        // an index past the list stores 0
      {PARAM_ARP_STEP_LENGTH, 4.f, PARAM_ARP_STEP_LENGTH, 7.f},               // fifth length entry is ratio index 7
      {PARAM_ARP_STEP_LENGTH + 1, 11.f, PARAM_ARP_STEP_LENGTH + 1, 17.f},     // last entry
      {PARAM_ARP_STEP_GATE, 0.25f, PARAM_ARP_STEP_GATE, 0.25f},               // step gate
      {PARAM_ARP_STEP_VELOCITY, 0.5f, PARAM_ARP_STEP_VELOCITY, 0.5f},         // step velocity
      {PARAM_ARP_STEP_TIE, 1.f, PARAM_ARP_STEP_TIE, 1.f},                     // tie
      {PARAM_ARP_STEPS, 7.f, PARAM_ARP_STEPS, 8.f},                           // arp steps: list index + 1
      {PARAM_TG_STEPS, 3.f, PARAM_TG_STEPS, 4.f},                             // gate steps: list index + 1
      {PARAM_ARP_RATE, 6.f, PARAM_ARP_RATE, 6.f},
      {PARAM_ARP_MODE, 2.f, PARAM_ARP_MODE, 2.f},
      {PARAM_ARP_OCTAVES, 1.f, PARAM_ARP_OCTAVES, 1.f},
      {PARAM_ARP_SHUFFLE, 0.3f, PARAM_ARP_SHUFFLE, 0.3f},
      {PARAM_ARP_GATE, 0.7f, PARAM_ARP_GATE, 0.7f},
      {PARAM_TG_RATE, 0.2f, PARAM_TG_RATE, 0.2f},
      {PARAM_TG_SMOOTH, 0.4f, PARAM_TG_SMOOTH, 0.4f},
      {PARAM_TG_MIX, 0.6f, PARAM_TG_MIX, 0.6f},
      {PARAM_TG_SYNC, 2.f, PARAM_TG_SYNC, 2.f},
  };
  for (const CASE& c : cases) {
    Set(c.tag, c.value);
    EXPECT_FLOAT_EQ(commands->GetFloatParam(c.id), c.stored) << c.tag;
  }
  // And back: updateAll shows the list index of each stored value.
  page->updateAll();
  EXPECT_EQ(Shown(PARAM_ARP_STEP_PITCH), 12.f);
  EXPECT_EQ(Shown(PARAM_ARP_STEP_PITCH + 7), 30.f);
  EXPECT_EQ(Shown(PARAM_ARP_STEP_LENGTH), 4.f);
  EXPECT_EQ(Shown(PARAM_ARP_STEP_LENGTH + 1), 11.f);
  EXPECT_EQ(Shown(PARAM_ARP_STEPS), 7.f);
  EXPECT_EQ(Shown(PARAM_TG_STEPS), 3.f);
  // A pitch outside -24..24 shows as "0", a length that is no list entry as
  // the first entry; a kick of the editor's own refresh reaches the page.
  commands->SetIntParam(PARAM_ARP_STEP_PITCH + 1, 40);
  commands->SetIntParam(PARAM_ARP_STEP_LENGTH + 2, 5);
  editor->updateAll();
  EXPECT_EQ(Shown(PARAM_ARP_STEP_PITCH + 1), 24.f);
  EXPECT_EQ(Shown(PARAM_ARP_STEP_LENGTH + 2), 0.f);
  // Every change went on to host automation.
  EXPECT_FALSE(Calls(audioMasterAutomate).empty());
}

TEST_F(ArpPageTest, SecondStepPageEditsSteps17To32) {
  Set(68213, 1.f);
  Set(PARAM_ARP_STEP_PITCH, 20.f);  // +4 on step 17
  Set(PARAM_ARP_STEP_VELOCITY, 0.125f);
  EXPECT_EQ(Int(PARAM_ARP_STEP_PITCH + 16), 4);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + 16), 0.125f);
  EXPECT_EQ(Int(PARAM_ARP_STEP_PITCH), 0);
  commands->SetIntParam(PARAM_ARP_STEP_PITCH + 17, static_cast<unsigned int>(-3));
  page->updateAll();
  EXPECT_EQ(Shown(PARAM_ARP_STEP_PITCH + 1), 27.f);
  Set(68213, 0.f);
  EXPECT_EQ(Shown(PARAM_ARP_STEP_PITCH + 1), 24.f);
}

TEST_F(ArpPageTest, GateRowsMirrorWithoutStereo) {
  Set(PARAM_TG_STEREO, 0.f);
  Set(PARAM_TG_STEP_LEFT + 3, 0.f);
  EXPECT_EQ(Int(PARAM_TG_STEP_LEFT + 3), 0);
  EXPECT_EQ(Int(PARAM_TG_STEP_RIGHT + 3), 0);
  Set(PARAM_TG_STEP_RIGHT + 7, 1.f);  // the right row leads too, and the left follows
  EXPECT_EQ(Int(PARAM_TG_STEP_LEFT + 7), 1);
  // With stereo on the rows are independent, and the right row shows its own.
  Set(PARAM_TG_STEREO, 1.f);
  Set(PARAM_TG_STEP_LEFT + 4, 0.f);
  Set(PARAM_TG_STEP_RIGHT + 4, 1.f);
  EXPECT_EQ(Int(PARAM_TG_STEP_LEFT + 4), 0);
  EXPECT_EQ(Int(PARAM_TG_STEP_RIGHT + 4), 1);
  EXPECT_EQ(Shown(PARAM_TG_STEP_RIGHT + 4), 1.f);
  // Stereo off again: the right row shows the left row.
  Set(PARAM_TG_STEREO, 0.f);
  EXPECT_EQ(Shown(PARAM_TG_STEP_RIGHT + 4), 0.f);
  EXPECT_EQ(Int(PARAM_TG_STEP_RIGHT + 4), 1);
}

TEST_F(ArpPageTest, GateRowsDoNotOverlapAndEachCellTakesItsOwnClick) {
  Set(PARAM_TG_STEREO, 1.f);  // stereo: each row holds its own steps
  for (long k = 0; k < 16; ++k) {
    CControl* left = PageControl(PARAM_TG_STEP_LEFT + k);
    CControl* right = PageControl(PARAM_TG_STEP_RIGHT + k);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_LE(left->getViewSize().bottom, right->getViewSize().top) << k;
    // A click just inside each row's edge where they meet.
    for (CControl* c : {left, right}) {
      const CRect r = c->getViewSize();
      const CCoord y = c == left ? r.bottom - 1 : r.top;
      const float before = c->getValue();
      const float other = (c == left ? right : left)->getValue();
      frame->simulateClick(CPoint(PAGE_X + (r.left + r.right) / 2, PAGE_Y + y));
      EXPECT_NE(c->getValue(), before) << c->getTag();
      EXPECT_EQ((c == left ? right : left)->getValue(), other) << c->getTag();
    }
  }
}

TEST_F(ArpPageTest, StepCountsOutsideTheirRangeShowTheNearestEntry) {
  const struct {
    unsigned int id;
    float stored;
    float shown;
  } cases[] = {{PARAM_ARP_STEPS, -2.2e9f, 0.f}, {PARAM_ARP_STEPS, -3e38f, 0.f}, {PARAM_ARP_STEPS, 3e38f, 0.f},
               {PARAM_ARP_STEPS, 1e9f, 31.f},    {PARAM_ARP_STEPS, 0.f, 0.f},     {PARAM_ARP_STEPS, 40.f, 31.f},
               {PARAM_TG_STEPS, -2.2e9f, 0.f},   {PARAM_TG_STEPS, 1e9f, 15.f},    {PARAM_TG_STEPS, 17.f, 15.f},
               {PARAM_TG_STEPS, 5.f, 4.f}};
  for (const auto& c : cases) {
    commands->SetFloatParam(c.id, c.stored);
    page->updateAll();
    EXPECT_EQ(Shown(c.id), c.shown) << c.id << " " << c.stored;
  }
}

TEST_F(ArpPageTest, ShiftsRotateTheFirstStepsOnAnyPage) {
  commands->SetIntParam(PARAM_ARP_STEPS, 4);
  for (unsigned int s = 0; s < 5; ++s) {
    commands->SetIntParam(PARAM_ARP_STEP_PITCH + s, s + 1);
    commands->SetIntParam(PARAM_ARP_STEP_LENGTH + s, s);
    commands->SetFloatParam(PARAM_ARP_STEP_VELOCITY + s, 0.1f * (s + 1));
  }
  Set(68211, 1.f);  // a press alone does nothing
  EXPECT_EQ(Int(PARAM_ARP_STEP_PITCH), 1);
  Set(68211, 0.f);
  const int right[5] = {4, 1, 2, 3, 5};
  for (unsigned int s = 0; s < 5; ++s) EXPECT_EQ(Int(PARAM_ARP_STEP_PITCH + s), right[s]) << s;
  EXPECT_EQ(Int(PARAM_ARP_STEP_LENGTH), 3);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY), 0.4f);
  Set(68213, 1.f);  // the shown page does not matter
  Press(68212);
  for (unsigned int s = 0; s < 5; ++s) EXPECT_EQ(Int(PARAM_ARP_STEP_PITCH + s), static_cast<int>(s + 1)) << s;
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + 3), 0.4f);
  // One step: nothing moves; a damaged count stays within the step arrays.
  commands->SetIntParam(PARAM_ARP_STEPS, 1);
  Press(68211);
  Press(68212);
  for (unsigned int s = 0; s < 5; ++s) EXPECT_EQ(Int(PARAM_ARP_STEP_PITCH + s), static_cast<int>(s + 1)) << s;
  commands->SetFloatParam(PARAM_ARP_STEPS, 1e9f);
  const unsigned int after = PARAM_TG_ON;
  const int gateOn = Int(after);
  Press(68211);
  EXPECT_EQ(Int(after), gateOn);
  EXPECT_EQ(Int(PARAM_ARP_STEP_PITCH + 1), 1);
}

TEST_F(ArpPageTest, ResetsRestoreTheFactoryBlocks) {
  Set(PARAM_ARP_STEPS, 3.f);
  Set(PARAM_ARP_RATE, 7.f);
  Set(PARAM_ARP_STEP_PITCH + 7, 0.f);
  Set(PARAM_ARP_STEP_VELOCITY, 0.2f);
  Set(PARAM_ARP_STEP_TIE, 1.f);
  commands->SetFloatParam(532, 5.f);
  Press(68259);
  EXPECT_EQ(Int(PARAM_ARP_STEPS), 16);
  EXPECT_EQ(Int(PARAM_ARP_RATE), 3);
  EXPECT_EQ(Int(532), 0);
  for (unsigned int s = 0; s < 32; ++s) {
    EXPECT_EQ(Int(PARAM_ARP_STEP_PITCH + s), 0);
    EXPECT_EQ(Int(PARAM_ARP_STEP_LENGTH + s), 0);
    EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_ARP_STEP_GATE + s), 1.f);
    EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + s), 1.f);
    EXPECT_EQ(Int(PARAM_ARP_STEP_TIE + s), 0);
  }
  EXPECT_EQ(Shown(PARAM_ARP_STEPS), 15.f);

  Set(PARAM_TG_STEREO, 1.f);
  Set(PARAM_TG_STEPS, 2.f);
  Set(PARAM_TG_STEP_LEFT, 0.f);
  Set(PARAM_TG_STEP_RIGHT + 1, 1.f);
  Press(68262);
  EXPECT_EQ(Int(PARAM_TG_STEPS), 16);
  EXPECT_EQ(Int(PARAM_TG_SYNC), 5);
  EXPECT_EQ(Int(PARAM_TG_STEREO), 0);
  const int pattern[16] = {1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0};
  for (unsigned int s = 0; s < 16; ++s) {
    EXPECT_EQ(Int(PARAM_TG_STEP_LEFT + s), pattern[s]) << s;
    EXPECT_EQ(Int(PARAM_TG_STEP_RIGHT + s), pattern[s]) << s;
  }
}

TEST_F(ArpPageTest, MouseDragsOnVelocityBarsAndClicksOnGateSteps) {
  // Step 3's bar: column x = 279 + 54, bar at x + 10, 79, 8 x 29 pixels.
  const CCoord left = PAGE_X + 279 + 54 + 10, top = PAGE_Y + 79;
  CPoint p(left + 4, top + 29 - 29 * 3 / 4);  // three quarters up
  frame->onMouseDown(p, kLButton);
  EXPECT_NEAR(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + 2), 0.75f, 0.04f);
  CPoint q(left + 4, p.y + 10);  // 10 pixels down
  frame->onMouseMoved(q, kLButton);
  const float coarse = commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + 2);
  EXPECT_NEAR(coarse, 0.75f - 10.f / 29.f, 0.04f);
  // Shift mid-drag: no jump, then ten times finer.
  frame->onMouseMoved(q, kLButton | kShift);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + 2), coarse);
  CPoint r(left + 4, q.y - 29);
  frame->onMouseMoved(r, kLButton | kShift);
  EXPECT_NEAR(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + 2), coarse + 0.1f, 0.01f);
  frame->onMouseUp(r, kLButton | kShift);
  // Far past the top holds at 1.
  CPoint high(left + 4, top + 20);
  frame->onMouseDown(high, kLButton);
  CPoint beyond(left + 4, top - 200);
  frame->onMouseMoved(beyond, kLButton);
  frame->onMouseUp(beyond, kLButton);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + 2), 1.f);
  // A double click empties the bar.
  frame->onMouseDown(high, kLButton | kDoubleClick);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_ARP_STEP_VELOCITY + 2), 0.f);
  frame->onMouseUp(high, kLButton);

  // A click on a gate step toggles it, and the right row follows.
  Set(PARAM_TG_STEREO, 0.f);
  const int before = Int(PARAM_TG_STEP_LEFT + 1);
  CPoint gate(PAGE_X + 41 + 12 + 6, PAGE_Y + 58);
  frame->onMouseDown(gate, kLButton);
  frame->onMouseUp(gate, kLButton);
  EXPECT_EQ(Int(PARAM_TG_STEP_LEFT + 1), before ? 0 : 1);
  EXPECT_EQ(Int(PARAM_TG_STEP_RIGHT + 1), before ? 0 : 1);
}

TEST_F(ArpPageTest, PageDrawsItsControls) {
  ASSERT_NE(frame, nullptr);
  // A gate step with any non-zero value draws as on; one at 0 shows the page.
  Set(PARAM_TG_STEREO, 1.f);
  commands->SetFloatParam(PARAM_TG_STEP_LEFT, 0.5f);
  commands->SetIntParam(PARAM_TG_STEP_LEFT + 1, 0);
  page->updateAll();
  EXPECT_EQ(Shown(PARAM_TG_STEP_LEFT), 0.f);  // GetIntParam truncates 0.5 to 0
  CControl* step = PageControl(PARAM_TG_STEP_LEFT + 2);
  ASSERT_NE(step, nullptr);
  step->setValue(0.5f);
  host->Dispatch(effEditIdle);
  frame->render();
  const CColor on = frame->getPixel(static_cast<long>(PAGE_X + 41 + 24 + 6), static_cast<long>(PAGE_Y + 60));
  const CColor off = frame->getPixel(static_cast<long>(PAGE_X + 41 + 12 + 6), static_cast<long>(PAGE_Y + 60));
  EXPECT_LT(on.red, 60);
  EXPECT_GT(off.red, 150);
  // A full velocity bar is lit at its top, an empty one is not.
  Set(PARAM_ARP_STEP_VELOCITY, 1.f);
  Set(PARAM_ARP_STEP_VELOCITY + 1, 0.f);
  host->Dispatch(effEditIdle);
  frame->render();
  const CColor full = frame->getPixel(static_cast<long>(PAGE_X + 279 + 10 + 4), static_cast<long>(PAGE_Y + 81));
  const CColor empty = frame->getPixel(static_cast<long>(PAGE_X + 279 + 27 + 10 + 4), static_cast<long>(PAGE_Y + 81));
  EXPECT_GT(full.blue, 150);
  EXPECT_LT(empty.blue, 60);
  if (const char* out = std::getenv("MORLAVINE_ARP_PAGE_PNG")) {
    EXPECT_TRUE(frame->writePNG(out));
  }
}

TEST(StepControls, CopiesAndTypes) {
  CGateStepButton button(CRect(0, 0, 12, 19), nullptr, PARAM_TG_STEP_LEFT);
  button.setValue(7.f);  // kept as it is, beyond the control's range
  EXPECT_EQ(button.getValue(), 7.f);
  EXPECT_TRUE(button.isTypeOf("CGateStepButton"));
  EXPECT_TRUE(button.isTypeOf("COnOffButton"));
  CBitmap* fill = new CBitmap("ArpVelocityFill.png");
  CArpSlider slider(CRect(0, 0, 8, 29), nullptr, PARAM_ARP_STEP_VELOCITY, fill, true);
  fill->forget();
  CView* copy = slider.newCopy();
  EXPECT_TRUE(copy->isTypeOf("CArpSlider"));
  copy->forget();
}

}  // namespace

}  // namespace arp_page_test
}  // namespace
