// The effect chain of an oscillator: slot rebuild rules, the buzz and
// feedback amounts it publishes, processing order, level and pan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "StageFixture.h"
#include "dsp/OscAmountEffects.h"
#include "dsp/OscEffects.h"
#include "dsp/Scissor.h"
#include "dsp/SubOsc.h"
#include "dsp/Brilliance.h"

namespace {
namespace osc_effects_test {

namespace {

const unsigned int OSC = 1;

class OscEffectsTest : public StageFixture {
 protected:
  void SetUp() override {
    for (unsigned int s = 0; s < 4; ++s) {
      SetType(s, 99.0f);
      Set(PARAM_OSC_FX_AMOUNT + 4 * s + OSC, 0.0f);
    }
    Set(PARAM_OSC_LEVEL + OSC, 0.5f);
    Set(PARAM_OSC_PAN + OSC, 0.5f);
    SetPitchHz(220.0f);
  }
  void SetType(unsigned int slot, float type) { Set(PARAM_OSC_FX_TYPE + 4 * slot + OSC, type); }
  void SetAmount(unsigned int slot, float a) { Set(PARAM_OSC_FX_AMOUNT + 4 * slot + OSC, a); }
  std::unique_ptr<COscEffects> Chain() {
    auto c = std::make_unique<COscEffects>(&f.synth);
    c->SetInstance(OSC);
    c->SetSampleRate(Rate());
    c->SetBlockSize(N());
    c->RebuildOscFX();
    return c;
  }
  // One block through the whole chain (no filter or drive between).
  void Run(COscEffects& c, CVoice* v, std::vector<float>& l, std::vector<float>& r) {
    c.UpdateParams(HOST_N);
    c.PreProcess(v, l.data(), r.data(), N());
    c.ProcessSlots(v, l.data(), N());
    c.ProcessOutput(v, l.data(), r.data(), N());
  }
  int TypeIn(COscEffects& c, unsigned int slot) {
    IOscEffect* e = c.GetSlot(slot);
    return e ? static_cast<int>(e->GetType()) : -1;
  }
};

TEST_F(OscEffectsTest, RebuildFillsSlotsWithOneBuzzAndOneFeedPerOscillator) {
  struct CASE {
    float types[4];
    int expect[4];
  };
  const CASE cases[] = {
      {{0, 0, 4, 4}, {0, -1, 4, -1}},
      {{4, 0, 4, 0}, {4, 0, -1, -1}},
      {{3, 1, 1, 2}, {3, 1, 1, 2}},
      {{6, 5, 5, 6}, {6, 5, 5, 6}},
      {{7, 100, -3, NAN}, {-1, -1, -1, -1}},
      {{6.9f, 1e30f, INFINITY, -0.5f}, {6, -1, -1, 0}},
  };
  for (const CASE& c : cases) {
    // Straight into the live image, past the store's checks: how a damaged
    // image reaches the chain.
    for (unsigned int s = 0; s < 4; ++s) f.params.GetPreset()->data[PARAM_OSC_FX_TYPE + 4 * s + OSC] = c.types[s];
    auto chain = Chain();
    for (unsigned int s = 0; s < 4; ++s) EXPECT_EQ(TypeIn(*chain, s), c.expect[s]) << "slot " << s;
  }
}

TEST_F(OscEffectsTest, PreProcessPublishesSummedAmountsOrNull) {
  auto v = NewVoice();
  std::vector<float> l(N(), 0.25f), r(N(), 0.0f);
  // No buzz or feed slot: both pointers null, even after a block that had them.
  SetType(0, 0.0f);
  SetType(1, 0.0f);
  SetType(2, 4.0f);
  SetType(3, 4.0f);
  SetAmount(0, 0.3f);
  SetAmount(1, 0.2f);
  SetAmount(2, 0.5f);
  SetAmount(3, 0.25f);
  auto chain = Chain();
  chain->UpdateParams(HOST_N);
  chain->PreProcess(v.get(), l.data(), r.data(), N());
  const float* buzz = f.synth.GetBuzzParam(OSC);
  const float* feed = f.synth.GetFeedbackParam(OSC);
  ASSERT_NE(buzz, nullptr);
  ASSERT_NE(feed, nullptr);
  for (unsigned int j = 0; j < HOST_N; ++j) {
    ASSERT_NEAR(buzz[j], 0.5f, 1e-6f);
    ASSERT_NEAR(feed[j], 0.2f * 0.75f, 1e-6f);
  }
  for (float x : l) ASSERT_EQ(x, 0.25f);  // the audio is not touched
  // Other oscillators' pointers stay as they were.
  EXPECT_EQ(f.synth.GetBuzzParam(0), nullptr);

  // One feed slot at 1, then two.
  for (unsigned int s = 0; s < 4; ++s) SetType(s, 99.0f);
  SetType(1, 4.0f);
  SetAmount(1, 1.0f);
  chain->RebuildOscFX();
  chain->UpdateParams(HOST_N);
  chain->PreProcess(v.get(), l.data(), r.data(), N());
  EXPECT_EQ(f.synth.GetBuzzParam(OSC), nullptr);
  ASSERT_NE(f.synth.GetFeedbackParam(OSC), nullptr);
  EXPECT_NEAR(f.synth.GetFeedbackParam(OSC)[HOST_N - 1], 0.2f, 1e-6f);
  SetType(3, 4.0f);
  SetAmount(3, 1.0f);
  chain->RebuildOscFX();
  chain->UpdateParams(HOST_N);
  chain->PreProcess(v.get(), l.data(), r.data(), N());
  EXPECT_NEAR(f.synth.GetFeedbackParam(OSC)[0], 0.4f, 1e-6f);

  for (unsigned int s = 0; s < 4; ++s) SetType(s, 1.0f);
  chain->RebuildOscFX();
  chain->UpdateParams(HOST_N);
  chain->PreProcess(v.get(), l.data(), r.data(), N());
  EXPECT_EQ(f.synth.GetBuzzParam(OSC), nullptr);
  EXPECT_EQ(f.synth.GetFeedbackParam(OSC), nullptr);
}

TEST_F(OscEffectsTest, AudioRateSourcesOnTheAmountReachThePublishedBuffer) {
  SetType(2, 0.0f);
  SetAmount(2, 0.25f);
  mod.AddSource(PARAM_OSC_FX_AMOUNT + 8 + OSC, 1.0f, 1.0f);  // +1 at full depth: clamped to 1
  SetType(3, 0.0f);
  SetAmount(3, 0.0f);
  mod.AddSource(PARAM_OSC_FX_AMOUNT + 12 + OSC, 0.5f, 0.0f);  // -0.5: clamped to 0
  auto chain = Chain();
  auto v = NewVoice();
  std::vector<float> l(N()), r(N());
  chain->UpdateParams(HOST_N);
  chain->PreProcess(v.get(), l.data(), r.data(), N());
  ASSERT_NE(f.synth.GetBuzzParam(OSC), nullptr);
  EXPECT_NEAR(f.synth.GetBuzzParam(OSC)[3], 1.0f, 1e-6f);
}

TEST_F(OscEffectsTest, SlotsRunBeforeTheFilterAndBrillianceAfterItWhateverTheSlot) {
  // Types 3, 1, 1, 2: scissor (slot 1), scissor (slot 2), sub (slot 3), then
  // brilliance (slot 0), checked against the effects applied one by one.
  SetType(0, 3.0f);
  SetType(1, 1.0f);
  SetType(2, 1.0f);
  SetType(3, 2.0f);
  for (unsigned int s = 0; s < 4; ++s) SetAmount(s, 0.6f);
  Set(PARAM_OSC_PAN + OSC, 0.0f);  // left = the chain's mono signal at unity

  auto v = NewVoice();
  v->GetOscState(OSC)->phase = 0.3f;
  auto chain = Chain();
  chain->Reset(v.get());
  std::vector<float> in = Sine(N(), 220.0, Rate(), 0.5);
  std::vector<float> l = in, r(N());
  Run(*chain, v.get(), l, r);

  auto w = NewVoice();
  w->GetOscState(OSC)->phase = 0.3f;
  CBrilliance brill(&f.synth);
  CScissor sc1(&f.synth), sc2(&f.synth);
  CSubOsc sub(&f.synth);
  IOscEffect* order[4] = {&sc1, &sc2, &sub, &brill};
  const unsigned int slots[4] = {1, 2, 3, 0};
  for (unsigned int k = 0; k < 4; ++k) {
    order[k]->SetInstance(OSC, slots[k]);
    order[k]->SetSampleRate(Rate());
    order[k]->Reset(w.get());
  }
  std::vector<float> expect = in, brillFirst = in;
  for (IOscEffect* e : order) {
    e->UpdateParams(HOST_N);
    e->Process(w.get(), expect.data(), N());
  }
  for (unsigned int i = 0; i < N(); ++i) ASSERT_NEAR(l[i], expect[i], 1e-6f) << i;

  // Brilliance first would sound different.
  auto u = NewVoice();
  u->GetOscState(OSC)->phase = 0.3f;
  for (IOscEffect* e : order) e->Reset(u.get());
  IOscEffect* wrong[4] = {&brill, &sc1, &sc2, &sub};
  for (IOscEffect* e : wrong) e->Process(u.get(), brillFirst.data(), N());
  double diff = 0.0;
  for (unsigned int i = 0; i < N(); ++i) diff = std::max(diff, std::fabs(double(brillFirst[i]) - l[i]));
  EXPECT_GT(diff, 0.01);
}

TEST_F(OscEffectsTest, LevelAndPanLaws) {
  struct CASE {
    float level, pan, unisonShift;
    float left, right;  // gains
  };
  const CASE cases[] = {
      {0.5f, 0.5f, 0.0f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.0f, 2.0f, 2.0f}, {0.7f, 0.0f, 0.0f, 1.96f, 0.0f},
      {0.5f, 1.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 0.0f, 1.0f}, {0.5f, 0.5f, -1.0f, 1.0f, 0.0f},
      {0.0f, 0.3f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.25f, 0.5f, 0.5f, 0.5f},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.pan << " " << c.unisonShift);
    Set(PARAM_OSC_LEVEL + OSC, c.level);
    Set(PARAM_OSC_PAN + OSC, c.pan);
    f.synth.SetUnisonPanShift(2, c.unisonShift);
    auto chain = Chain();
    auto v = NewVoice(60, 2);
    std::vector<float> l(N(), 0.8f), r(N(), 5.0f);
    Run(*chain, v.get(), l, r);
    for (unsigned int i = 0; i < N(); ++i) {
      ASSERT_NEAR(l[i], 0.8f * c.left, 1e-5f);
      ASSERT_NEAR(r[i], 0.8f * c.right, 1e-5f);
    }
  }
}

TEST_F(OscEffectsTest, LevelAndPanRampsStepOncePerControlStep) {
  // While level or pan ramps the gains follow them once per control step:
  // each sample gets the gains of its step's values, bit for bit; held
  // again, one pair of gains serves the block.
  for (unsigned int k : {2u, 4u}) {
    SetOversampling(k);
    Set(PARAM_OSC_LEVEL + OSC, 0.3f);
    Set(PARAM_OSC_PAN + OSC, 0.2f);
    auto chain = Chain();
    auto v = NewVoice(60, 0);
    for (unsigned int block = 0; block < 3; ++block) {
      if (block == 1) {
        f.params.SetParam(PARAM_OSC_LEVEL + OSC, 0.9f);
        f.params.SetParam(PARAM_OSC_PAN + OSC, 0.7f);
        f.params.Update();
        f.params.ClearStatus();
      }
      std::vector<float> l(N()), r(N(), 5.0f);
      for (unsigned int i = 0; i < N(); ++i) l[i] = std::sin(0.01f * static_cast<float>(i)) + 0.25f;
      const std::vector<float> in = l;
      Run(*chain, v.get(), l, r);
      const float* level = f.synth.GetParamPointer(PARAM_OSC_LEVEL + OSC);
      const float* pan = f.synth.GetParamPointer(PARAM_OSC_PAN + OSC);
      EXPECT_EQ(block == 0, level[0] == level[HOST_N - 1]) << "the ramp starts in block 1";
      for (unsigned int i = 0; i < N(); ++i) {
        const float lv = level[i / k], p = pan[i / k];
        const float g = 4.0f * lv * lv;
        const float gl = (1.0f - p) * g * in[i], gr = p * g * in[i];
        ASSERT_EQ(std::memcmp(&l[i], &gl, sizeof(float)), 0) << "oversampling " << k << " block " << block << " sample " << i;
        ASSERT_EQ(std::memcmp(&r[i], &gr, sizeof(float)), 0) << "oversampling " << k << " block " << block << " sample " << i;
      }
    }
  }
}

TEST_F(OscEffectsTest, EmptyAndZeroAmountSlotsLeaveTheSignalBitExact) {
  Set(PARAM_OSC_PAN + OSC, 0.0f);  // unity on the left
  for (float t : {1.0f, 2.0f, 3.0f, 5.0f, 6.0f}) {
    SCOPED_TRACE(t);
    for (unsigned int s = 0; s < 4; ++s) SetType(s, t);
    auto chain = Chain();
    auto v = NewVoice();
    chain->Reset(v.get());
    std::vector<float> in = Sine(N(), 313.0, Rate(), 0.7);
    std::vector<float> l = in, r(N());
    for (int b = 0; b < 3; ++b) {
      l = in;
      Run(*chain, v.get(), l, r);
      ASSERT_EQ(l, in);
    }
  }
}

TEST_F(OscEffectsTest, ZeroDepthSourceEngagesTheEffectAtAmountZero) {
  // Engaged at a = 0: every type passes the signal (the shelf to rounding),
  // and the phases run.
  for (unsigned int t : {1u, 2u, 3u, 5u, 6u}) {
    SCOPED_TRACE(t);
    mod.Clear();
    mod.AddSource(PARAM_OSC_FX_AMOUNT + OSC, 0.7f, 0.5f);
    SetType(0, static_cast<float>(t));
    auto chain = Chain();
    auto v = NewVoice();
    chain->Reset(v.get());
    IOscEffect* e = chain->GetSlot(0);
    ASSERT_NE(e, nullptr);
    std::vector<float> in = Sine(N(), 313.0, Rate(), 0.7), x = in;
    e->UpdateParams(HOST_N);
    e->Process(v.get(), x.data(), N());
    for (unsigned int i = 0; i < N(); ++i) ASSERT_NEAR(x[i], in[i], t == 3 ? 1e-5f : 0.0f) << i;
  }
}

TEST_F(OscEffectsTest, ZeroAmountSlotsMoveTheirPhasesAsAnEngagedSlotAtZero) {
  // A bypassed slot skips its gate or saw but must leave its phases where
  // the effect running at a = 0 leaves them, so that raising the amount
  // later in the note sounds the same either way. Low and high notes: the
  // bypassed phases take shortcuts at slow rates and at whole-cycle steps.
  for (float hz : {55.0f, 220.0f, 2000.0f, 6000.0f})
  for (unsigned int t : {1u, 2u, 5u, 6u}) {
    SCOPED_TRACE(t);
    SCOPED_TRACE(hz);
    SetPitchHz(hz);
    SetType(0, static_cast<float>(t));
    auto phasesAfter = [&](bool engaged, int blocks) {
      mod.Clear();
      if (engaged) mod.AddSource(PARAM_OSC_FX_AMOUNT + OSC, 0.7f, 0.5f);
      auto chain = Chain();
      auto v = NewVoice();
      chain->Reset(v.get());
      IOscEffect* e = chain->GetSlot(0);
      std::vector<float> in = Sine(N(), 313.0, Rate(), 0.7);
      for (int b = 0; b < blocks; ++b) {
        std::vector<float> x = in;
        e->UpdateParams(HOST_N);
        e->Process(v.get(), x.data(), N());
      }
      const OSC_FX_STATE* s = v->GetOscFXState(OSC);
      return std::vector<float>{s->scissorPhase[0], s->subPhase[0], s->ringer[0][0], s->ringer[0][1],
                                s->chipPhase[0]};
    };
    const std::vector<float> bypassed = phasesAfter(false, 5);
    EXPECT_EQ(bypassed, phasesAfter(true, 5));
    // The phases did move (at high notes a chip gate's steps are whole
    // cycles: its phase can come back to where it was).
    if (hz <= 220.0f) {
      EXPECT_NE(bypassed, phasesAfter(false, 0));
    }
  }
}

TEST_F(OscEffectsTest, ZeroAmountSlotsFollowAPitchThatMovesWithinTheBlock) {
  // The bypassed phases take a stretch of control steps at one pitch in one
  // go: stretches of every length, ending anywhere in a group of four steps
  // and at the block's end, across a NaN step and signed zeros, must leave
  // the phases where the engaged effect at a = 0 leaves them.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<unsigned int>> runs = {
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 19}, {64}, {63, 1}, {3, 61}, {21, 21, 22}, {4, 4, 4, 4, 5, 43}};
  for (unsigned int t : {1u, 2u, 5u, 6u})
  for (size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(t);
    SCOPED_TRACE(r);
    SetType(0, static_cast<float>(t));
    auto phasesAfter = [&](bool engaged) {
      mod.Clear();
      if (engaged) mod.AddSource(PARAM_OSC_FX_AMOUNT + OSC, 0.7f, 0.5f);
      auto chain = Chain();
      auto v = NewVoice();
      chain->Reset(v.get());
      IOscEffect* e = chain->GetSlot(0);
      const std::vector<float> in = Sine(N(), 313.0, Rate(), 0.7);
      for (int b = 0; b < 4; ++b) {
        // A new pitch at every run, a different pattern of values per block.
        unsigned int j = 0, k = 0;
        for (unsigned int len : runs[r]) {
          const float hz = 110.0f * static_cast<float>(1 + (k + static_cast<unsigned int>(b)) % 5);
          for (unsigned int m = 0; m < len && j < HOST_N; ++m) pitch[j++] = hz / Rate();
          ++k;
        }
        if (b == 1) pitch[HOST_N / 2] = nan;
        if (b == 2) pitch[5] = 0.0f, pitch[6] = -0.0f, pitch[7] = 0.0f;
        std::vector<float> x = in;
        e->UpdateParams(HOST_N);
        e->Process(v.get(), x.data(), N());
      }
      const OSC_FX_STATE* s = v->GetOscFXState(OSC);
      return std::vector<float>{s->scissorPhase[0], s->subPhase[0], s->ringer[0][0], s->ringer[0][1],
                                s->chipPhase[0]};
    };
    EXPECT_EQ(phasesAfter(false), phasesAfter(true));
  }
}

