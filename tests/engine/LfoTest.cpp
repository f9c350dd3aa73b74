#include <algorithm>
#include <cmath>
#include <cstring>

#include "ModulationFixture.h"
#include "engine/Params.h"

namespace {
namespace lfo_test {

namespace {

class LfoTest : public ModulationFixture {
 protected:
  LfoTest() {
    // LFO 1: on, sine, poly, "1/4", full amount and rate, no phase offset.
    SetPlain(PARAM_LFO_ON, 1.0f);
    SetPlain(PARAM_LFO_SHAPE, 0.0f);
    SetPlain(PARAM_LFO_TRIGGER, 0.0f);
    SetPlain(PARAM_LFO_SYNC, 2.0f);
    SetModulatable(PARAM_LFO_AMOUNT, 1.0f);
    SetModulatable(PARAM_LFO_RATE, 1.0f);
    SetModulatable(PARAM_LFO_PHASE, 0.0f);
  }
  CLfo* Lfo() { return matrix.GetLfo(0); }

  std::vector<float> Run(CVoice* v, unsigned int n) {
    return Render(n, [&](float* out, unsigned int len) {
      Lfo()->UpdateParams(len);
      Lfo()->Generate(v, out, len);
    });
  }
};

// Mean distance between rising zero crossings, in samples.
double MeanPeriod(const std::vector<float>& v) {
  std::vector<double> ups;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) ups.push_back(static_cast<double>(i));
  if (ups.size() < 2) return 0.0;
  return (ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
}

TEST_F(LfoTest, CycleTimeFollowsSyncAndTempo) {
  const struct {
    float sync;
    float tempo;
    float rate;
    double seconds;
  } cases[] = {
      {2.0f, 120.0f, 1.0f, 0.5},    // "1/4" at 120 BPM
      {2.0f, 60.0f, 1.0f, 1.0},
      {3.0f, 120.0f, 0.5f, 1.0},    // rate 0.5 runs at a quarter of the speed
      {31.0f, 200.0f, 1.0f, 0.05},  // seconds ignore the tempo
      {32.0f, 60.0f, 1.0f, 1.0},
  };
  for (const auto& c : cases) {
    SetPlain(PARAM_LFO_SYNC, c.sync);
    SetModulatable(PARAM_LFO_RATE, c.rate);
    synth.SetHostTempo(c.tempo);
    auto v = StartVoice();
    auto out = Run(v.get(), static_cast<unsigned int>(kRate * 3.2));
    EXPECT_NEAR(MeanPeriod(out), c.seconds * kRate, c.seconds * kRate * 0.002) << "sync " << c.sync;
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 1.0f, 1e-3f);
  }
}

TEST_F(LfoTest, FreeAndFirstKeyPhasesAreSharedAcrossVoices) {
  for (float trigger : {1.0f, 2.0f}) {
    SetPlain(PARAM_LFO_TRIGGER, trigger);
    matrix.FirstKeyPress();
    auto a = StartVoice();
    // Voice a runs alone for a while, free phase moving between blocks.
    for (int b = 0; b < 37; ++b) {
      matrix.UpdateParams(kBlock);
      std::vector<float> out(kBlock);
      Lfo()->Generate(a.get(), out.data(), kBlock);
      matrix.FreePhaseRun(kBlock);
    }
    auto b = StartVoice(72);
    std::vector<float> oa(kBlock), ob(kBlock);
    matrix.UpdateParams(kBlock);
    Lfo()->Generate(a.get(), oa.data(), kBlock);
    Lfo()->Generate(b.get(), ob.data(), kBlock);
    EXPECT_EQ(oa, ob) << "trigger " << trigger;
    EXPECT_NE(oa[0], 0.0f);
  }
  // First key restarts the shared phase; in "free" mode it does not.
  SetPlain(PARAM_LFO_TRIGGER, 2.0f);
  matrix.UpdateParams(kBlock);
  matrix.FreePhaseRun(kBlock);
  EXPECT_GT(Lfo()->GetFreePhase(), 0.0f);
  matrix.FirstKeyPress();
  EXPECT_EQ(Lfo()->GetFreePhase(), 0.0f);
  SetPlain(PARAM_LFO_TRIGGER, 1.0f);
  matrix.FreePhaseRun(kBlock);
  matrix.FirstKeyPress();
  EXPECT_GT(Lfo()->GetFreePhase(), 0.0f);
  matrix.ResetFreePhase();
  EXPECT_EQ(Lfo()->GetFreePhase(), 0.0f);
}

// Settled controls take a shortcut for the table shapes; a source routed at
// depth 0.5 adds exactly nothing but forces the sample-by-sample path. Both
// must give the same samples, bit for bit, through many cycles.
TEST_F(LfoTest, SettledTableShapesMatchTheSampleBySamplePath) {
  SetPlain(PARAM_LFO_SYNC, 9.0f);
  SetModulatable(PARAM_LFO_AMOUNT, 0.8f);
  SetModulatable(PARAM_LFO_PHASE, 0.3f);
  for (float shape = 0.0f; shape < 8.0f; shape += 1.0f) {
    SetPlain(PARAM_LFO_SHAPE, shape);
    SetSlot(0, 0.0f, 0.0f);
    auto settled = StartVoice();
    const std::vector<float> a = Run(settled.get(), 20 * kBlock + 7);
    SetSlot(0, 2.0f, static_cast<float>(Params::ParamIdToModTarget(PARAM_LFO_RATE)), 0.5f);
    auto routed = StartVoice();
    const std::vector<float> b = Run(routed.get(), 20 * kBlock + 7);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "shape " << shape;
    float peak = 0.0f;
    for (float x : a) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.1f) << "shape " << shape;
  }
  SetSlot(0, 0.0f, 0.0f);
}

// The settled shortcut runs its phases in exact stretches between wraps and
// exponent ranges: over cycle times from many blocks to a few samples and
// partial rates (steps that are not round binary fractions), the samples
// and the phase left behind are those of the sample-by-sample path.
TEST_F(LfoTest, SettledPhaseStretchesMatchTheSampleBySamplePath) {
  SetModulatable(PARAM_LFO_PHASE, 0.55f);
  for (float sync : {0.0f, 5.0f, 12.0f, 20.0f, 27.0f, 33.0f}) {
    for (float rate : {1.0f, 0.37f, 0.05f}) {
      SetPlain(PARAM_LFO_SYNC, sync);
      SetModulatable(PARAM_LFO_RATE, rate);
      SetSlot(0, 0.0f, 0.0f);
      auto settled = StartVoice();
      const std::vector<float> a = Run(settled.get(), 9 * kBlock + 5);
      SetSlot(0, 2.0f, static_cast<float>(Params::ParamIdToModTarget(PARAM_LFO_RATE)), 0.5f);
      auto routed = StartVoice();
      const std::vector<float> b = Run(routed.get(), 9 * kBlock + 5);
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "sync " << sync << " rate " << rate;
      EXPECT_EQ(settled->GetLfoState(0)->phase, routed->GetLfoState(0)->phase) << "sync " << sync << " rate " << rate;
    }
  }
  SetSlot(0, 0.0f, 0.0f);
}

// Without an output buffer (nobody reads the LFO) the voice's LFO state
// moves on exactly as with one, for every shape, settled or modulated.
TEST_F(LfoTest, RunningWithoutOutputLeavesTheSameState) {
  for (float sync : {0.0f, 3.0f, 9.0f})
  for (float routed : {0.0f, 1.0f})
    for (float shape = 0.0f; shape < static_cast<float>(LFO_SHAPE_COUNT); shape += 1.0f) {
      SetPlain(PARAM_LFO_SYNC, sync);
      SetPlain(PARAM_LFO_SHAPE, shape);
      SetSlot(0, routed ? 2.0f : 0.0f, routed ? static_cast<float>(Params::ParamIdToModTarget(PARAM_LFO_RATE)) : 0.0f,
              0.6f);
      auto with = StartVoice();
      auto without = StartVoice();
      *without->GetLfoState(0) = *with->GetLfoState(0);  // each start draws its own random value
      std::vector<float> out(kBlock);
      for (int b = 0; b < 30; ++b) {
        Lfo()->UpdateParams(kBlock);
        Lfo()->Generate(with.get(), out.data(), kBlock);
        Lfo()->Generate(without.get(), nullptr, kBlock);
      }
      const LFO_STATE* a = with->GetLfoState(0);
      const LFO_STATE* b = without->GetLfoState(0);
      EXPECT_EQ(std::memcmp(a, b, sizeof(LFO_STATE)), 0) << "shape " << shape << " routed " << routed << " sync " << sync;
      EXPECT_NE(a->phase, 0.0f);
    }
  SetSlot(0, 0.0f, 0.0f);
}

// A block of free running jumps over the stretches between wraps; it must
// land where running sample by sample lands.
TEST_F(LfoTest, FreePhaseOfABlockEqualsSampleBySample) {
  for (float sync : {0.0f, 3.0f, 9.0f}) {
    SetPlain(PARAM_LFO_TRIGGER, 2.0f);
    SetPlain(PARAM_LFO_SYNC, sync);
    matrix.UpdateParams(kBlock);
    matrix.ResetFreePhase();
    for (int b = 0; b < 40; ++b) matrix.FreePhaseRun(kBlock);
    const float block = Lfo()->GetFreePhase();
    matrix.ResetFreePhase();
    for (unsigned int i = 0; i < 40 * kBlock; ++i) matrix.FreePhaseRun(1);
    EXPECT_EQ(block, Lfo()->GetFreePhase()) << "sync " << sync;
    EXPECT_GT(block, 0.0f);
  }
}

TEST_F(LfoTest, RandomShapes) {
  SetPlain(PARAM_UNISON_COUNT, 4.0f);
  SetPlain(PARAM_LFO_SYNC, 3.0f);  // "1/8" = 0.25 s at 120 BPM
  // Rand step changes value twice per note length; unison sub-voices start
  // with their main voice's first value.
  SetPlain(PARAM_LFO_SHAPE, 8.0f);
  auto v = StartVoice();
  float first = v->GetLfoState(0)->current;
  for (unsigned int k = 1; k < 4; ++k) EXPECT_EQ(v->GetVoice(k)->GetLfoState(0)->current, first);
  auto out = Run(v.get(), static_cast<unsigned int>(kRate));
  EXPECT_EQ(out[0], first);
  int changes = 0;
  for (size_t i = 1; i < out.size(); ++i) changes += out[i] != out[i - 1];
  EXPECT_NEAR(changes, 8, 1);
  // Crackles burst eight times per note length and rest at 0 in between; a
  // damaged shape past the last one plays the last one.
  for (float shape : {10.0f, 11.5f}) {
    SetPlain(PARAM_LFO_SHAPE, shape);
    auto c = StartVoice();
    out = Run(c.get(), static_cast<unsigned int>(kRate * 0.25));
    int bursts = 0;
    for (size_t i = 1; i < out.size(); ++i) bursts += out[i - 1] == 0.0f && out[i] != 0.0f;
    EXPECT_NEAR(bursts, 8, 1) << "shape " << shape;
    EXPECT_TRUE(AllFinite(out));
  }
}

// The random step changes value twice per note length in every LFO, whether
// it runs per voice or on the shared free phase, which moves between blocks
// as the voice manager moves it (after the voices). "1/8" at 120 BPM: eight
// changes a second, each value held for 0.125 s.
TEST_F(LfoTest, RandomStepChangesTwicePerNoteLengthInEveryLfoAndTrigger) {
  const struct {
    unsigned int lfo;
    float trigger;
  } cases[] = {{0, 0.0f}, {0, 2.0f}, {1, 0.0f}, {1, 2.0f}, {2, 2.0f}, {3, 1.0f}, {3, 2.0f}};
  for (const auto& c : cases) {
    for (unsigned int k = 0; k < 4; ++k) SetPlain(PARAM_LFO_ON + k, k == c.lfo ? 1.0f : 0.0f);
    SetPlain(PARAM_LFO_SHAPE + c.lfo, 8.0f);
    SetPlain(PARAM_LFO_TRIGGER + c.lfo, c.trigger);
    SetPlain(PARAM_LFO_SYNC + c.lfo, 3.0f);
    SetModulatable(PARAM_LFO_AMOUNT + c.lfo, 1.0f);
    SetModulatable(PARAM_LFO_RATE + c.lfo, 1.0f);
    SetModulatable(PARAM_LFO_PHASE + c.lfo, 0.0f);
    matrix.ResetFreePhase();
    matrix.FirstKeyPress();
    auto v = StartVoice();
    CLfo* lfo = matrix.GetLfo(c.lfo);
    auto out = Render(static_cast<unsigned int>(kRate), [&](float* o, unsigned int len) {
      matrix.UpdateParams(len);
      lfo->Generate(v.get(), o, len);
      matrix.FreePhaseRun(len);
    });
    std::vector<size_t> changes;
    for (size_t i = 1; i < out.size(); ++i)
      if (out[i] != out[i - 1]) changes.push_back(i);
    SCOPED_TRACE(testing::Message() << "LFO " << c.lfo + 1 << ", trigger " << c.trigger);
    EXPECT_NEAR(changes.size(), 8, 1);
    // Each value holds for half the note length, 5512.5 samples.
    for (size_t k = 1; k < changes.size(); ++k)
      EXPECT_NEAR(static_cast<double>(changes[k] - changes[k - 1]), 5512.5, 2.0) << "change " << k;
  }
}

// Each table shape plays its own curve, scaled by the square of the amount
// (0.36 at amount 0.6), in LFO 1 and in the vibrato LFO alike. Rate 0 holds
// the phase at 0, so the phase offset alone picks the point: offset k / 4095
// reads the table's entry k, the curve at k / 4096. The points are far from
// the band-limited steps; the two smooth pulses are pinned by their peaks
// and their first entry, where they differ most.
TEST_F(LfoTest, EachTableShapePlaysItsOwnCurveAtTheSquaredAmount) {
  const double ln3 = std::log(3.0);
  auto sine = [](double x) { return std::sin(2.0 * M_PI * x); };
  auto triangle = [](double x) { return x <= 0.25 ? 4.0 * x : (x <= 0.75 ? 2.0 - 4.0 * x : 4.0 * x - 4.0); };
  auto saw = [](double x) { return 1.0 - 2.0 * x; };
  auto logCurve = [&](double x) { return 2.0 * std::log(3.0 - 2.0 * x) / ln3 - 1.0; };
  auto expCurve = [](double x) { return 2.0 * std::exp(-3.0 * x) - 1.0; };
  const struct {
    unsigned int shape;
    unsigned int entry;
    double value;
  } points[] = {
      {0, 512, sine(0.125)},     {0, 2560, sine(0.625)},     {0, 1400, sine(1400 / 4096.0)},
      {1, 512, triangle(0.125)}, {1, 2560, triangle(0.625)}, {1, 1400, triangle(1400 / 4096.0)},
      {2, 512, saw(0.125)},      {2, 2560, saw(0.625)},      {2, 1400, saw(1400 / 4096.0)},
      {3, 512, logCurve(0.125)}, {3, 2560, logCurve(0.625)}, {3, 1400, logCurve(1400 / 4096.0)},
      {4, 512, expCurve(0.125)}, {4, 2560, expCurve(0.625)}, {4, 1400, expCurve(1400 / 4096.0)},
      {5, 512, 1.0 - 1.0 / 2048.0}, {5, 2560, -1.0 - 1.0 / 2048.0},
      {6, 204, 0.97879},  {6, 2420, -1.0},  {6, 0, -0.03226},
      {7, 304, 0.97168},  {7, 2336, -1.0},  {7, 0, 0.00511},
  };
  for (unsigned int lfo : {0u, 3u}) {
    SetPlain(PARAM_LFO_ON + lfo, 1.0f);
    SetPlain(PARAM_LFO_TRIGGER + lfo, 0.0f);
    SetPlain(PARAM_LFO_SYNC + lfo, 2.0f);
    SetModulatable(PARAM_LFO_AMOUNT + lfo, 0.6f);
    SetModulatable(PARAM_LFO_RATE + lfo, 0.0f);
    CLfo* l = matrix.GetLfo(lfo);
    for (const auto& p : points) {
      SetPlain(PARAM_LFO_SHAPE + lfo, static_cast<float>(p.shape));
      SetModulatable(PARAM_LFO_PHASE + lfo, static_cast<float>(p.entry) / 4095.0f);
      auto v = StartVoice();
      const std::vector<float> out = Render(kBlock, [&](float* o, unsigned int len) {
        l->UpdateParams(len);
        l->Generate(v.get(), o, len);
      });
      EXPECT_NEAR(out[0], 0.36 * p.value, 1e-3) << "LFO " << lfo << " shape " << p.shape << " entry " << p.entry;
      EXPECT_EQ(out.back(), out[0]) << "LFO " << lfo << " shape " << p.shape;
    }
  }
}

// "rand slide" glides, over each cycle, in a straight line from the value
// the last cycle reached to the voice's next random value: it starts at 0,
// reaches the voice's first value at the end of the first cycle, and never
// jumps.
TEST_F(LfoTest, RandomSlideGlidesFromEachValueToTheNext) {
  SetPlain(PARAM_LFO_SHAPE, 9.0f);
  SetPlain(PARAM_LFO_SYNC, 4.0f);  // "1/16" at 120 BPM, halved for the random shapes: 0.0625 s
  SetModulatable(PARAM_LFO_AMOUNT, 0.6f);
  const double cycle = 0.0625 * kRate;
  const double gain = 0.36;
  const unsigned int cycles = 8;
  synth.GetRandom().Seed(2);  // the same random values in every run
  auto v = StartVoice();
  const double first = v->GetLfoState(0)->current;
  ASSERT_GT(std::fabs(first), 0.05);
  const auto out = Run(v.get(), static_cast<unsigned int>(cycles * cycle));

  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[static_cast<size_t>(cycle / 2)], gain * first / 2, 1e-3);
  EXPECT_NEAR(out[static_cast<size_t>(cycle) - 1], gain * first, 1e-3);
  // A step is at most the slide across the whole noise range in one cycle.
  const double slope = gain * 2.0 / cycle;
  double largestStep = 0.0;
  for (size_t i = 1; i < out.size(); ++i) largestStep = std::max(largestStep, static_cast<double>(std::fabs(out[i] - out[i - 1])));
  EXPECT_LT(largestStep, 1.01 * slope + 1e-6);
  // Straight within each cycle: the middle lies half way between points a
  // tenth of a cycle to either side; and the random values do move.
  double travelled = 0.0;
  for (unsigned int k = 0; k < cycles; ++k) {
    const size_t mid = static_cast<size_t>((k + 0.5) * cycle);
    const size_t d = static_cast<size_t>(0.4 * cycle);
    EXPECT_NEAR(out[mid], 0.5 * (out[mid - d] + out[mid + d]), 2e-4) << "cycle " << k;
    travelled += std::fabs(out[mid + d] - out[mid - d]);
  }
  EXPECT_GT(travelled, 0.5);
}

