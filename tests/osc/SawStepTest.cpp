// The saw's four-lane step, the band-limited residual at its jump included,
// against BandLimitedSaw taken sample by sample at the frame's own phases:
// the same bits, over notes whose correction windows hold one to many
// samples, morph X from none to full (the compressed cycle and its silent
// part), and each oversampling factor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "WaveRun.h"
#include "osc/RenderFrame.h"

namespace {
namespace saw_step_test {

namespace {

uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

TEST(SawStep, FourLanesGiveTheBitsOfTheSampleBySampleStep) {
  for (unsigned int os : {2u, 4u, 8u}) {
    COscFixture& f = WaveRig(os);
    const float* blSaw = f.synth.GetBlSawTable();
    const float rate = f.OscRate();
    // The key fade of the morphs, as the oscillator works it out.
    const float lo = 500.0f / rate, hi = 4000.0f / rate, scale = 1.0f / (hi - lo);
    for (int note : {24, 47, 60, 71, 88, 100, 115, 127}) {
      for (float morphX : {0.0f, 0.37f, 1.0f}) {
        const WAVE_RUN run = RenderMode(1.0f, note, morphX, 0.0f, 6.0, os);
        const float inc = static_cast<float>(run.inc);
        float fade = (inc - lo) * scale;
        fade = fade > 0.0f ? (fade < 1.0f ? fade : 1.0f) : 0.0f;
        const float morphScale = (1.0f - fade) * (1.0f - fade);
        const float r = 1.0f / (1.0f - 0.9f * morphX * morphScale);
        const float wr = 4.0f * inc * r;
        for (size_t i = 0; i < run.y.size(); ++i) {
          const float q = OscFrame::Wrap1(run.phase[i] + 0.5f) * r;
          const float expected = q <= 1.0f ? OscFrame::BandLimitedSaw(blSaw, q, wr) : 0.0f;
          ASSERT_EQ(Bits(run.y[i]), Bits(expected)) << "os " << os << " note " << note << " X " << morphX << " at " << i;
        }
      }
    }
  }
}

}  // namespace

}  // namespace saw_step_test
}  // namespace
