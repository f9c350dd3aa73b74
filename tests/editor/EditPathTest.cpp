// The edit path: a control's change reaches the engine through the command
// interface and the host through automation with the host index; changes
// from outside reach the control that shows the parameter now.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "editor/ListControl.h"
#include "editor/ModeSelector.h"
#include "editor/ModulatedKnob.h"
#include "editor/XYControl.h"
#include "editor/pages/Pages.h"
#include "engine/Params.h"
#include "engine/ParamIds.h"
#include "support/DrawProbe.h"

namespace {
namespace edit_path_test {

TEST_F(CEditorTest, KnobDragReachesTheEngineAndTheHostWithTheHostIndex) {
  Open();
  CControl* cutoff = Control(PARAM_OSC_CUTOFF);
  ASSERT_NE(cutoff, nullptr);
  const float before = commands->GetFloatParam(PARAM_OSC_CUTOFF);
  host->calls.clear();
  const CRect& r = cutoff->getViewSize();
  CPoint centre(r.left + 25, r.top + 25);
  frame->simulateDrag(centre, CPoint(centre.x, centre.y - 34));  // up 34 pixels: +0.2
  const float after = commands->GetFloatParam(PARAM_OSC_CUTOFF);
  EXPECT_NEAR(after, before + 0.2f, 1e-4f);
  EXPECT_FLOAT_EQ(cutoff->getValue(), after);

  const int index = Params::SynthParamToVstParam(PARAM_OSC_CUTOFF);
  ASSERT_GE(index, 0);
  std::vector<HOST_CALL> automate = Calls(audioMasterAutomate);
  ASSERT_FALSE(automate.empty());
  for (const HOST_CALL& c : automate) EXPECT_EQ(c.index, index);
  EXPECT_FLOAT_EQ(automate.back().opt, after);
  // The drag is bracketed as one gesture on the same host index.
  ASSERT_EQ(Calls(audioMasterBeginEdit).size(), 1u);
  ASSERT_EQ(Calls(audioMasterEndEdit).size(), 1u);
  EXPECT_EQ(Calls(audioMasterBeginEdit)[0].index, index);
}

TEST_F(CEditorTest, PlainSettingsAutomateTheNewValueAndRemapTheirLists) {
  Open();
  struct CASE {
    long tag;
    float index;
    int stored;
  } cases[] = {
      {PARAM_OSC_OCTAVE, 0, 4},     {PARAM_OSC_OCTAVE, 9, -5}, {PARAM_OSC_OCTAVE, 12, 0},  // octave; beyond the list: 0
      {PARAM_OSC_SEMITONE, 14, -7}, {PARAM_OSC_SEMITONE, 15, 0},                           // semitone
      {PARAM_TRANSPOSE, 0, 24},     {PARAM_TRANSPOSE, 49, 0},                              // transpose
      {PARAM_BEND_RANGE, 48, -24},                                                          // bend range
      {PARAM_MAX_VOICES, 8, 12},    {PARAM_MAX_VOICES, 12, 8},                             // maximum voices
      {PARAM_UNISON_COUNT, 3, 4},                                                           // unison count
      {PARAM_BUS_ORDER, 0, 1},      {PARAM_BUS_ORDER, 1, 0},                               // stage order
      {PARAM_VOICE_MODE, 2, 2},                                                             // plain list
  };
  for (const CASE& c : cases) {
    host->calls.clear();
    Change(c.tag, c.index);
    EXPECT_EQ(static_cast<int>(commands->GetFloatParam(static_cast<unsigned int>(c.tag))), c.stored) << c.tag;
    int index = Params::SynthParamToVstParam(static_cast<unsigned int>(c.tag));
    std::vector<HOST_CALL> automate = Calls(audioMasterAutomate);
    if (index < 0) {
      EXPECT_TRUE(automate.empty()) << c.tag;
    } else {
      ASSERT_EQ(automate.size(), 1u) << c.tag;
      EXPECT_EQ(automate[0].index, index);
      EXPECT_FLOAT_EQ(automate[0].opt, static_cast<float>(c.stored)) << c.tag;  // not the last block's value
    }
  }
  // Backward: a stored value outside the table shows the neutral entry.
  commands->SetIntParam(PARAM_MAX_VOICES, 10);
  editor->updateMainView();
  EXPECT_EQ(Control(PARAM_MAX_VOICES)->getValue(), 7.f);
  commands->SetIntParam(PARAM_OSC_OCTAVE, static_cast<unsigned int>(-3));
  editor->updateMainView();
  EXPECT_EQ(Control(PARAM_OSC_OCTAVE)->getValue(), 7.f);
}

TEST_F(CEditorTest, OversamplingSegmentsAndMatrixMenus) {
  Open();
  const int stored[3] = {2, 0, 1};
  for (int s = 0; s < 3; ++s) {
    Change(TAG_OVERSAMPLING, static_cast<float>(s));
    EXPECT_EQ(commands->GetIntParam(PARAM_OVERSAMPLING), static_cast<unsigned int>(stored[s]));
  }
  // Matrix page 1 (slots 6-11): the first row edits slot 6.
  Change(TAG_MODMTX_PAGE, 1.f);
  Change(392, 1.f);  // target menu position 1 -> target 2
  EXPECT_EQ(commands->GetIntParam(PARAM_MOD_TARGET + 6), 2u);
  Change(362, 13.f);  // source menu position 13 -> source 18
  EXPECT_EQ(commands->GetIntParam(PARAM_MOD_SOURCE + 6), 18u);
  Change(331, 0.75f);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_MOD_DEPTH + 6), 0.75f);
  // A stored target 1 has no menu entry: the row shows position 0.
  commands->SetIntParam(PARAM_MOD_TARGET + 6, 1);
  editor->updateMainView();
  EXPECT_EQ(Control(PARAM_MOD_TARGET)->getValue(), 0.f);
}