TEST_F(OscEffectsTest, JointPhaseRunGivesTheBitsOfTheSlotsOneAfterAnother) {
  // ProcessSlots steps the phases of two or more scissor, sub and chip slots
  // in one loop, slow ones and whole cycles apart: the signal and every
  // phase must come out as from the slots run one after another. Layouts
  // the joint run takes (the heavy sound's, four lanes, two chips) and ones
  // it must leave to the slots (a chip after an engaged slot, a ringer, a
  // single chain), settled, ramping and modulated amounts, pitches from
  // slow to whole-cycle chips, a few long pitch runs (taken) and many short
  // ones (left to the slots), damaged pitch steps and signal samples, every
  // oversampling factor.
  const float E = 99.0f;  // empty
  struct LAYOUT {
    float types[4];
    float amounts[4];
  };
  const LAYOUT layouts[] = {
      {{6, 1, 2, 3}, {0.2f, 0, 0, 0}},          // the heavy sound's oscillators
      {{6, 1, 2, 3}, {0, 0.3f, 0, 0}},
      {{6, 1, 2, 3}, {0, 0, 0.4f, 0}},
      {{6, 1, 2, 3}, {0, 0, 0, 0.3f}},
      {{1, 2, 1, 2}, {0.5f, 0.9f, 0, 0}},       // four constant lanes
      {{6, 6, 1, 2}, {0, 0, 1.0f, 0.7f}},       // two chips leading
      {{6, 6, 6, 6}, {0.8f, 0, 0, 0}},          // four lanes from the signal
      {{2, 6, 1, E}, {0.3f, 0, 0, 0}},          // a chip after an engaged slot
      {{2, 6, 1, E}, {0, 0.6f, 0, 0}},          // ... after a resting one
      {{5, 6, 1, 2}, {0, 0, 0.2f, 0}},          // a ringer
      {{E, 1, E, 3}, {0, 0.4f, 0, 0.2f}},       // one chain
  };
  enum { SETTLED, RAMPING, MODULATED };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (unsigned int k : {2u, 1u, 4u, 8u})
  for (size_t l = 0; l < sizeof(layouts) / sizeof(layouts[0]); ++l)
  for (int amountMode : {SETTLED, RAMPING, MODULATED})
  for (int pitchMode = 0; pitchMode < 7; ++pitchMode) {
    SCOPED_TRACE(testing::Message() << "oversampling " << k << " layout " << l << " amounts " << amountMode
                                    << " pitch " << pitchMode);
    SetOversampling(k);
    mod.Clear();
    const LAYOUT& layout = layouts[l];
    for (unsigned int s = 0; s < 4; ++s) {
      SetType(s, layout.types[s]);
      const unsigned int id = PARAM_OSC_FX_AMOUNT + 4 * s + OSC;
      const float a = layout.amounts[s];
      SetAmount(s, amountMode == RAMPING ? 0.5f : a);
      if (amountMode == RAMPING) {
        // A new value whose smoothing ramp runs through the blocks, the
        // resting slots' included.
        f.params.SetParam(id, a);
        f.params.Update();
        f.params.ClearStatus();
      }
      if (amountMode == MODULATED && a > 0.0f) mod.AddSource(id, 0.6f, 0.8f);
    }
    auto chain = Chain();
    auto slots = NewVoice(57), joint = NewVoice(57);
    slots->GetOscState(OSC)->phase = 0.37f;
    joint->GetOscState(OSC)->phase = 0.37f;
    chain->Reset(slots.get());
    chain->Reset(joint.get());
    for (int b = 0; b < 4; ++b) {
      SCOPED_TRACE(b);
      // 55 Hz (slow chains apart), 700 Hz, 3000 Hz (the chips' whole
      // cycles), runs of 24 control steps at three pitches, a few pitches in
      // runs of one step and more, damaged steps in a held pitch (few, and
      // many).
      const float hz[] = {55.0f, 700.0f, 3000.0f, 440.0f, 880.0f, 2500.0f, 660.0f};
      for (unsigned int j = 0; j < HOST_N; ++j) {
        float h = hz[pitchMode];
        if (pitchMode == 3) h *= 1.0f + 0.25f * static_cast<float>((j / 24 + static_cast<unsigned>(b)) % 3);
        if (pitchMode == 4) h *= 1.0f + 0.25f * static_cast<float>((j * j / 7 + static_cast<unsigned>(b)) % 5);
        pitch[j] = h / Rate();
      }
      if (pitchMode >= 5) {
        pitch[3] = nan;
        pitch[HOST_N - 1] = std::numeric_limits<float>::infinity();
      }
      if (pitchMode == 6) {
        pitch[10] = 0.0f;
        pitch[11] = -0.0f;
        pitch[20] = -1.0f;
        pitch[30] = 1e9f;
      }
      std::vector<float> x = Sine(N(), 313.0 + 100.0 * b, Rate(), 1.2);
      if (b == 2) {
        x[5] = nan;
        x[6] = 1e30f;
        x[7] = -1e30f;
        x[8] = -0.0f;
      }
      // A lone NaN amid whole-cycle steps: its increment is 0.
      if (b == 3) x[9] = nan;
      std::vector<float> y = x;
      chain->UpdateParams(HOST_N);
      for (unsigned int s = 0; s < 4; ++s) {
        IOscEffect* e = chain->GetSlot(s);
        const unsigned int t = e ? e->GetType() : 99u;
        if (t == OSC_FX_SCISSOR || t == OSC_FX_SUB || t == OSC_FX_RINGER || t == OSC_FX_CHIP)
          e->Process(slots.get(), x.data(), N());
      }
      chain->ProcessSlots(joint.get(), y.data(), N());
      ASSERT_EQ(0, std::memcmp(x.data(), y.data(), N() * sizeof(float)))
          << "first difference at " << (std::mismatch(x.begin(), x.end(), y.begin()).first - x.begin());
      const OSC_FX_STATE* a = slots->GetOscFXState(OSC);
      const OSC_FX_STATE* c = joint->GetOscFXState(OSC);
      ASSERT_EQ(0, std::memcmp(a->scissorPhase, c->scissorPhase, sizeof(a->scissorPhase)));
      ASSERT_EQ(0, std::memcmp(a->subPhase, c->subPhase, sizeof(a->subPhase)));
      ASSERT_EQ(0, std::memcmp(a->chipPhase, c->chipPhase, sizeof(a->chipPhase)));
      ASSERT_EQ(0, std::memcmp(a->ringer, c->ringer, sizeof(a->ringer)));
    }
  }
}

