// Behaviour every effect of this group shares: instances read their own
// parameter block, hostile settings stay finite, the life-cycle edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "EffectSignals.h"
#include "FxSynthDouble.h"
#include "EffectTypes.h"
#include "engine/ParamIds.h"
#include "fx/Chorus.h"
#include "fx/Echoes.h"
#include "fx/Flanger.h"

namespace {
namespace effect_robustness_test {

using namespace EffectSignals;
using EffectTypes::Make;
using EffectTypes::TraitsOf;

namespace {

// Instance 0's plain integer settings at one value each.
void SetSettings(CFxSynthDouble& synth, const FX_TYPE& k, float v) {
  for (unsigned int id : TraitsOf(k).settings) synth.Set(id, v);
}

}  // namespace

TEST(EffectInstances, InstanceOneReadsOnlyTheOddParameters) {
  for (const FX_TYPE& k : FX_TYPES) {
    // Instance 1 at mid settings gives the same output whatever instance 0's
    // block and settings hold, and updates only its own parameters.
    STEREO out[2];
    for (int j = 0; j < 2; ++j) {
      CFxSynthDouble synth;
      for (unsigned int p = 0; p < k.paramCount; ++p) {
        synth.Set(FxParamId(k.paramBase, p, 0), j == 0 ? 0.0f : 1.0f);
        synth.Set(FxParamId(k.paramBase, p, 1), 0.5f);
      }
      SetSettings(synth, k, j == 0 ? 0.0f : 31.0f);
      for (unsigned int id : TraitsOf(k).settings) synth.Set(id + 1, 2.0f);
      auto fx = Make(k, &synth, 1);
      out[j] = StereoNoise(3000);
      RunFx(*fx, out[j]);
      for (unsigned int p = 0; p < k.paramCount; ++p) {
        EXPECT_GT(synth.m_updates[FxParamId(k.paramBase, p, 1)], 0u) << k.name << " k " << p;
        EXPECT_EQ(synth.m_updates[FxParamId(k.paramBase, p, 0)], 0u) << k.name << " k " << p;
      }
    }
    EXPECT_EQ(out[0].l, out[1].l) << k.name;
    EXPECT_EQ(out[0].r, out[1].r) << k.name;
    EXPECT_NE(out[0].l, StereoNoise(3000).l) << k.name << " passed its input untouched";
  }
}

TEST(EffectRobustness, HostileSettingsStayFiniteAndBounded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {-1e30f, -1.0f, 0.0f, 1.0f, 2.0f, 1e30f, nan, inf};
  const float settings[] = {-5.0f, 0.0f, 29.0f, 33.0f, 34.0f, 1e9f, nan};
  for (const FX_TYPE& k : FX_TYPES) {
    for (float v : values) {
      CFxSynthDouble synth;
      for (unsigned int p = 0; p < k.paramCount; ++p) synth.Set(FxParamId(k.paramBase, p, 0), v);
      const std::vector<unsigned int>& ids = TraitsOf(k).settings;
      for (size_t j = 0; j < ids.size(); ++j)
        synth.Set(ids[j], settings[(j + static_cast<size_t>(std::fabs(v) < 3 ? v + 2 : 3)) % 7]);
      synth.SetHostTempo(v == 2.0f ? 999.0f : 120.0f);
      auto fx = Make(k, &synth, 0);
      STEREO s = StereoNoise(22050);
      RunFx(*fx, s, 333);
      EXPECT_TRUE(AllFinite(s, 100.0f * TraitsOf(k).fullGain)) << k.name << " at " << v;
    }
  }
}

TEST(EffectRobustness, FullFeedbackStaysBoundedOverSeconds) {
  for (const FX_TYPE& k : FX_TYPES) {
    CFxSynthDouble synth;
    for (unsigned int p = 0; p < k.paramCount; ++p) synth.Set(FxParamId(k.paramBase, p, 0), 1.0f);
    SetSettings(synth, k, 31.0f);  // shortest free time: many repeats
    synth.Set(FxParamId(PARAM_FX_DELAY, FxParam::DELAY_REVERSE, 0), 0.0f);  // delay: no reverse
    auto fx = Make(k, &synth, 0);
    STEREO s = StereoNoise(3 * 44100);
    RunFx(*fx, s, 512);
    EXPECT_TRUE(AllFinite(s, 50.0f * TraitsOf(k).fullGain)) << k.name;
  }
}

TEST(EffectRobustness, ASoundOnOneSideStaysBoundedAndOnItsSide) {
  // A hard-panned sound (noise on one side, the other silent) through each
  // type with every control at its middle and the shortest free times:
  // the level stays within the type's gain and does not grow from the
  // first second to the second. A type that keeps the sides apart leaves
  // the other side silent; one that blends them leaves the sound's own
  // side clearly the louder (at mix 0.5 it keeps half its dry signal).
  for (const FX_TYPE& k : FX_TYPES)
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(testing::Message() << k.name << (side ? " right" : " left"));
      CFxSynthDouble synth;
      for (unsigned int p = 0; p < k.paramCount; ++p) synth.Set(FxParamId(k.paramBase, p, 0), 0.5f);
      SetSettings(synth, k, 31.0f);
      auto fx = Make(k, &synth, 0);
      const unsigned int n = 2 * 44100;
      STEREO s(n);
      (side ? s.r : s.l) = Noise(n, 0.5, 11);
      RunFx(*fx, s, 512);
      const std::vector<float>& near = side ? s.r : s.l;
      const std::vector<float>& far = side ? s.l : s.r;
      EXPECT_TRUE(AllFinite(s, 4.0f * TraitsOf(k).fullGain));
      EXPECT_LT(Rms(near, 44100, n), 1.5 * Rms(near, 0, 44100));
      EXPECT_LT(Rms(far, 44100, n), 1.5 * Rms(far, 0, 44100) + 1e-9);
      if (TraitsOf(k).mixesSides)
        EXPECT_GT(Rms(near), 1.5 * Rms(far));
      else
        EXPECT_EQ(PeakAbs(far), 0.0f);
    }
}

TEST(EffectFastPaths, HeldParametersGiveTheBitsOfPerSampleReads) {
  // Parameters whose ramps have ended (settled, nothing routed) let an
  // effect make its settings once per block; the output must keep the bits
  // of the reads made sample by sample, at settings across the ranges, over
  // blocks of odd lengths, and one parameter moving in one block sends
  // that block back to the per-sample reads.
  const float levels[][3] = {{0.3f, 0.8f, 0.55f}, {1.0f, 0.0f, 0.2f}};
  for (const FX_TYPE& k : FX_TYPES)
    for (const auto& level : levels)
      for (unsigned int moving = 0; moving <= k.paramCount; ++moving) {
        STEREO out[2];
        for (bool settled : {false, true}) {
          CFxSynthDouble synth;
          synth.m_settled = settled;
          for (unsigned int p = 0; p < k.paramCount; ++p) synth.Set(FxParamId(k.paramBase, p, 0), level[p % 3]);
          SetSettings(synth, k, 7.0f);
          auto fx = Make(k, &synth, 0);
          out[settled] = StereoNoise(2500);
          unsigned int i = 0;
          for (unsigned int b = 0; i < out[settled].l.size(); ++b) {
            const unsigned int m = std::min(97u + 64u * (b % 3), static_cast<unsigned int>(out[settled].l.size()) - i);
            if (moving < k.paramCount) {
              // A ramp in block 3, the value held before and after.
              std::vector<float>& curve = synth.Curve(FxParamId(k.paramBase, moving, 0));
              for (unsigned int j = 0; j < m; ++j)
                curve[j] = b == 3 ? 0.002f * static_cast<float>(j) : level[moving % 3];
            }
            fx->UpdateParams(m);
            fx->Process(out[settled].l.data() + i, out[settled].r.data() + i, m);
            i += m;
          }
        }
        const std::string what = std::string(k.name) + " level " + std::to_string(level[0]) +
                                 (moving < k.paramCount ? " moving " + std::to_string(moving) : " held");
        EXPECT_EQ(std::memcmp(out[0].l.data(), out[1].l.data(), out[0].l.size() * sizeof(float)), 0) << what;
        EXPECT_EQ(std::memcmp(out[0].r.data(), out[1].r.data(), out[0].r.size() * sizeof(float)), 0) << what;
      }
}

TEST(EffectLifeCycle, RatesBlocksAndEmptyLines) {
  for (const FX_TYPE& k : FX_TYPES) {
    CFxSynthDouble synth;
    for (unsigned int p = 0; p < k.paramCount; ++p) synth.Set(FxParamId(k.paramBase, p, 0), 0.6f);
    // Process before any sample rate: nothing to delay, input untouched.
    std::unique_ptr<IEffectModule> fresh(k.create(&synth, 0));
    fresh->Reset();
    STEREO in = StereoNoise(500);
    STEREO s = in;
    RunFx(*fresh, s);
    EXPECT_EQ(s.l, in.l) << k.name;
    // Rate changes up and down, then a block of one sample and one of zero.
    for (float rate : {192000.0f, 8000.0f, 44100.0f, 1.0f, 48000.0f}) {
      fresh->SetSampleRate(rate);
      fresh->Reset();
      s = StereoNoise(2000);
      RunFx(*fresh, s, 1);
      fresh->UpdateParams(0);
      fresh->Process(s.l.data(), s.r.data(), 0);
      EXPECT_TRUE(AllFinite(s, 100.0f)) << k.name << " at " << rate;
    }
  }
}

TEST(EffectLifeCycle, ResetClearsTheTailButKeepsTheFreePhase) {
  for (const FX_TYPE& k : FX_TYPES) {
    CFxSynthDouble synth;
    for (unsigned int p = 0; p < k.paramCount; ++p) synth.Set(FxParamId(k.paramBase, p, 0), 0.5f);
    if (TraitsOf(k).mixK != EffectTypes::NO_MIX) synth.Set(FxParamId(k.paramBase, TraitsOf(k).mixK, 0), 1.0f);
    SetSettings(synth, k, 31.0f);
    auto fx = Make(k, &synth, 0);
    STEREO s = StereoNoise(4000);
    RunFx(*fx, s);
    fx->Reset();
    STEREO z(4000);
    RunFx(*fx, z);
    EXPECT_EQ(Rms(z.l), 0.0) << k.name;
    EXPECT_EQ(Rms(z.r), 0.0) << k.name;
  }
  // The LFO phase survives Reset and is zeroed by ResetFreePhase.
  CFxSynthDouble synth;
  synth.Set(PARAM_FX_CHORUS + 2, 0.8f);
  synth.Set(PARAM_FX_FLANGER + 6, 0.8f);
  synth.Set(PARAM_FX_ECHOES, 0.3f);
  synth.Set(PARAM_ECHOES_SYNC, 31.0f);
  CChorus c(&synth, 0);
  CFlanger f(&synth, 0);
  CEchoes e(&synth, 0);
  IEffectModule* all[] = {&c, &f, &e};
  for (IEffectModule* fx : all) {
    fx->SetSampleRate(kRate);
    fx->Reset();
    STEREO s = StereoNoise(1001);
    RunFx(*fx, s);
    fx->Reset();
    fx->OnKeyPress();
  }
  EXPECT_GT(c.GetPhase(), 0.0f);
  EXPECT_GT(f.GetPhase(), 0.0f);
  EXPECT_GT(e.GetPhase(), 0.0f);
  for (IEffectModule* fx : all) fx->ResetFreePhase();
  EXPECT_EQ(c.GetPhase(), 0.0f);
  EXPECT_EQ(f.GetPhase(), 0.0f);
  EXPECT_EQ(e.GetPhase(), 0.0f);
}

}  // namespace effect_robustness_test
}  // namespace