TEST_F(CEditorTest, OutsideChangesMoveTheControlShownForTheParameterNow) {
  Open();
  // Page knobs register with the tag of instance 0 of their group.
  CModulatedKnob* attack = new CModulatedKnob(CRect(0, 0, 30, 30), editor, editor, 136, nullptr, nullptr, 0, 0.f);
  CModulatedKnob* reverb = new CModulatedKnob(CRect(40, 0, 70, 30), editor, editor, 185, nullptr, nullptr, 0, 0.f);
  editor->GetModView()->addView(attack);
  editor->GetModView()->addView(reverb);
  ASSERT_EQ(editor->GetRegisteredKnob(136), attack);
  editor->GetSelectors()[1] = 2;  // the third envelope
  editor->UpdateParamValue(PARAM_ENV_ATTACK + 2, 0.625f);
  EXPECT_FLOAT_EQ(attack->getValue(), 0.625f);
  editor->UpdateParamValue(PARAM_ENV_ATTACK + 1, 0.125f);
  EXPECT_FLOAT_EQ(attack->getValue(), 0.625f);
  // The effects page shows instance 1 (slot 0 holds delay 2).
  commands->SetIntParam(PARAM_FXMTX_CELL_FX, 4);
  editor->updateAll();  // a preset load ends with the editor rereading its pages
  editor->UpdateParamValue(PARAM_FX_REVERB + 1, 0.375f);
  EXPECT_FLOAT_EQ(reverb->getValue(), 0.375f);
  editor->UpdateParamValue(PARAM_FX_REVERB, 0.875f);
  EXPECT_FLOAT_EQ(reverb->getValue(), 0.375f);

  // Matrix rows follow the shown page.
  Change(TAG_MODMTX_PAGE, 2.f);
  editor->UpdateParamValue(PARAM_MOD_SOURCE + 12, 5.f);  // slot 12: first row of page 2
  EXPECT_EQ(Control(PARAM_MOD_SOURCE)->getValue(), 5.f);
  Change(TAG_MODMTX_PAGE, 1.f);
  CControl* row = Control(PARAM_MOD_SOURCE);
  float shown = row->getValue();
  editor->UpdateParamValue(PARAM_MOD_SOURCE + 12, 7.f);
  EXPECT_EQ(row->getValue(), shown);

  // A host change of a main-window knob.
  host->effect->setParameter(Params::SynthParamToVstParam(PARAM_MASTER_LEVEL), 0.25f);
  EXPECT_FLOAT_EQ(Control(PARAM_MASTER_LEVEL)->getValue(), 0.25f);
  EXPECT_TRUE(Control(PARAM_MASTER_LEVEL)->isDirty());
  // Parameters without a control on screen move nothing and do not fail.
  editor->UpdateParamValue(PARAM_MASTER_GLIDE, 0.3f);
  editor->UpdateParamValue(67157, 0.3f);
  editor->UpdateParamValue(99999, 0.3f);
}

