// The four-lane steps of the square and of the second Fatty wave against
// their per-sample formulas taken at the frame's own phases: the same bits,
// over notes from a few samples per correction window to a jump every few
// samples, morph settings that move the pulse widths and the warp and fold,
// and each oversampling factor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "WaveRun.h"
#include "osc/RenderFrame.h"
#include "osc/WaveSteps.h"

namespace {
namespace wave_step_test {

namespace {

uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

// The key fade of the morphs over lo..hi Hz, as the oscillator works it out.
float MorphScale(float inc, float rate, float loHz, float hiHz) {
  const float lo = loHz / rate, hi = hiHz / rate, scale = 1.0f / (hi - lo);
  float fade = (inc - lo) * scale;
  fade = fade > 0.0f ? (fade < 1.0f ? fade : 1.0f) : 0.0f;
  return (1.0f - fade) * (1.0f - fade);
}

const int NOTES[] = {24, 47, 60, 71, 88, 100, 115, 127};
struct MORPH {
  float x, y;
};
const MORPH MORPHS[] = {{0.0f, 0.0f}, {0.37f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 0.61f}, {1.0f, 1.0f}};

TEST(WaveStep, SquareFourLanesGiveTheBitsOfTheSampleBySampleStep) {
  using OscFrame::BandLimitedSaw;
  using OscFrame::Wrap1;
  for (unsigned int os : {2u, 4u, 8u}) {
    const float* blSaw = WaveRig(os).synth.GetBlSawTable();
    for (int note : NOTES) {
      for (const MORPH& m : MORPHS) {
        const WAVE_RUN run = RenderMode(2.0f, note, m.x, m.y, 6.0, os);
        const float w = 4.0f * static_cast<float>(run.inc);
        const float w1 = 0.5f + 0.49f * m.x, w2 = w1 - 0.49f * m.y, shift = 0.5f * m.y;
        for (size_t i = 0; i < run.y.size(); ++i) {
          const float p = run.phase[i];
          const float A = BandLimitedSaw(blSaw, p, w) - BandLimitedSaw(blSaw, Wrap1(p + w1), w);
          const float p2 = Wrap1(p + shift);
          const float B = BandLimitedSaw(blSaw, p2, w) - BandLimitedSaw(blSaw, Wrap1(p2 + w2), w);
          ASSERT_EQ(Bits(run.y[i]), Bits((A + B) * 0.5f))
              << "os " << os << " note " << note << " X " << m.x << " Y " << m.y << " at " << i;
        }
      }
    }
  }
}

TEST(WaveStep, Fatty2FourLanesGiveTheBitsOfTheSampleBySampleStep) {
  using namespace OscWaves;
  for (unsigned int os : {2u, 4u, 8u}) {
    const float rate = WaveRig(os).OscRate();
    for (int note : NOTES) {
      for (const MORPH& m : MORPHS) {
        const WAVE_RUN run = RenderMode(5.0f, note, m.x, m.y, 6.0, os);
        const float k = MorphScale(static_cast<float>(run.inc), rate, 300.0f, 3500.0f);
        const float d = (42.0f * Unit(m.x) + 5.0f) * k * k + 1.0f, fold = Unit(m.y) * k;
        const float invSatD = 1.0f / OscFrame::SoftSaturate(d);
        float warped = 0.0f;  // a fresh voice's warped phase
        for (size_t i = 0; i < run.y.size(); ++i) {
          const float w = Wave(Tables::WEAKTRIANGLE_TABLE, warped);
          warped = OscFrame::ShapePhase(run.phase[i], d, invSatD);
          ASSERT_EQ(Bits(run.y[i]), Bits(OscFrame::FoldBack(w, fold)))
              << "os " << os << " note " << note << " X " << m.x << " Y " << m.y << " at " << i;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Renders oscillator 1 of a fresh voice in blocks of the given lengths (in
// turn, round and round) until n samples are out.
std::vector<float> RenderInBlocks(COscFixture& f, int note, const std::vector<unsigned int>& lengths, size_t n) {
  auto voice = f.NewVoice(note);
  f.Start(voice.get());
  std::vector<float> out;
  for (size_t b = 0; out.size() < n; ++b) {
    const unsigned int len = lengths[b % lengths.size()];
    f.osc[0]->UpdateParams((len + f.oversampling - 1) / f.oversampling);
    f.osc[0]->Generate(voice.get(), f.outL[0].data(), f.outR[0].data(), f.scratch.data(), len);
    out.insert(out.end(), f.outL[0].begin(), f.outL[0].begin() + len);
  }
  out.resize(n);
  return out;
}

}  // namespace

// The four-lane steps take a stretch in groups of four and step what is
// left sample by sample; the frame cuts a block into stretches of its own.
// Blocks of lengths that leave one to three samples over, and blocks of a
// few samples only, must give the bits of whole blocks, at notes whose
// increments take either way of stepping the phase.
TEST(WaveStep, BlocksOfAnyLengthGiveTheBitsOfWholeBlocks) {
  COscFixture& f = WaveRig(2);
  const std::vector<unsigned int> whole = {f.OscBlock()};
  const std::vector<unsigned int> odd = {2, 6, 10, 126, 98, 38, 18, 1, 3, 66};
  for (float mode : {1.0f, 2.0f, 5.0f}) {
    for (int note : {24, 60, 100}) {
      for (const MORPH& m : {MORPH{0.0f, 0.0f}, MORPH{0.5f, 0.61f}}) {
        f.Set(PARAM_OSC_MODE, mode);
        f.Set(PARAM_OSC_MORPH_X, m.x);
        f.Set(PARAM_OSC_MORPH_Y, m.y);
        const std::vector<float> a = RenderInBlocks(f, note, whole, 3000);
        const std::vector<float> b = RenderInBlocks(f, note, odd, 3000);
        for (size_t i = 0; i < a.size(); ++i)
          ASSERT_EQ(Bits(a[i]), Bits(b[i])) << "mode " << mode << " note " << note << " X " << m.x << " at " << i;
      }
    }
  }
}

}  // namespace wave_step_test
}  // namespace
