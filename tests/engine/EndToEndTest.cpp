// A note through the whole engine at the factory preset: oscillator, bus
// router, buses, amplitude envelope, downsampler, effects matrix and master.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"
#include "tables/Tables.h"
#include "support/Signals.h"

namespace {
namespace end_to_end_test {

using Signals::Rms;

namespace {

struct Rendered {
  std::vector<float> left, right;
};

// settleBlocks: blocks rendered (and dropped) after the settings and before
// the note, so that the settings' smoothing has ended when it starts.
// releaseAt: seconds into the render at which the key is let go (at the
// start of the block holding that moment); 0 holds it throughout.
Rendered RenderNote(int note, float seconds, unsigned int block, float rate = 44100.0f,
                    const std::vector<std::pair<unsigned int, float>>& settings = {},
                    unsigned int settleBlocks = 0, float velocity = 0.8f, float releaseAt = 0.0f) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  synth.SetSampleRate(rate);
  vm.SetSampleRate(rate);
  vm.SetBlockSize(block);
  Rendered r;
  const unsigned int total = static_cast<unsigned int>(seconds * rate);
  r.left.assign(std::max(total, block), 0.0f);
  r.right.assign(std::max(total, block), 0.0f);
  vm.Generate(r.left.data(), r.right.data(), 0);  // applies the factory preset
  for (const auto& s : settings) synth.SetParam(s.first, s.second);
  for (unsigned int b = 0; b < settleBlocks; ++b) vm.Generate(r.left.data(), r.right.data(), block);
  r.left.assign(total, 0.0f);
  r.right.assign(total, 0.0f);
  vm.StartVoice(note, velocity, false);
  const unsigned int release = static_cast<unsigned int>(releaseAt * rate);
  for (unsigned int done = 0; done < total; done += block) {
    unsigned int n = std::min(block, total - done);
    if (release > 0 && done <= release && release < done + n) vm.StopVoice(note);
    vm.Generate(r.left.data() + done, r.right.data() + done, n);
  }
  return r;
}

// Frequency from rising zero crossings between two indices, with linear
// interpolation of the crossing points.
double MeasureFrequency(const std::vector<float>& x, size_t from, size_t to, double rate) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      double t = (i - 1) + x[i - 1] / double(x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2) return 0.0;
  return (count - 1) * rate / (last - first);
}

}  // namespace

TEST(EndToEnd, FactoryPresetPlaysTheNoteAtItsPitchAndASaneLevel) {
  const float rate = 44100.0f;
  Rendered r = RenderNote(69, 1.0f, 512, rate);
  for (size_t i = 0; i < r.left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << i;
    ASSERT_LE(std::fabs(r.left[i]), 4.0f) << i;
  }
  // Measure over the sustained part, away from the attack.
  const size_t from = size_t(0.3 * rate), to = size_t(0.9 * rate);
  double f = MeasureFrequency(r.left, from, to, rate);
  double expected = 8.177735 * std::pow(2.0, 69.0 / 12.0);  // 440.09 Hz
  EXPECT_NEAR(f, expected, 0.5);
  double rms = Rms(r.left, from, to);
  RecordProperty("rms", std::to_string(rms));
  RecordProperty("frequency", std::to_string(f));
  EXPECT_GT(rms, 0.01);  // audible
  EXPECT_LT(rms, 2.0);   // not blown up
  // Centre pan at the master: both channels carry the note.
  EXPECT_NEAR(Rms(r.right, from, to), rms, rms * 0.05);
}

TEST(EndToEnd, OctavesAndBlockSizesAgree) {
  const float rate = 48000.0f;
  Rendered low = RenderNote(57, 0.6f, 137, rate);
  Rendered high = RenderNote(69, 0.6f, 1024, rate);
  const size_t from = size_t(0.25 * rate), to = size_t(0.55 * rate);
  double fl = MeasureFrequency(low.left, from, to, rate);
  double fh = MeasureFrequency(high.left, from, to, rate);
  EXPECT_NEAR(fh / fl, 2.0, 0.01);
}