TEST_F(CEditorTest, ShownInstancesOffsetThePageTags) {
  Open();
  unsigned int* sel = editor->GetSelectors();
  sel[1] = 2;  // third envelope
  sel[0] = 1;  // second LFO
  sel[2] = 3;  // fourth MSEG
  EXPECT_EQ(editor->TagToSynthParam(PARAM_ENV_ATTACK), PARAM_ENV_ATTACK + 2);
  EXPECT_EQ(editor->TagToSynthParam(PARAM_ENV_RELEASE), PARAM_ENV_RELEASE + 2);
  EXPECT_EQ(editor->TagToSynthParam(PARAM_LFO_RATE), PARAM_LFO_RATE + 1);
  EXPECT_EQ(editor->TagToSynthParam(PARAM_MSEG_RATE), PARAM_MSEG_RATE + 3);
  EXPECT_EQ(editor->TagToSynthParam(PARAM_MASTER_GLIDE), -1);
  EXPECT_EQ(editor->TagToSynthParam(PARAM_TRANSPOSE), -1);
  EXPECT_EQ(editor->TagToSynthParam(PARAM_UNISON_DETUNE), PARAM_UNISON_DETUNE);
  Change(TAG_MODMTX_PAGE, 3.f);
  EXPECT_EQ(editor->TagToSynthParam(PARAM_MOD_DEPTH), PARAM_MOD_DEPTH + 18);
  // Effects page: the selected slot's effect instance offsets 185-330.
  sel[4] = 5;
  commands->SetIntParam(PARAM_FXMTX_CELL_FX + 5, 4);  // delay, instance 1
  editor->updateAll();
  EXPECT_EQ(editor->TagToSynthParam(PARAM_FX_REVERB), PARAM_FX_REVERB + 1);
  commands->SetIntParam(PARAM_FXMTX_CELL_FX + 5, 21);  // no effect
  editor->updateAll();
  EXPECT_EQ(editor->TagToSynthParam(PARAM_FX_REVERB), PARAM_FX_REVERB);
}

TEST_F(CEditorTest, MorphPadDragAutomatesBothAxesXFirst) {
  Open();
  CXYControl* pad = editor->GetMorphPad();
  ASSERT_NE(pad, nullptr);
  const int xIndex = Params::SynthParamToVstParam(PARAM_MACRO);
  const int yIndex = Params::SynthParamToVstParam(PARAM_MACRO + 1);
  host->calls.clear();
  const CRect& r = pad->getViewSize();
  frame->simulateDrag(CPoint(r.left + 10, r.bottom - 10), CPoint(r.left + 40, r.bottom - 40), kLButton, 1);
  EXPECT_NEAR(commands->GetFloatParam(PARAM_MACRO), 0.2f, 1e-5f);
  EXPECT_NEAR(commands->GetFloatParam(PARAM_MACRO + 1), 0.2f, 1e-5f);
  std::vector<HOST_CALL> automate = Calls(audioMasterAutomate);
  if (xIndex >= 0 && yIndex >= 0) {
    ASSERT_EQ(automate.size(), 2u);
    EXPECT_EQ(automate[0].index, xIndex);
    EXPECT_EQ(automate[1].index, yIndex);
  }
  // A pad's axis report: X first, then Y, then nothing.
  pad->SetX(0.5f);
  pad->SetY(0.6f);
  EXPECT_EQ(editor->TagToSynthParam(TAG_MORPH_XY), PARAM_MACRO);
  EXPECT_EQ(editor->TagToSynthParam(TAG_MORPH_XY), PARAM_MACRO + 1);
  EXPECT_EQ(editor->TagToSynthParam(TAG_MORPH_XY), -1);
}

TEST_F(CEditorTest, OscillatorPadMovesItsKnobsOnlyAtTheNextTick) {
  Open();
  CXYControl* pad0 = editor->GetOscPad(0);
  CXYControl* pad2 = editor->GetOscPad(2);
  const float x0 = Control(PARAM_OSC_MORPH_X)->getValue();
  pad0->SetX(0.9f);
  pad0->SetY(0.8f);
  editor->valueChanged(pad0);
  pad2->SetX(0.3f);
  pad2->SetY(0.4f);
  editor->valueChanged(pad2);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_OSC_MORPH_X), 0.9f);
  EXPECT_FLOAT_EQ(commands->GetFloatParam(PARAM_OSC_MORPH_Y + 2), 0.4f);
  EXPECT_EQ(Control(PARAM_OSC_MORPH_X)->getValue(), x0);  // not yet
  EXPECT_EQ(editor->GetPendingPadRefresh(), 2);
  editor->notify(nullptr, CVSTGUITimer::kMsgTimer);
  EXPECT_FLOAT_EQ(Control(PARAM_OSC_MORPH_X + 2)->getValue(), 0.3f);
  EXPECT_FLOAT_EQ(Control(PARAM_OSC_MORPH_Y + 2)->getValue(), 0.4f);
  EXPECT_EQ(Control(PARAM_OSC_MORPH_X)->getValue(), x0);  // only the last oscillator moved
  EXPECT_EQ(editor->GetPendingPadRefresh(), -1);
  // Outside changes of the morph parameters move the pads.
  editor->UpdateParamValue(PARAM_MACRO + 1, 0.7f);
  EXPECT_FLOAT_EQ(editor->GetMorphPad()->GetY(), 0.7f);
  editor->UpdateParamValue(PARAM_OSC_MORPH_X + 1, 0.25f);
  EXPECT_FLOAT_EQ(editor->GetOscPad(1)->GetX(), 0.25f);
}