TEST_F(LfoTest, OffWritesZerosAndRateZeroFreezes) {
  SetPlain(PARAM_LFO_ON, 0.0f);
  auto v = StartVoice();
  v->GetLfoState(0)->phase = 0.3f;
  auto out = Run(v.get(), 200);
  for (float x : out) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(v->GetLfoState(0)->phase, 0.3f);
  SetPlain(PARAM_LFO_ON, 1.0f);
  SetModulatable(PARAM_LFO_RATE, 0.0f);
  out = Run(v.get(), 200);
  EXPECT_EQ(out.front(), out.back());
  EXPECT_NEAR(out.front(), std::sin(2.0 * M_PI * 0.3), 1e-3);
}

TEST_F(LfoTest, DamagedSettingsStayInsideTables) {
  const float bad[] = {11.0f, 34.0f, -1.0f, -7.5f, 1e9f, -1e9f, NAN, INFINITY};
  for (float b : bad) {
    SetPlain(PARAM_LFO_SHAPE, b);
    SetPlain(PARAM_LFO_SYNC, b);
    SetPlain(PARAM_LFO_TRIGGER, b);
    auto v = StartVoice();
    auto out = Run(v.get(), 2000);
    matrix.FreePhaseRun(kBlock);
    matrix.FirstKeyPress();
    EXPECT_TRUE(AllFinite(out)) << b;
  }
  // A phase offset of 1 at phase 0 reads the table's end without wrapping.
  SetPlain(PARAM_LFO_SHAPE, 0.0f);
  SetPlain(PARAM_LFO_SYNC, 2.0f);
  SetPlain(PARAM_LFO_TRIGGER, 0.0f);
  SetModulatable(PARAM_LFO_PHASE, 1.0f);
  auto v = StartVoice();
  auto out = Run(v.get(), 4);
  // (the store's ramp ends within float error of 1; a wrap would read 0)
  EXPECT_NEAR(out[0], std::sin(2.0 * M_PI * 4095.0 / 4096.0), 2e-4);
}

