#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "EffectSignals.h"
#include "FxSynthDouble.h"
#include "engine/ParamIds.h"
#include "fx/Phaser.h"

namespace {
namespace phaser_test {

using namespace EffectSignals;

namespace {

const float SR = 44100.0f;

unsigned int Id(unsigned int k, unsigned int inst = 0) { return PARAM_FX_PHASER + 2 * k + inst; }

// Complex amplitude of the component at hz in x (a Hann-windowed DFT bin),
// for comparing the phase of two signals.
std::complex<double> Phasor(const float* x, unsigned int n, double hz) {
  std::complex<double> sum(0.0);
  for (unsigned int i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
    sum += w * x[i] * std::polar(1.0, -2.0 * M_PI * hz * i / SR);
  }
  return sum;
}

class PhaserTest : public ::testing::Test {
 protected:
  PhaserTest() {
    for (unsigned int inst = 0; inst < 2; ++inst) {
      synth.Set(Id(FxParam::PHASER_FREQ, inst), 0.2f);
      synth.Set(Id(FxParam::PHASER_MOUTH, inst), 0.0f);
      synth.Set(Id(FxParam::PHASER_FEEDBACK, inst), 0.5f);
      synth.Set(Id(FxParam::PHASER_RATE, inst), 0.0f);
      synth.Set(Id(FxParam::PHASER_DEPTH, inst), 0.0f);
      synth.Set(Id(FxParam::PHASER_STEREO, inst), 0.0f);
      synth.Set(Id(FxParam::PHASER_MIX, inst), 1.0f);
    }
  }
  void Set(unsigned int k, float v) { synth.Set(Id(k), v); }
  // Gain in dB of a fresh phaser at one frequency.
  double GainDb(double hz) {
    auto fx = MakeEffect<CPhaser>(synth, 0, SR);
    std::vector<float> l = Sine(hz, SR, 6144, 0.1), r = l;
    RunBlocks(*fx, l.data(), r.data(), 6144);
    return Db(ToneAmplitude(l.data() + 2048, 4096, hz, SR) / 0.1);
  }
  // The lowest notch of a sweep from lo to hi Hz in steps of a 1/24
  // octave: the first local minimum below -15 dB (frequency, gain in dB).
  std::pair<double, double> Notch(double lo, double hi) {
    std::vector<double> hz, db;
    for (double f = lo; f <= hi; f *= std::pow(2.0, 1.0 / 24.0)) {
      hz.push_back(f);
      db.push_back(GainDb(f));
    }
    for (size_t i = 1; i + 1 < hz.size(); ++i)
      if (db[i] < -15.0 && db[i] <= db[i - 1] && db[i] <= db[i + 1]) return {hz[i], db[i]};
    return {0.0, 0.0};
  }
  // RMS envelopes of both channels in 5 ms windows for a tone.
  void Envelopes(double hz, double seconds, std::vector<double>& envL, std::vector<double>& envR) {
    auto fx = MakeEffect<CPhaser>(synth, 0, SR);
    fx->ResetFreePhase();
    const unsigned int n = static_cast<unsigned int>(seconds * SR);
    std::vector<float> l = Sine(hz, SR, n, 0.5), r = l;
    RunBlocks(*fx, l.data(), r.data(), n);
    const unsigned int w = static_cast<unsigned int>(0.005 * SR);
    envL.clear();
    envR.clear();
    for (unsigned int i = 0; i + w <= n; i += w) {
      envL.push_back(Rms(l.data() + i, w));
      envR.push_back(Rms(r.data() + i, w));
    }
  }
  // The lag (in windows) between minLag and maxLag at which the envelope
  // best repeats itself.
  static unsigned int Period(const std::vector<double>& env, unsigned int minLag, unsigned int maxLag) {
    unsigned int best = minLag;
    double bestErr = 1e300;
    for (unsigned int lag = minLag; lag <= maxLag; ++lag) {
      double err = 0.0;
      unsigned int count = 0;
      for (unsigned int i = 40; i + lag < env.size(); ++i, ++count) err += std::pow(env[i] - env[i + lag], 2);
      err /= count;
      if (err < bestErr) {
        bestErr = err;
        best = lag;
      }
    }
    return best;
  }
  CFxSynthDouble synth;
};

TEST_F(PhaserTest, MixZeroReturnsTheDryInput) {
  Set(FxParam::PHASER_MIX, 0.0f);
  Set(FxParam::PHASER_RATE, 0.8f);
  Set(FxParam::PHASER_DEPTH, 1.0f);
  Set(FxParam::PHASER_FEEDBACK, 0.9f);
  auto fx = MakeEffect<CPhaser>(synth, 0, SR);
  std::vector<float> l = Noise(4096), r = Noise(4096, 1.0, 5), li = l, ri = r;
  RunBlocks(*fx, l.data(), r.data(), 4096);
  EXPECT_EQ(l, li);
  EXPECT_EQ(r, ri);
}

TEST_F(PhaserTest, AStillSweepCutsDeepNotchesThatRiseWithFreq) {
  Set(FxParam::PHASER_FREQ, 0.05f);
  const auto low = Notch(50.0, 16000.0);
  EXPECT_LT(low.second, -20.0);
  Set(FxParam::PHASER_FREQ, 0.4f);
  const auto high = Notch(50.0, 16000.0);
  EXPECT_LT(high.second, -20.0);
  EXPECT_GT(high.first, 1.5 * low.first);
  // Between the notches dry and all-pass add up: about +6 dB somewhere.
  double top = -1e9;
  for (double hz = 100.0; hz < 16000.0; hz *= 1.2) top = std::fmax(top, GainDb(hz));
  EXPECT_NEAR(top, Db(2.0), 0.5);
}

TEST_F(PhaserTest, FeedbackBelowHalfInvertsTheAllPassBeforeTheSum) {
  Set(FxParam::PHASER_FREQ, 0.2f);
  const auto notch = Notch(50.0, 16000.0);
  ASSERT_LT(notch.second, -20.0);
  Set(FxParam::PHASER_FEEDBACK, 0.49f);  // practically no feedback, but inverted
  EXPECT_GT(GainDb(notch.first), 5.0);
}

TEST_F(PhaserTest, TheNotchesMoveAtTheLfoRate) {
  Set(FxParam::PHASER_DEPTH, 1.0f);
  Set(FxParam::PHASER_FREQ, 0.1f);
  for (double hz : {2.0, 1.25}) {
    SCOPED_TRACE(hz);
    Set(FxParam::PHASER_RATE, static_cast<float>(std::sqrt(hz / 5.0)));
    std::vector<double> envL, envR;
    Envelopes(1000.0, 2.2 / hz, envL, envR);
    const double windows = 1.0 / hz / 0.005;  // one LFO period in windows
    const unsigned int period = Period(envL, static_cast<unsigned int>(0.6 * windows), static_cast<unsigned int>(1.4 * windows));
    EXPECT_NEAR(period, windows, 0.02 * windows);
    double lo = 1e9, hi = 0.0;
    for (double e : envL) {
      lo = std::fmin(lo, e);
      hi = std::fmax(hi, e);
    }
    EXPECT_GT(Db(hi / lo), 12.0);  // a notch passes the tone
    EXPECT_EQ(envL, envR);          // Stereo 0: both channels alike
  }
}

TEST_F(PhaserTest, StereoOffsetsTheRightSweepByHalfACycleTimesStereoSquared) {
  // The right envelope is the left one moved ahead by 0.5 St^2 of an LFO
  // cycle: half a cycle (opposite sweeps) at Stereo 1.
  Set(FxParam::PHASER_DEPTH, 1.0f);
  Set(FxParam::PHASER_FREQ, 0.1f);
  Set(FxParam::PHASER_RATE, static_cast<float>(std::sqrt(2.0 / 5.0)));
  const unsigned int cycle = static_cast<unsigned int>(0.5 / 0.005);  // 2 Hz: windows per cycle
  const float stereo[] = {1.0f, 0.5f, 0.3f};
  for (float st : stereo) {
    SCOPED_TRACE(st);
    Set(FxParam::PHASER_STEREO, st);
    std::vector<double> envL, envR;
    Envelopes(1000.0, 1.0, envL, envR);
    auto mismatch = [&](unsigned int lag) {
      double err = 0.0;
      for (unsigned int i = 40; i + cycle < envL.size(); ++i) err += std::pow(envR[i] - envL[i + lag], 2);
      return err;
    };
    std::vector<double> errs(cycle);
    unsigned int best = 0;
    for (unsigned int lag = 0; lag < cycle; ++lag)
      if ((errs[lag] = mismatch(lag)) < errs[best]) best = lag;
    // The minimum between windows, from a parabola through its neighbours.
    double lead = best;
    if (best > 0 && best + 1 < cycle) {
      const double a = errs[best - 1], b = errs[best], c = errs[best + 1];
      if (a + c - 2.0 * b > 0.0) lead += 0.5 * (a - c) / (a + c - 2.0 * b);
    }
    EXPECT_NEAR(lead / cycle, 0.5 * st * st, 0.01);
    double scale = 0.0;
    for (unsigned int i = 40; i + cycle < envL.size(); ++i) scale += envL[i] * envL[i];
    EXPECT_LT(errs[best], 0.01 * scale);
    if (st == 1.0f) {
      std::vector<float> a(envL.begin(), envL.end()), b(envR.begin(), envR.end());
      EXPECT_LT(Correlation(a.data(), b.data(), static_cast<unsigned int>(a.size())), 0.97);
    }
  }
}

TEST_F(PhaserTest, TheWetPathIsEightAllPassStagesInsideTheFeedbackLoop) {
  // With a still sweep the wet part y = out - dry at frequency f is
  // +-H / (1 - g e^-jw H): H the product of eight first-order all-passes,
  // stage k turning by -2 atan(tan(pi f / sr) / t_k), with t_k the sweep
  // term times 1, 1 + 4Mo, 1 + 8Mo, 1 + 12Mo for stages 0-3 and divided by
  // 2, 2 + 4Mo, 2 + 8Mo, 2 + 12Mo for stages 4-7; g = 0.95 (2 Fb - 1) the
  // loop gain over one sample; the sign - for Feedback below 0.5.
  // The LFO stands at phase 0 (rate 0, a silent source routed to it): the
  // left sweep term is the centre, (30000 F + 2000) / sr; Stereo sqrt(0.5)
  // puts the right one a quarter cycle on, at the centre plus the range
  // D (19000 F + 1000) / sr.
  std::vector<float> source(CFxSynthDouble::kMaxBlock, 0.0f), depth(CFxSynthDouble::kMaxBlock, 0.5f);
  synth.AddSource(Id(FxParam::PHASER_RATE), source.data(), depth.data());
  Set(FxParam::PHASER_STEREO, static_cast<float>(std::sqrt(0.5)));
  struct CASE {
    float freq, mouth, feedback, depth;
  } cases[] = {{0.2f, 0.0f, 0.5f, 0.0f},   {0.2f, 0.5f, 0.5f, 0.0f},  {0.05f, 0.3f, 0.5f, 0.5f},
               {0.2f, 0.5f, 0.75f, 0.5f}, {0.1f, 0.2f, 0.25f, 1.0f}, {0.2f, 0.0f, 0.5f, 0.5f}};
  for (const CASE& c : cases) {
    Set(FxParam::PHASER_FREQ, c.freq);
    Set(FxParam::PHASER_MOUTH, c.mouth);
    Set(FxParam::PHASER_FEEDBACK, c.feedback);
    Set(FxParam::PHASER_DEPTH, c.depth);
    const double centre = (30000.0 * c.freq + 2000.0) / SR;
    const double range = c.depth * (19000.0 * c.freq + 1000.0) / SR;
    const double fb = 2.0 * c.feedback - 1.0;
    for (double hz : {100.0, 400.0, 1500.0, 5000.0, 12000.0}) {
      auto fx = MakeEffect<CPhaser>(synth, 0, SR);
      const unsigned int n = 8192, from = 4096;
      std::vector<float> in = Sine(hz, SR, n, 0.1), l = in, r = in;
      RunBlocks(*fx, l.data(), r.data(), n);
      const double omega = 2.0 * M_PI * hz / SR;
      for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(::testing::Message() << "Freq " << c.freq << " Mouth " << c.mouth << " Feedback " << c.feedback
                                          << " Depth " << c.depth << " at " << hz << " Hz, channel " << ch);
        const double w = ch == 0 ? centre : centre + range;
        double phase = 0.0;
        for (int k = 0; k < 8; ++k) {
          const double t = k < 4 ? (1.0 + 4.0 * k * c.mouth) * w : w / (2.0 + 4.0 * (k - 4) * c.mouth);
          phase -= 2.0 * std::atan(std::tan(omega / 2.0) / t);
        }
        const std::complex<double> H = std::polar(1.0, phase);
        const std::complex<double> expected =
            (fb < 0.0 ? -1.0 : 1.0) * H / (1.0 - 0.95 * fb * std::polar(1.0, -omega) * H);
        const std::vector<float>& out = ch == 0 ? l : r;
        std::vector<float> wet(n - from);
        for (unsigned int i = from; i < n; ++i) wet[i - from] = out[i] - in[i];
        const std::complex<double> ratio =
            Phasor(wet.data(), n - from, hz) / Phasor(in.data() + from, n - from, hz) / expected;
        EXPECT_NEAR(std::abs(ratio), 1.0, 0.01);
        EXPECT_NEAR(std::arg(ratio), 0.0, 0.01);
      }
      if (c.depth == 0.0f) EXPECT_EQ(l, r);
    }
  }
}

TEST_F(PhaserTest, AZeroUnmodulatedRateStopsTheLfoAtItsCentre) {
  Set(FxParam::PHASER_DEPTH, 1.0f);
  std::vector<float> in = Sine(700.0, SR, 4096, 0.5);
  // Reference: a fresh phaser whose rate was always 0.
  auto still = MakeEffect<CPhaser>(synth, 0, SR);
  std::vector<float> ref = in, rr = in;
  RunBlocks(*still, ref.data(), rr.data(), 4096);

  // A phaser whose LFO ran for a while, then stopped: the sweep sits at the
  // centre whatever the phase it stopped at.
  auto fx = MakeEffect<CPhaser>(synth, 0, SR);
  Set(FxParam::PHASER_RATE, 0.7f);
  std::vector<float> l = Noise(7000), r = l;
  RunBlocks(*fx, l.data(), r.data(), 7000);
  Set(FxParam::PHASER_RATE, 0.0f);
  fx->Reset();
  l = in;
  r = in;
  RunBlocks(*fx, l.data(), r.data(), 4096);
  EXPECT_EQ(l, ref);

  // A rate of 0 with a modulation source routed to it counts as running:
  // the LFO value at the stopped phase applies.
  std::vector<float> source(CFxSynthDouble::kMaxBlock, 0.0f), depth(CFxSynthDouble::kMaxBlock, 0.5f);
  synth.AddSource(Id(FxParam::PHASER_RATE), source.data(), depth.data());
  fx->Reset();
  l = in;
  r = in;
  RunBlocks(*fx, l.data(), r.data(), 4096);
  EXPECT_NE(l, ref);
}

TEST_F(PhaserTest, FullFeedbackEitherWayAndDamagedValuesStayBounded) {
  const float values[] = {0.0f, 1.0f, 1e30f, -1e30f};
  for (float fb : values)
    for (float other : values) {
      Set(FxParam::PHASER_FEEDBACK, fb);
      for (unsigned int k : {FxParam::PHASER_FREQ, FxParam::PHASER_MOUTH, FxParam::PHASER_RATE, FxParam::PHASER_DEPTH,
                             FxParam::PHASER_STEREO, FxParam::PHASER_MIX})
        Set(k, other);
      auto fx = MakeEffect<CPhaser>(synth, 0, SR);
      const unsigned int n = 16384;
      std::vector<float> l = Noise(n), r = Noise(n, 1.0, 8);
      RunBlocks(*fx, l.data(), r.data(), n);
      ASSERT_TRUE(AllFinite(l) && AllFinite(r)) << fb << " " << other;
      EXPECT_LT(PeakAbs(l.data(), n), 100.0f) << fb << " " << other;
      EXPECT_LT(Rms(l.data() + 3 * n / 4, n / 4), 2.0 * Rms(l.data() + n / 4, n / 4) + 1e-6);
    }
}

}  // namespace

}  // namespace phaser_test
}  // namespace