// The vibrato LFO reaches the pitch when an oscillator's vibrato depth is up
// (and is left alone, the pitch steady, at depth 0).
TEST(EndToEnd, VibratoDepthWobblesThePitch) {
  const float rate = 44100.0f;
  auto spread = [&](float depth) {
    Rendered r = RenderNote(69, 1.6f, 256, rate, {{PARAM_OSC_VIBRATO, depth}});
    double lo = 1e9, hi = 0;
    for (double t = 0.3; t + 0.05 < 1.5; t += 0.05) {
      const double f = MeasureFrequency(r.left, size_t(t * rate), size_t((t + 0.05) * rate), rate);
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
    return hi - lo;
  };
  EXPECT_LT(spread(0.0f), 1.0);
  EXPECT_GT(spread(1.0f), 5.0);
}

// With the amplitude envelope's velocity scale at full, a note sounds at
// its velocity's ratio of a full-velocity note (0.5: -6.02 dB), and at a
// middle scale half way there: linear in the velocity and in the scale.
TEST(EndToEnd, VelocitySetsTheLevelByTheAmplitudeEnvelopesScale) {
  const float rate = 44100.0f;
  const size_t from = size_t(0.3 * rate), to = size_t(0.6 * rate);
  auto level = [&](float velscale, float velocity) {
    Rendered r = RenderNote(69, 0.6f, 256, rate, {{PARAM_ENV_VELSCALE + 3, velscale}}, 0, velocity);
    return Rms(r.left, from, to);
  };
  const struct {
    float velscale, velocity;
  } cases[] = {{1.0f, 0.5f}, {1.0f, 0.3f}, {0.5f, 0.3f}};
  for (const auto& c : cases) {
    const double expected = c.velscale * (c.velocity - 1.0) + 1.0;
    EXPECT_NEAR(Signals::Db(level(c.velscale, c.velocity) / level(c.velscale, 1.0f)), Signals::Db(expected), 0.1)
        << "scale " << c.velscale << " velocity " << c.velocity;
  }
}

// A sound panned hard to one side at any of the pan stages (every
// oscillator, both buses, the master) through the factory chain with its
// exciter: the far side stays silent, and the near side carries the note
// at twice its centred level (a linear pan gives 0.5 to each side at the
// centre), steady from the first half second to the last and at the note's
// pitch (each mix's far side holds +0.0, and the near side must still be
// brought down to the host rate like any other). Then the key is
// let go: once the release has run out and the voice is gone, the mixes
// whose far side held +0.0 throughout must be cleared like any other, so
// the near side falls silent and stays so, slice after slice.
TEST(EndToEnd, AHardPannedNoteLandsOnItsSideAtABoundedLevel) {
  const float rate = 44100.0f;
  const size_t from = size_t(0.3 * rate), mid = size_t(0.6 * rate), to = size_t(0.9 * rate);
  const size_t quiet = size_t(1.4 * rate);  // well past the factory release
  const Rendered centre = RenderNote(69, 0.9f, 512, rate, {}, 8);
  const double centreRms = Rms(centre.left, from, to);
  ASSERT_GT(centreRms, 0.01);
  const double f0 = 8.177735 * std::pow(2.0, 69.0 / 12.0);
  const double centreF0 = Signals::ToneAmplitude(centre.left.data() + from, to - from, f0, rate);
  const std::vector<unsigned int> oscillators = {PARAM_OSC_PAN, PARAM_OSC_PAN + 1, PARAM_OSC_PAN + 2, PARAM_OSC_PAN + 3};
  struct STAGE {
    const char* name;
    std::vector<unsigned int> ids;
    std::vector<std::pair<unsigned int, float>> others;
  } stages[] = {
      {"oscillators", oscillators, {}},
      // Two halving stages down to the host rate instead of the factory one.
      {"oscillators at 4x", oscillators, {{PARAM_OVERSAMPLING, 0.0f}}},
      {"buses", {PARAM_BUS_PAN, PARAM_BUS_PAN + 1}, {}},
      {"master", {PARAM_MASTER_PAN}, {}},
  };
  for (const STAGE& stage : stages)
    for (float pan : {0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << stage.name << " pan " << pan);
      std::vector<std::pair<unsigned int, float>> settings = stage.others;
      for (unsigned int id : stage.ids) settings.push_back({id, pan});
      const Rendered r = RenderNote(69, 3.0f, 512, rate, settings, 8, 0.8f, 0.9f);
      const std::vector<float>& near = pan == 0.0f ? r.left : r.right;
      const std::vector<float>& far = pan == 0.0f ? r.right : r.left;
      EXPECT_LT(Signals::PeakAbs(far), 1e-6f);
      EXPECT_NEAR(Signals::Db(Rms(near, from, to) / centreRms), Signals::Db(2.0), 1.0);
      EXPECT_NEAR(Signals::Db(Rms(near, mid, to) / Rms(near, from, mid)), 0.0, 1.0);
      // The note's fundamental, not only its level (a near side left at
      // the oversampled rate would sound higher).
      EXPECT_NEAR(Signals::Db(Signals::ToneAmplitude(near.data() + from, to - from, f0, rate) / centreF0), Signals::Db(2.0),
                  1.0);
      EXPECT_LE(Signals::PeakAbs(near), 4.0f);
      EXPECT_LT(Signals::PeakAbs(near, quiet), 1e-6f);
    }
}

}  // namespace end_to_end_test
}  // namespace