// Each LFO, the vibrato LFO too, starts a voice at its own phase setting:
// every other phase (and the id after the last) holds a different value, so
// an LFO that read its neighbour's would start elsewhere in its cycle.
TEST_F(LfoTest, EachLfoStartsAtItsOwnPhase) {
  const struct {
    float phase;
    float expected;  // the sine's first sample
  } cases[] = {{0.25f, 1.0f}, {0.5f, 0.0f}, {0.75f, -1.0f}};
  for (unsigned int lfo = 0; lfo < 4; ++lfo)
    for (const auto& c : cases) {
      for (unsigned int other = 0; other <= 4; ++other) SetModulatable(PARAM_LFO_PHASE + other, 0.125f);
      SetModulatable(PARAM_LFO_PHASE + lfo, c.phase);
      SetPlain(PARAM_LFO_ON + lfo, 1.0f);
      SetPlain(PARAM_LFO_SHAPE + lfo, 0.0f);
      SetPlain(PARAM_LFO_TRIGGER + lfo, 0.0f);
      SetPlain(PARAM_LFO_SYNC + lfo, 2.0f);
      SetModulatable(PARAM_LFO_AMOUNT + lfo, 1.0f);
      SetModulatable(PARAM_LFO_RATE + lfo, 1.0f);
      auto v = StartVoice();
      CLfo* l = matrix.GetLfo(lfo);
      const std::vector<float> out = Render(kBlock, [&](float* o, unsigned int len) {
        l->UpdateParams(len);
        l->Generate(v.get(), o, len);
      });
      EXPECT_NEAR(out[0], c.expected, 2e-3f) << "LFO " << lfo << " phase " << c.phase;
    }
}

}  // namespace

}  // namespace lfo_test
}  // namespace