TEST_F(OscEffectsTest, RebuildKeepsSoundingStateAndASlotTypedLaterStartsClean) {
  SetType(0, 1.0f);
  SetAmount(0, 0.5f);
  SetAmount(1, 0.5f);
  auto chain = Chain();
  auto v = NewVoice();
  v->GetOscState(OSC)->phase = 0.1f;
  chain->Reset(v.get());
  std::vector<float> l(N(), 0.5f), r(N());
  Run(*chain, v.get(), l, r);
  const float phase = v->GetOscFXState(OSC)->scissorPhase[0];
  EXPECT_NE(phase, 0.0f);
  // A brilliance appears in slot 1 in the middle of the note.
  SetType(1, 3.0f);
  chain->RebuildOscFX();
  EXPECT_EQ(v->GetOscFXState(OSC)->scissorPhase[0], phase);
  for (float s : v->GetOscFXState(OSC)->brilliance[1]) EXPECT_EQ(s, 0.0f);
  std::fill(l.begin(), l.end(), 0.5f);
  Run(*chain, v.get(), l, r);
  EXPECT_TRUE(AllFinite(l));
}

TEST_F(OscEffectsTest, SubOctaveFollowsTheSlotTypesThroughARebuild) {
  SetType(0, 2.0f);
  SetType(2, 2.0f);
  auto chain = Chain();
  auto v = NewVoice();
  chain->Reset(v.get());
  EXPECT_EQ(static_cast<CSubOsc*>(chain->GetSlot(0))->GetRatio(), 0.5f);
  EXPECT_EQ(static_cast<CSubOsc*>(chain->GetSlot(2))->GetRatio(), 0.25f);
  // Another slot changes: the second sub stays two octaves down.
  SetType(1, 6.0f);
  chain->RebuildOscFX();
  EXPECT_EQ(static_cast<CSubOsc*>(chain->GetSlot(2))->GetRatio(), 0.25f);
  // The first sub slot goes: the former second becomes the first.
  SetType(0, 99.0f);
  chain->RebuildOscFX();
  EXPECT_EQ(static_cast<CSubOsc*>(chain->GetSlot(2))->GetRatio(), 0.5f);
}

}  // namespace

}  // namespace osc_effects_test
}  // namespace
