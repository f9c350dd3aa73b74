/*
 * Tests the tremolo by feeding it a constant input of 1, so each output sample is the gain itself,
 * and then measuring where the gain rises, how low and high it goes and how it pans. The fixture
 * gives both instances rate 1, edge 0, gate 1, stereo 0, mix 1 and a quarter-note sync. Each test
 * changes instance 0 through Set and then builds an effect with MakeEffect. The helpers go from
 * raw gains to rise positions to a mean period in samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectSignals.h"
#include "FxSynthDouble.h"
#include "engine/ParamIds.h"
#include "fx/Tremolo.h"

namespace {
namespace tremolo_test {

using namespace EffectSignals;

namespace {

const float SR = 44100.0f;

// The tremolo's settings alternate by instance: setting k of instance inst sits at
// PARAM_FX_TREMOLO + 2k + inst, so k = 1, inst = 1 gives the base plus 3.
unsigned int Id(unsigned int k, unsigned int inst = 0) { return PARAM_FX_TREMOLO + 2 * k + inst; }

class TremoloTest : public ::testing::Test {
 protected:
  TremoloTest() {
    for (unsigned int inst = 0; inst < 2; ++inst) {
      synth.Set(Id(FxParam::TREMOLO_RATE, inst), 1.0f);
      synth.Set(Id(FxParam::TREMOLO_EDGE, inst), 0.0f);
      synth.Set(Id(FxParam::TREMOLO_GATE, inst), 1.0f);
      synth.Set(Id(FxParam::TREMOLO_STEREO, inst), 0.0f);
      synth.Set(Id(FxParam::TREMOLO_MIX, inst), 1.0f);
      synth.Set(PARAM_TREMOLO_SYNC + inst, 2.0f);  // a quarter note
    }
  }
  void Set(unsigned int k, float v) { synth.Set(Id(k), v); }
  // The gains of both channels over n samples: a constant input of 1.
  void Gains(CTremolo& fx, unsigned int n, std::vector<float>& l, std::vector<float>& r) {
    l.assign(n, 1.0f);
    r.assign(n, 1.0f);
    RunBlocks(fx, l.data(), r.data(), n);
  }
  // A fresh effect on each call, so the gains start at the beginning of a cycle; only the left
  // channel is returned.
  std::vector<float> Gains(unsigned int n) {
    auto fx = MakeEffect<CTremolo>(synth, 0, SR);
    std::vector<float> l, r;
    Gains(*fx, n, l, r);
    return l;
  }
  // Samples at which the gain rises through half its range.
  static std::vector<unsigned int> Rises(const std::vector<float>& g, float level = 0.5f) {
    std::vector<unsigned int> at;
    for (unsigned int i = 1; i < g.size(); ++i)
      if (g[i - 1] < level && g[i] >= level) at.push_back(i);
    return at;
  }
  static double MeanSpacing(const std::vector<unsigned int>& at) {
    // Mean distance between the first and last rise: rises at 100, 22150 and 44200 give (44200 -
    // 100) / 2 = 22050. Fewer than two rises give 0.
    return at.size() < 2 ? 0.0 : static_cast<double>(at.back() - at.front()) / (at.size() - 1);
  }
  CFxSynthDouble synth;
};

TEST_F(TremoloTest, MixZeroPassesTheSignalUnchanged) {
  Set(FxParam::TREMOLO_MIX, 0.0f);
  Set(FxParam::TREMOLO_STEREO, 1.0f);
  auto fx = MakeEffect<CTremolo>(synth, 0, SR);
  // The copies li and ri let EXPECT_EQ demand bit-exact output; stereo 1 checks that the pan swing
  // vanishes at mix 0 as well.
  std::vector<float> l = Noise(8192), r = Noise(8192, 1.0, 3), li = l, ri = r;
  RunBlocks(*fx, l.data(), r.data(), 8192);
  EXPECT_EQ(l, li);
  EXPECT_EQ(r, ri);
}

TEST_F(TremoloTest, AQuarterNoteAt120BpmOpensTwiceASecondFromClosedToFull) {
  std::vector<float> g = Gains(static_cast<unsigned int>(3 * SR));
  std::vector<unsigned int> rises = Rises(g);
  ASSERT_GE(rises.size(), 5u);
  // Two bumps a second are 22050 samples apart; the tolerance is 220.5 samples.
  EXPECT_NEAR(MeanSpacing(rises), 0.5 * SR, 0.005 * SR);
  EXPECT_NEAR(PeakAbs(g.data(), static_cast<unsigned int>(g.size())), 1.0f, 1e-3);
  float low = 1.0f;
  for (float v : g) low = std::fmin(low, v);
  EXPECT_LT(low, 1e-3f);

  // Depth: Mix 0.5 keeps half the level between bumps.
  Set(FxParam::TREMOLO_MIX, 0.5f);
  g = Gains(static_cast<unsigned int>(SR));
  low = 1.0f;
  for (float v : g) low = std::fmin(low, v);
  // With mix 0.5 the closed part of the cycle keeps 1 - 0.5 = 0.5 of the level, while the top of a
  // bump still reaches 1.
  EXPECT_NEAR(low, 0.5f, 1e-3);
  EXPECT_NEAR(PeakAbs(g.data(), static_cast<unsigned int>(g.size())), 1.0f, 1e-3);
}

TEST_F(TremoloTest, RateSlowsTheSyncedPeriodBySquaredSpeedFactor) {
  const float rate = 0.6f;
  Set(FxParam::TREMOLO_RATE, rate);
  std::vector<float> g = Gains(static_cast<unsigned int>(5 * SR));
  // The rate is mapped to 0.995 x 0.6 + 0.005 = 0.602, so the period is 0.5 / 0.602^2, about 1.38
  // s.
  const double r = 0.995 * rate + 0.005;
  EXPECT_NEAR(MeanSpacing(Rises(g)) / SR, 0.5 / (r * r), 0.01);
}

TEST_F(TremoloTest, GateZeroOpensOnlyTheFirstQuarterOfEachCycle) {
  Set(FxParam::TREMOLO_GATE, 0.0f);
  Set(FxParam::TREMOLO_MIX, 0.8f);
  const unsigned int period = static_cast<unsigned int>(0.5f * SR);
  std::vector<float> g = Gains(2 * period);
  // Past the first quarter (5512 of 22050 samples) the gain rests at 1 - 0.8 = 0.2; the 2-sample
  // margin leaves out the bump's last samples.
  for (unsigned int i = period / 4 + 2; i < period - 1; ++i) ASSERT_NEAR(g[i], 0.2f, 1e-5) << i;
  // The bump's middle is an eighth into the cycle.
  unsigned int top = 0;
  for (unsigned int i = 0; i < period; ++i)
    if (g[i] > g[top]) top = i;
  // The peak must fall within 0.2 % of the period of 2756 samples.
  EXPECT_NEAR(top, period / 8.0, 0.002 * period);
}

TEST_F(TremoloTest, OneSecondSyncRunsOneBumpPerSecondWhateverTheTempo) {
  // Sync setting 32 is a one-second cycle that does not follow the tempo, so the spacing stays at
  // SR for both tempos.
  synth.Set(PARAM_TREMOLO_SYNC, 32.0f);
  for (float tempo : {90.0f, 150.0f}) {
    synth.m_tempo = tempo;
    EXPECT_NEAR(MeanSpacing(Rises(Gains(static_cast<unsigned int>(4 * SR)))), SR, 0.005 * SR) << tempo;
  }
}

TEST_F(TremoloTest, ATempoChangeTakesEffectAtTheNextBlockWithoutAJump) {
  auto fx = MakeEffect<CTremolo>(synth, 0, SR);
  std::vector<float> before, after, l, r;
  Gains(*fx, 5000, before, r);
  synth.m_tempo = 60.0f;  // a quarter note is now one second
  Gains(*fx, static_cast<unsigned int>(4 * SR), after, r);
  // The first sample after the tempo change must continue within 0.01 of the last sample before
  // it.
  EXPECT_LT(std::fabs(after[0] - before.back()), 0.01f);
  EXPECT_NEAR(MeanSpacing(Rises(after)), SR, 0.005 * SR);
}

TEST_F(TremoloTest, StereoOneSilencesLeftAndPassesRightAtTheBumpsQuarterPoint) {
  Set(FxParam::TREMOLO_STEREO, 1.0f);
  auto fx = MakeEffect<CTremolo>(synth, 0, SR);
  std::vector<float> l, r;
  // A quarter of a 0.5 s cycle: 5512 samples.
  const unsigned int quarter = static_cast<unsigned int>(0.5f * SR / 4.0f);
  Gains(*fx, quarter + 1, l, r);
  EXPECT_NEAR(l[quarter], 0.0f, 1e-3);
  EXPECT_NEAR(r[quarter], 1.0f, 1e-3);
  // Stereo 0: both channels get the same gain.
  Set(FxParam::TREMOLO_STEREO, 0.0f);
  auto mono = MakeEffect<CTremolo>(synth, 0, SR);
  Gains(*mono, 20000, l, r);
  EXPECT_EQ(l, r);
}

TEST_F(TremoloTest, StereoSwingGrowsWithTheSquareOfStereoTimesMix) {
  // The pan swings by St^2 x Mix about the centre, the right side first: at
  // the bump's quarter point (right - left) / (right + left) = St^2 x Mix,
  // at its three-quarter point the opposite. A constant input of 1, one
  // whole bump per half second (Gate 1).
  struct CASE {
    float stereo, mix;
  } cases[] = {{0.5f, 1.0f}, {0.7f, 1.0f}, {1.0f, 0.5f}, {0.6f, 0.5f}};
  const unsigned int period = static_cast<unsigned int>(0.5f * SR);
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "stereo " << c.stereo << " mix " << c.mix);
    Set(FxParam::TREMOLO_STEREO, c.stereo);
    Set(FxParam::TREMOLO_MIX, c.mix);
    auto fx = MakeEffect<CTremolo>(synth, 0, SR);
    std::vector<float> l, r;
    Gains(*fx, period, l, r);
    double most = -1.0, least = 1.0;
    for (unsigned int i = 0; i < period; ++i) {
      // Near the closed ends both gains are small, and the balance ratio would divide by almost
      // zero.
      if (l[i] + r[i] < 0.2f) continue;  // the closed ends of the bump
      const double balance = (r[i] - l[i]) / double(r[i] + l[i]);
      if (i < period / 2)
        most = std::fmax(most, balance);
      else
        least = std::fmin(least, balance);
    }
    // For example stereo 0.6 and mix 0.5 give 0.36 x 0.5 = 0.18.
    const double swing = double(c.stereo) * c.stereo * c.mix;
    EXPECT_NEAR(most, swing, 1e-3);
    EXPECT_NEAR(least, -swing, 1e-3);
  }
}

TEST_F(TremoloTest, EdgeOneMakesTheBumpNearlySquare) {
  // Share of the cycle spent between 10 % and 90 % of the gain: most of a
  // raised cosine, little of a square bump.
  const unsigned int period = static_cast<unsigned int>(0.5f * SR);
  auto slopeShare = [&](float edge) {
    Set(FxParam::TREMOLO_EDGE, edge);
    std::vector<float> g = Gains(period);
    unsigned int between = 0;
    for (float v : g) between += (v > 0.1f && v < 0.9f);
    return static_cast<double>(between) / period;
  };
  // A raised cosine spends over 55 % of the cycle between 10 % and 90 %, a nearly square bump
  // under 25 %.
  EXPECT_GT(slopeShare(0.0f), 0.55);
  EXPECT_LT(slopeShare(1.0f), 0.25);
}

TEST_F(TremoloTest, ResetKeepsThePhasesAndFreePhaseResetRestartsTheCycle) {
  auto fx = MakeEffect<CTremolo>(synth, 0, SR);
  std::vector<float> l, r, fresh, afterReset, afterFree;
  Gains(*fx, 7000, l, r);
  const float last = l.back();
  fx->Reset();
  Gains(*fx, 100, afterReset, r);
  // Reset keeps the phase, so the output goes on close to where it stopped.
  EXPECT_NEAR(afterReset[0], last, 0.01f);
  fx->ResetFreePhase();
  Gains(*fx, 5000, afterFree, r);
  fresh = Gains(5000);
  // After ResetFreePhase the output must match a freshly made effect bit for bit.
  EXPECT_EQ(afterFree, fresh);
}

TEST_F(TremoloTest, DamagedSyncSettingsAndTemposGiveBoundedGains) {
  // Four sync settings (negative, too large, huge, NaN) times three tempos give 12 cases; each
  // must give finite gains between 0 and 2 on both channels.
  for (float setting : {-3.0f, 99.0f, 1e30f, std::nanf("")})
    for (float tempo : {1e-3f, 120.0f, 1e9f}) {
      synth.Set(PARAM_TREMOLO_SYNC, setting);
      synth.m_tempo = tempo;
      Set(FxParam::TREMOLO_STEREO, 1.0f);
      auto fx = MakeEffect<CTremolo>(synth, 0, SR);
      std::vector<float> l, r;
      Gains(*fx, 4096, l, r);
      for (unsigned int i = 0; i < 4096; ++i) {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << setting << " " << tempo;
        ASSERT_LE(std::fmax(l[i], r[i]), 2.0f);
        ASSERT_GE(std::fmin(l[i], r[i]), 0.0f);
      }
    }
}

}  // namespace

}  // namespace tremolo_test
}  // namespace
