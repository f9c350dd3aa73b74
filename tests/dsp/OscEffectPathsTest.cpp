// The chunked paths of the engaged oscillator effects ("sciss", "sub",
// "chip") against their sample-by-sample statements: the same bits out and
// the same phases left behind, over amounts from zero to full, settled,
// ramping and modulated, slow and fast pitches (up to a wrap at every
// sample), pitches that move within the block, damaged pitch steps and
// every oversampling factor.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "StageFixture.h"
#include "dsp/Chip.h"
#include "dsp/Scissor.h"
#include "dsp/SubOsc.h"

namespace {
namespace osc_effect_paths_test {

namespace {

const unsigned int OSC = 3;
const unsigned int SLOT = 1;

enum AMOUNT_MODE { SETTLED, RAMPING, MODULATED, ZERO_DEPTH_SOURCE };
enum PITCH_MODE { STEADY, RUNS, DAMAGED };

struct CASE {
  unsigned int k;     // oversampling
  float amount;
  AMOUNT_MODE amountMode;
  float hz;
  PITCH_MODE pitchMode;
};

const CASE CASES[] = {
    // Amounts from zero (engaged by a zero-depth source) to full, settled.
    {4, 0.0f, ZERO_DEPTH_SOURCE, 220.0f, STEADY},
    {4, 0.0005f, SETTLED, 220.0f, STEADY},
    {4, 0.3f, SETTLED, 440.0f, STEADY},
    {4, 1.0f, SETTLED, 440.0f, STEADY},
    {2, 0.2f, SETTLED, 261.6f, STEADY},
    {1, 0.6f, SETTLED, 3000.0f, STEADY},
    {8, 0.8f, SETTLED, 55.0f, STEADY},
    // Slow phases (long stretches inside one binary range) and fast ones up
    // to a wrap at every sample and whole-cycle steps.
    {4, 0.5f, SETTLED, 8.0f, STEADY},
    {2, 0.5f, SETTLED, 11025.0f, STEADY},
    {1, 0.4f, SETTLED, 22050.0f, STEADY},
    {1, 0.9f, SETTLED, 40000.0f, STEADY},
    // Amounts that move within the block.
    {4, 0.7f, RAMPING, 440.0f, STEADY},
    {2, 0.1f, RAMPING, 330.0f, RUNS},
    {4, 0.3f, MODULATED, 440.0f, STEADY},
    {8, 0.3f, MODULATED, 110.0f, RUNS},
    // Pitches that move within the block, and damaged pitch steps.
    {4, 0.4f, SETTLED, 220.0f, RUNS},
    {2, 0.6f, SETTLED, 1500.0f, RUNS},
    {1, 0.6f, SETTLED, 7000.0f, RUNS},
    {4, 0.4f, SETTLED, 220.0f, DAMAGED},
    {2, 1.0f, MODULATED, 880.0f, DAMAGED},
};

class OscEffectPathsTest : public StageFixture {
 protected:
  void SetUp() override {
    for (unsigned int s = 0; s < 4; ++s) {
      Set(PARAM_OSC_FX_TYPE + 4 * s + OSC, 99.0f);
      Set(PARAM_OSC_FX_AMOUNT + 4 * s + OSC, 0.0f);
    }
  }

  // The control steps' phase increments of block b.
  void FillPitch(const CASE& c, int b) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (unsigned int j = 0; j < HOST_N; ++j) {
      float hz = c.hz;
      // Runs of one step to a few at one of five pitches, a new pattern per
      // block.
      if (c.pitchMode != STEADY) hz *= 1.0f + 0.25f * static_cast<float>((j * j / 7 + static_cast<unsigned>(b)) % 5);
      pitch[j] = hz / Rate();
    }
    if (c.pitchMode == DAMAGED) {
      pitch[3] = nan;
      pitch[10] = 0.0f;
      pitch[11] = -0.0f;
      pitch[20] = -1.0f;
      pitch[30] = 1e9f;
      pitch[HOST_N - 1] = std::numeric_limits<float>::infinity();
    }
  }