// Host automation from another thread between two ticks: each control
// takes the last value once and its area is redrawn once; values it
// already shows redraw nothing. Over the kinds of controls a parameter
// can move: a knob, an oscillator's pad, a matrix row's source list and
// amount.
TEST_F(CEditorTest, ChangesBetweenTwoTicksRedrawEachControlOnceWithTheLastValue) {
  Open();
  struct CASE {
    unsigned int id;
    float last;
  };
  const CASE cases[] = {{132, 0.3125f}, {PARAM_OSC_MORPH_X, 0.8125f}, {PARAM_MOD_SOURCE, 5.f}, {PARAM_MOD_DEPTH, 0.25f}};
  std::vector<CView*> shown;
  std::vector<CDrawProbe*> probes;
  for (const CASE& c : cases) {
    CView* view = c.id == PARAM_OSC_MORPH_X ? static_cast<CView*>(editor->GetOscPad(0)) : editor->getControlByParam(c.id);
    ASSERT_NE(view, nullptr) << c.id;
    CRect r = view->getViewSize();
    CPoint topLeft(r.left, r.top);
    view->localToFrame(topLeft);
    probes.push_back(new CDrawProbe(CRect(topLeft.h, topLeft.v, topLeft.h + r.width(), topLeft.v + r.height())));
    frame->addView(probes.back());
    shown.push_back(view);
  }
  editor->idle();

  // The host thread sends every value many times; the last one counts.
  auto automate = [&](bool repeatLast) {
    std::thread host([&] {
      for (int k = 0; k < 200; ++k)
        for (const CASE& c : cases) {
          const float v = repeatLast || k == 199 ? c.last : c.last * static_cast<float>(k) / 200.f;
          editor->UpdateParamValue(c.id, std::floor(c.last) == c.last ? std::floor(v) : v);
        }
    });
    host.join();
  };
  for (CDrawProbe* p : probes) p->draws = 0;
  const unsigned int updates = editor->GetUpdateCount();
  automate(false);
  EXPECT_EQ(editor->GetUpdateCount(), updates);  // recorded, not applied yet
  editor->idle();
  EXPECT_EQ(editor->GetUpdateCount(), updates + 4);
  for (size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(probes[i]->draws, 1);
  }
  EXPECT_FLOAT_EQ(Control(132)->getValue(), 0.3125f);
  EXPECT_FLOAT_EQ(editor->GetOscPad(0)->GetX(), 0.8125f);
  EXPECT_FLOAT_EQ(editor->getControlByParam(PARAM_OSC_MORPH_X)->getValue(), 0.8125f);
  EXPECT_FLOAT_EQ(editor->getControlByParam(PARAM_MOD_SOURCE)->getValue(), 5.f);
  EXPECT_FLOAT_EQ(editor->getControlByParam(PARAM_MOD_DEPTH)->getValue(), 0.25f);

  // The same values again: nothing to redraw.
  automate(true);
  editor->idle();
  for (size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(probes[i]->draws, 1);
  }
  EXPECT_FALSE(frame->needsRedraw());
}

TEST_F(CEditorTest, RenderThreadUpdatesAreSafeAcrossOpenAndClose) {
  // Closed: nothing happens and nothing fails.
  editor->UpdateParamValue(PARAM_MACRO, 0.5f);
  editor->UpdateParamValue(PARAM_OSC_CUTOFF, 0.5f);
  EXPECT_EQ(editor->GetUpdateCount(), 0u);

  std::atomic<bool> stop{false};
  std::atomic<unsigned int> sent{0};
  std::thread render([&] {
    unsigned int k = 0;
    while (!stop.load()) {
      editor->UpdateParamValue(PARAM_OSC_CUTOFF + (k % 4), static_cast<float>(k % 100) / 100.f);
      editor->UpdateParamValue(PARAM_MACRO, 0.5f);
      ++k;
      sent.store(k);
    }
  });
  while (sent.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 8; ++i) {
    Open();
    Close();
  }
  Open();
  const unsigned int before = sent.load();
  while (sent.load() < before + 100) std::this_thread::yield();  // some updates meet the open window
  stop.store(true);
  render.join();
  EXPECT_GT(sent.load(), 0u);
  editor->UpdateParamValue(PARAM_OSC_CUTOFF + 1, 0.125f);
  EXPECT_FLOAT_EQ(Control(PARAM_OSC_CUTOFF + 1)->getValue(), 0.125f);
  Close();
}

}  // namespace edit_path_test
}  // namespace
