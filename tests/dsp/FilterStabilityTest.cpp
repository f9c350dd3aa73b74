// Stability of the filter modes across the processing rates: the notch and
// peak through their low range, every other mode at the bottom of its range,
// run on a signal with a DC offset at 88.2 to 768 kHz for long enough that a
// pole on or outside the unit circle shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "FilterFixture.h"
#include "dsp/BusFilter.h"
#include "dsp/OscFilter.h"

namespace {
namespace filter_stability_test {

using namespace FilterMeasure;

namespace {

// The processing rates: 2x, 4x and 8x at 44.1, 48 and 96 kHz host rates.
struct RATE {
  unsigned int oversampling;
  float hostRate;
};
const RATE RATES[] = {{2, 44100.0f}, {2, 48000.0f}, {4, 44100.0f}, {4, 48000.0f},
                      {8, 44100.0f}, {8, 48000.0f}, {8, 96000.0f}};

// A 55 Hz saw of 0.5 around an offset of 0.25: rich in low frequencies and
// with DC, which a pole at z = 1 integrates.
std::vector<float> OffsetSaw(size_t n, double rate) {
  std::vector<float> x(n);
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(0.25 + 0.5 * (2.0 * phase - 1.0));
    phase += 55.0 / rate;
    phase -= std::floor(phase);
  }
  return x;
}

// Largest magnitude over [from, to); infinity for anything not finite.
float PeakOf(const std::vector<float>& x, size_t from, size_t to) {
  float p = 0.0f;
  for (size_t i = from; i < to; ++i) {
    if (!std::isfinite(x[i])) return std::numeric_limits<float>::infinity();
    p = std::max(p, std::fabs(x[i]));
  }
  return p;
}

// What a run came to: the peak over its first and its last third.
struct GROWTH {
  float first, last;
};
GROWTH Growth(const std::vector<float>& x) {
  const size_t third = x.size() / 3;
  return {PeakOf(x, 0, third), PeakOf(x, x.size() - third, x.size())};
}

// An oscillator filter and a bus filter with a voice each, for one rate.
struct RIG {
  CFilterFixture& f;
  COscFilter osc;
  CBusFilter bus;
  std::unique_ptr<CVoice> oscVoice, busVoice;
  explicit RIG(CFilterFixture& fx) : f(fx), osc(&fx.synth), bus(&fx.synth) {
    osc.SetInstance(0);
    osc.SetSampleRate(f.Rate());
    bus.SetInstance(0);
    bus.SetSampleRate(f.Rate());
    oscVoice = f.NewVoice(60);
    busVoice = f.NewVoice(60);
  }

  // Runs one setting through the oscillator filter and through the bus
  // filter with full stereo spread (one channel a quarter of the cutoff),
  // each from a cleared state; returns the worst of the three channels.
  GROWTH Run(int mode, float cutoff, float res, float control, const std::vector<float>& in) {
    f.Set(PARAM_OSC_FILTER_MODE, static_cast<float>(mode));
    f.Set(PARAM_OSC_CUTOFF, cutoff);
    f.Set(PARAM_OSC_RES, res);
    f.Set(PARAM_OSC_CONTROL, control);
    f.Set(PARAM_BUS_FILTER_MODE, static_cast<float>(mode));
    f.Set(PARAM_BUS_CUTOFF, cutoff);
    f.Set(PARAM_BUS_RES, res);
    f.Set(PARAM_BUS_CONTROL, control);
    f.Set(PARAM_BUS_STEREO, 1.0f);
    GROWTH worst{0.0f, 0.0f};
    auto take = [&](const std::vector<float>& y) {
      const GROWTH g = Growth(y);
      worst.first = std::max(worst.first, g.first);
      worst.last = std::max(worst.last, g.last);
    };
    osc.Reset(oscVoice.get());
    osc.StartVoice(oscVoice.get());
    take(f.RunMono(osc, oscVoice.get(), in));
    bus.Reset(busVoice.get());
    bus.StartVoice(busVoice.get());
    std::vector<float> l = in, r = in;
    f.RunStereo(bus, busVoice.get(), l, r);
    take(l);
    take(r);
    return worst;
  }
};

}  // namespace

// At 4x and 8x the notch's and peak's cosine term once rounded to exactly 1
// for low cutoffs: the peak at cutoff 0.02 rose to +46 dBFS at 8x.
TEST(Filters, NotchAndPeakStayBoundedAtEveryProcessingRate) {
  for (const RATE& rate : RATES) {
    CFilterFixture f(rate.oversampling, rate.hostRate);
    RIG rig(f);
    const std::vector<float> in = OffsetSaw(static_cast<size_t>(f.Rate() * 0.25f), f.Rate());
    for (int mode : {17, 18})
      for (float cutoff : {0.0f, 0.02f, 0.1f})
        for (float res : {0.0f, 1.0f})
          for (float control : {0.0f, 1.0f}) {
            const GROWTH g = rig.Run(mode, cutoff, res, control, in);
            // The peak's largest boost (+16 dB) rings on the saw's edges up
            // to about 24 at 2x; nothing may grow over the run.
            EXPECT_LT(g.last, 40.0f) << "mode " << mode << " rate " << f.Rate() << " cutoff " << cutoff << " res "
                                     << res << " control " << control;
            EXPECT_LE(g.last, 1.2f * g.first + 0.01f) << "mode " << mode << " rate " << f.Rate() << " cutoff "
                                                      << cutoff << " res " << res << " control " << control;
          }
  }
}

// Every other mode at the bottom of its cutoff range, at every processing
// rate (the notch and peak have their own sweep above).
TEST(Filters, EveryOtherModeStaysBoundedAtTheBottomOfItsRangeAtEveryRate) {
  for (const RATE& rate : RATES) {
    CFilterFixture f(rate.oversampling, rate.hostRate);
    RIG rig(f);
    const std::vector<float> in = OffsetSaw(static_cast<size_t>(f.Rate() * 0.05f), f.Rate());
    for (int mode = 1; mode <= 24; ++mode) {
      if (mode == 17 || mode == 18) continue;
      for (float res : {0.0f, 1.0f})
        for (float control : {0.0f, 1.0f}) {
          // Resonant modes build up slowly from the bottom (the shelves at
          // full resonance and control ring up to about 75); a pole outside
          // the unit circle goes far beyond.
          const GROWTH g = rig.Run(mode, 0.0f, res, control, in);
          EXPECT_LT(std::max(g.first, g.last), 200.0f)
              << "mode " << mode << " rate " << f.Rate() << " res " << res << " control " << control;
        }
    }
  }
}

}  // namespace filter_stability_test
}  // namespace