  // Runs both paths of one effect object over the same input for a few
  // blocks, on two voices, and compares the bits of every sample and the
  // phases left.
  template <class EFFECT, class PHASES>
  void Compare(unsigned int type, const CASE& c, PHASES phases) {
    SetOversampling(c.k);
    mod.Clear();
    Set(PARAM_OSC_FX_TYPE + 4 * SLOT + OSC, static_cast<float>(type));
    // An earlier slot of the same type: the effect is the second of its
    // type (another start phase, another sub octave).
    Set(PARAM_OSC_FX_TYPE + OSC, c.amount > 0.5f ? static_cast<float>(type) : 99.0f);
    const unsigned int id = PARAM_OSC_FX_AMOUNT + 4 * SLOT + OSC;
    Set(id, c.amountMode == RAMPING ? 1.0f - c.amount : c.amount);
    if (c.amountMode == MODULATED) mod.AddSource(id, 0.6f, 0.8f);
    if (c.amountMode == ZERO_DEPTH_SOURCE) mod.AddSource(id, 0.7f, 0.5f);
    if (c.amountMode == RAMPING) {
      // A new value whose smoothing ramp runs through the blocks.
      f.params.SetParam(id, c.amount);
      f.params.Update();
      f.params.ClearStatus();
    }
    EFFECT e(&f.synth);
    e.SetInstance(OSC, SLOT);
    e.SetSampleRate(Rate());
    e.SetBlockSize(N());
    auto chunked = NewVoice(57);
    auto plain = NewVoice(57);
    chunked->GetOscState(OSC)->phase = 0.37f;
    plain->GetOscState(OSC)->phase = 0.37f;
    e.Reset(chunked.get());
    e.Reset(plain.get());
    for (int b = 0; b < 4; ++b) {
      SCOPED_TRACE(b);
      FillPitch(c, b);
      std::vector<float> x = Sine(N(), 313.0 + 100.0 * b, Rate(), 1.2);
      if (b == 2) {
        x[5] = std::numeric_limits<float>::quiet_NaN();
        x[6] = 1e30f;
        x[7] = -1e30f;
        x[8] = -0.0f;
      }
      std::vector<float> y = x;
      e.UpdateParams(HOST_N);
      e.Process(chunked.get(), x.data(), N());
      e.ProcessPerSample(plain.get(), y.data(), N());
      ASSERT_EQ(0, std::memcmp(x.data(), y.data(), N() * sizeof(float)))
          << "first difference at " << (std::mismatch(x.begin(), x.end(), y.begin()).first - x.begin());
      const std::vector<float> pc = phases(chunked->GetOscFXState(OSC)), pp = phases(plain->GetOscFXState(OSC));
      ASSERT_EQ(0, std::memcmp(pc.data(), pp.data(), pc.size() * sizeof(float)));
    }
  }

  template <class EFFECT, class PHASES>
  void CompareAll(unsigned int type, PHASES phases) {
    for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i) {
      SCOPED_TRACE(testing::Message() << "case " << i);
      Compare<EFFECT>(type, CASES[i], phases);
      if (HasFatalFailure()) return;
    }
  }
};


}  // namespace

TEST_F(OscEffectPathsTest, ScissorChunksGiveThePerSampleBits) {
  CompareAll<CScissor>(OSC_FX_SCISSOR, [](const OSC_FX_STATE* s) {
    return std::vector<float>(s->scissorPhase, s->scissorPhase + 4);
  });
}

TEST_F(OscEffectPathsTest, SubChunksGiveThePerSampleBits) {
  CompareAll<CSubOsc>(OSC_FX_SUB, [](const OSC_FX_STATE* s) {
    return std::vector<float>(s->subPhase, s->subPhase + 4);
  });
}

TEST_F(OscEffectPathsTest, ChipChunksGiveThePerSampleBits) {
  CompareAll<CChip>(OSC_FX_CHIP, [](const OSC_FX_STATE* s) {
    return std::vector<float>(s->chipPhase, s->chipPhase + 4);
  });
}

}  // namespace osc_effect_paths_test
}  // namespace
