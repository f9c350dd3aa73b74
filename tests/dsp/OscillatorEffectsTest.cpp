// The effect chain inside the oscillator: the buzz and feedback amounts it
// publishes reach the wave render of the same block, and the audio slots
// shape the oscillator's output.
#include <gtest/gtest.h>

#include "../osc/OscFixture.h"
#include "dsp/IOscEffect.h"
#include "tables/Tables.h"

namespace {
namespace oscillator_effects_test {

namespace {

// Slot parameter ids are laid out slot by slot, four oscillators per slot, so slot s of oscillator
// osc sits at base + 4 * s + osc. For example, slot 2 of oscillator 1 is base + 9. After all four
// type and amount pairs are written, RebuildOscFX rebuilds the chain from them.
void Slots(COscFixture& f, unsigned int osc, const float (&types)[4], const float (&amounts)[4]) {
  for (unsigned int s = 0; s < 4; ++s) {
    f.Set(PARAM_OSC_FX_TYPE + 4 * s + osc, types[s]);
    f.Set(PARAM_OSC_FX_AMOUNT + 4 * s + osc, amounts[s]);
  }
  f.osc[osc]->RebuildOscFX();
}

// Summed level of harmonics 2..8 over the fundamental's.
double Distortion(const std::vector<float>& y, double rate, double hz, size_t skip) {
  // The ratio is the sum of the amplitudes at 2f through 8f over the amplitude at f. Harmonics
  // summing to 0.05 over a fundamental of 0.5 give 0.1, the threshold the bend test uses.
  double h = 0.0;
  for (int k = 2; k <= 8; ++k) h += Amplitude(y, rate, k * hz, skip);
  return h / Amplitude(y, rate, hz, skip);
}

TEST(OscillatorEffects, BuzzAndFeedbackBuffersArePublishedForTheRenderOrNull) {
  COscFixture f(4, 64);
  // Type 0 is the buzz slot and type 4 the feedback slot, judging by the buffers read below. Types
  // 1 and 99 fill the other two slots.
  Slots(f, 0, {0, 4, 1, 99}, {0.5f, 0.25f, 0.0f, 0.0f});
  auto v = f.NewVoice(40);
  f.Start(v.get());
  f.Block(v.get());
  const float* buzz = f.synth.GetBuzzParam(0);
  const float* feed = f.synth.GetFeedbackParam(0);
  ASSERT_NE(buzz, nullptr);
  ASSERT_NE(feed, nullptr);
  // The buzz buffer carries the slot amount 0.5 unchanged at the last of the block's 64 samples.
  // Feedback publishes 0.05 for an amount of 0.25.
  EXPECT_NEAR(buzz[63], 0.5f, 1e-6f);
  EXPECT_NEAR(feed[0], 0.05f, 1e-6f);
  // Oscillators without such slots see null.
  EXPECT_EQ(f.synth.GetBuzzParam(1), nullptr);
  EXPECT_EQ(f.synth.GetFeedbackParam(1), nullptr);

  // Replacing all four slots with types that are neither buzz nor feedback makes both getters
  // return null after the next block. So the publishing is redone each block, not kept from
  // before.
  Slots(f, 0, {1, 2, 3, 6}, {0, 0, 0, 0});
  f.Block(v.get());
  EXPECT_EQ(f.synth.GetBuzzParam(0), nullptr);
  EXPECT_EQ(f.synth.GetFeedbackParam(0), nullptr);
}

TEST(OscillatorEffects, BuzzAndFeedbackBendALowSineAndBuzzFadesOutAboveItsRange) {
  struct CASE {
    float type;
    int note;
    bool bends;
  };
  // Note 36 is 65 Hz, below the buzz fade range; note 84 is 1047 Hz, above.
  for (CASE c : {CASE{0, 36, true}, CASE{0, 84, false}, CASE{4, 36, true}, CASE{4, 84, true}}) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.note);
    COscFixture plain(4, 64), fx(4, 64);
    Slots(fx, 0, {c.type, 99, 99, 99}, {1.0f, 0, 0, 0});
    auto a = plain.NewVoice(c.note), b = fx.NewVoice(c.note);
    plain.Start(a.get());
    fx.Start(b.get());
    // 64 * 4 * 60 = 15360 samples, long enough for the DFT to resolve each harmonic of a 65 Hz
    // tone.
    const size_t n = 64 * 4 * 60;
    const std::vector<float> ya = plain.Render(a.get(), 0, n), yb = fx.Render(b.get(), 0, n);
    const double hz = PitchHz(c.note), rate = plain.OscRate();
    // The plain oscillator must stay under 1% harmonic content, so any excess in yb comes from the
    // slot alone.
    EXPECT_LT(Distortion(ya, rate, hz, 0), 0.01);
    if (c.bends)
      EXPECT_GT(Distortion(yb, rate, hz, 0), 0.1);
    else
      EXPECT_EQ(ya, yb);
  }
}

TEST(OscillatorEffects, SubSlotPutsAnOctaveUnderTheOscillator) {
  COscFixture f(4, 64);
  Slots(f, 0, {2, 99, 99, 99}, {1.0f, 0, 0, 0});
  auto v = f.NewVoice(57);
  f.Start(v.get());
  const std::vector<float> y = f.Render(v.get(), 0, 64 * 4 * 60);
  const double hz = PitchHz(57);
  // A sub component at half the pitch is expected at 0.5 * 4 / pi ≈ 0.637, the fundamental of a
  // ±0.5 square wave. The oscillator's own fundamental stays at 0.5.
  EXPECT_NEAR(Amplitude(y, f.OscRate(), hz / 2), 0.5 * 4.0 / M_PI, 0.03);
  EXPECT_NEAR(Amplitude(y, f.OscRate(), hz), 0.5, 0.03);
}

TEST(OscillatorEffects, BuzzTableIsOneClosedCycle) {
  EXPECT_EQ(Tables::BUZZ_TABLE_SIZEM1, 16383u);
  // The loop reads index BUZZ_TABLE_SIZE, so the table holds one entry past its size. That entry
  // must equal entry 0, which closes the cycle for any read that steps one past the end.
  EXPECT_EQ(Tables::BUZZ_TABLE[Tables::BUZZ_TABLE_SIZE], Tables::BUZZ_TABLE[0]);
  for (unsigned int i = 0; i <= Tables::BUZZ_TABLE_SIZE; ++i) ASSERT_TRUE(std::isfinite(Tables::BUZZ_TABLE[i]));
}

}  // namespace

}  // namespace oscillator_effects_test
}  // namespace
