// Life-cycle behaviour shared by every effect type: which state a reset
// clears, which phase a free-phase reset restarts, and that an instance
// reads only its own parameter block.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "EffectSignals.h"
#include "FxSynthDouble.h"
#include "EffectTypes.h"
#include "engine/ParamIds.h"

namespace {
namespace effect_resets_test {

using namespace EffectSignals;
using EffectTypes::Make;
using EffectTypes::TraitsOf;

namespace {

// Every parameter of both instances at 0.7 (a wet, moving setting for
// each effect), every synced time on quarter notes, the distortion's tube 1.
void Configure(CFxSynthDouble& synth, const FX_TYPE& k) {
  for (unsigned int p = 0; p < 2 * k.paramCount; ++p) synth.Set(k.paramBase + p, 0.7f);
  for (unsigned int id : TraitsOf(k).settings) synth.Set(id, 2.0f);
  synth.Set(PARAM_TREMOLO_SYNC, 2.0f);
  synth.Set(PARAM_DIST_CURVE, 1.0f);
  // A short pre-delay so that the tail sounds within the responses; no
  // random grain pitch (its draws are not part of the effect's state).
  synth.Set(PARAM_FX_REVERB + 2 * FxParam::REVERB_PREDELAY, 0.1f);
  synth.Set(PARAM_FX_GRAINSHIFTER + 2 * FxParam::GRAINSHIFTER_TUNE_RANDOM, 0.0f);
  // Echoes 1100 samples apart, so that they sound within the responses.
  synth.Set(FxParamId(PARAM_FX_ECHOES, FxParam::ECHOES_TIME, 0), 0.05f);
}

float MaxDiff(const std::vector<float>& a, const std::vector<float>& b) {
  float d = 0.0f;
  for (size_t i = 0; i < a.size(); ++i) d = std::fmax(d, std::fabs(a[i] - b[i]));
  return d;
}

std::vector<float> Response(IEffectModule& fx, unsigned int n) {
  std::vector<float> l = Sine(330.0, 44100.0, n, 0.5), r = Noise(n, 0.2);
  RunBlocks(fx, l.data(), r.data(), n);
  l.insert(l.end(), r.begin(), r.end());
  return l;
}

TEST(EffectResets, ResetAndFreePhaseResetRestoreAFreshEffect) {
  for (const FX_TYPE& k : FX_TYPES) {
    CFxSynthDouble synth;
    Configure(synth, k);
    auto fresh = Make(k, &synth, 0);
    const std::vector<float> expected = Response(*fresh, 6000);

    auto used = Make(k, &synth, 0);
    Response(*used, 9001);
    used->Reset();
    used->ResetFreePhase();
    EXPECT_LE(MaxDiff(Response(*used, 6000), expected), TraitsOf(k).resetTolerance) << k.name;
  }
}

TEST(EffectResets, ResetAloneKeepsOnlyTheFreeRunningPhase) {
  for (const FX_TYPE& k : FX_TYPES) {
    CFxSynthDouble synth;
    Configure(synth, k);
    auto fresh = Make(k, &synth, 0);
    const std::vector<float> expected = Response(*fresh, 6000);

    auto used = Make(k, &synth, 0);
    Response(*used, 9001);
    used->Reset();
    if (TraitsOf(k).hasFreePhase)
      EXPECT_GT(MaxDiff(Response(*used, 6000), expected), 1e-3f) << k.name;
    else
      EXPECT_LE(MaxDiff(Response(*used, 6000), expected), TraitsOf(k).resetTolerance) << k.name;
  }
}

TEST(EffectResets, KeyPressesChangeOnlyWhatRestartsOnThem) {
  for (const FX_TYPE& k : FX_TYPES) {
    CFxSynthDouble synth;
    Configure(synth, k);
    auto a = Make(k, &synth, 0);
    auto b = Make(k, &synth, 0);
    std::vector<float> ra = Response(*a, 3000);
    b->OnKeyPress();
    std::vector<float> rb = Response(*b, 3000);
    if (TraitsOf(k).keyPressRestarts)
      EXPECT_NE(ra, rb) << k.name;
    else
      EXPECT_EQ(ra, rb) << k.name;
  }
}

TEST(EffectResets, InstanceOneUpdatesOnlyItsOwnParameters) {
  for (const FX_TYPE& k : FX_TYPES) {
    CFxSynthDouble synth;
    Configure(synth, k);
    auto fx = Make(k, &synth, 1);
    Response(*fx, 1000);
    for (unsigned int p = 0; p < k.paramCount; ++p) {
      EXPECT_GT(synth.m_updates[FxParamId(k.paramBase, p, 1)], 0u) << k.name << " k " << p;
      EXPECT_EQ(synth.m_updates[FxParamId(k.paramBase, p, 0)], 0u) << k.name << " k " << p;
    }
  }
}

}  // namespace

}  // namespace effect_resets_test
}  // namespace
