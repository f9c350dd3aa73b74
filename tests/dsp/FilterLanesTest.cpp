// Channels run side by side (FilterLanes::Run) must give, in every mode,
// the samples and leave the state that each channel's own run gives, bit
// for bit: each lane its own coefficients, gains and state, lane counts
// that fill the SIMD steps and leave channels over, and stretches of
// samples that fill the four-sample steps and leave samples over.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "dsp/FilterLanes.h"

namespace {
namespace filter_lanes_test {

namespace {

using namespace FilterBank;

const float RATE = 88200.0f;
const unsigned int LINE = 40;  // comb line length
const unsigned int BLOCK_WORDS = 3 * LINE + EXTRA_WORDS;
// Stretches run one after another: the state carries across them.
const unsigned int STRETCHES[] = {37, 256, 3, 1, 64};
const unsigned int LANE_COUNTS[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16};

// One channel of mode with its block, set up from seed: random cutoff,
// resonance, control (0 for some, which holds the damping of the 12 and
// 24 dB modes for a run), gains (on or off) and state words; with uniform,
// control 0 and gains on in every channel (the loops that test no flag).
struct LANE {
  CFilterChannel ch;
  std::vector<float> block = std::vector<float>(BLOCK_WORDS, 0.0f);
  unsigned int combIndex = 0;
  unsigned int bellIndex[3] = {0, 0, 0};

  LANE(int mode, unsigned int seed, bool uniform = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (unsigned int k = 0; k < RESET_WORDS; ++k) block[k] = u(rng) - 0.5f;
    for (unsigned int k = RESET_WORDS; k < BLOCK_WORDS; ++k) block[k] = 0.1f * (u(rng) - 0.5f);
    combIndex = static_cast<unsigned int>(u(rng) * LINE);
    const float f = 0.001f + 0.15f * u(rng) * u(rng);
    const float r = u(rng);
    const float c = uniform || u(rng) < 0.4f ? 0.0f : u(rng);
    const float in = 0.5f + u(rng), out = 0.5f + u(rng);
    ch.SetGains(in, out, uniform || u(rng) < 0.7f);
    ch.SetLineLength(LINE);
    EXPECT_TRUE(ch.Bind(mode, block.data(), BLOCK_WORDS * sizeof(float), &combIndex, bellIndex));
    ch.Compute(mode, f, u(rng), r, c, RATE, 0.01f * u(rng));
  }
};

// Seed 3 sets up uniform lanes.
std::vector<std::unique_ptr<LANE>> MakeLanes(int mode, unsigned int lanes, unsigned int seed) {
  std::vector<std::unique_ptr<LANE>> v;
  for (unsigned int i = 0; i < lanes; ++i) v.push_back(std::make_unique<LANE>(mode, seed * 100 + i, seed == 3));
  return v;
}

template <int MODE>
void CheckMode() {
  for (unsigned int lanes : LANE_COUNTS) {
    for (unsigned int seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << "mode " << MODE << " lanes " << lanes << " seed " << seed);
      std::vector<std::unique_ptr<LANE>> want = MakeLanes(MODE, lanes, seed), got = MakeLanes(MODE, lanes, seed);
      std::mt19937 rng(seed);
      // Loud enough in places that the resonance compensation moves.
      std::uniform_real_distribution<float> noise(-3.0f, 3.0f);
      unsigned int total = 0;
      for (unsigned int n : STRETCHES) total += n;
      std::vector<std::vector<float>> in(lanes, std::vector<float>(total));
      for (auto& x : in)
        for (float& v : x) v = noise(rng);
      std::vector<std::vector<float>> wantOut = in, gotOut = in;

      std::vector<CFilterChannel*> ch(lanes);
      std::vector<float*> x(lanes);
      unsigned int at = 0;
      for (unsigned int n : STRETCHES) {
        for (unsigned int i = 0; i < lanes; ++i) want[i]->ch.Run<MODE>(wantOut[i].data() + at, n);
        for (unsigned int i = 0; i < lanes; ++i) {
          ch[i] = &got[i]->ch;
          x[i] = gotOut[i].data() + at;
        }
        FilterLanes::Run(MODE, ch.data(), lanes, x.data(), n);
        at += n;
      }
      for (unsigned int i = 0; i < lanes; ++i) {
        ASSERT_EQ(0, std::memcmp(wantOut[i].data(), gotOut[i].data(), total * sizeof(float))) << "lane " << i;
        ASSERT_EQ(0, std::memcmp(want[i]->block.data(), got[i]->block.data(), BLOCK_WORDS * sizeof(float)))
            << "lane " << i;
        ASSERT_EQ(want[i]->combIndex, got[i]->combIndex);
        ASSERT_EQ(0, std::memcmp(want[i]->bellIndex, got[i]->bellIndex, sizeof(want[i]->bellIndex)));
      }
    }
  }
}

template <int... MODES>
void CheckModes(std::integer_sequence<int, MODES...>) {
  (CheckMode<MODES>(), ...);
}

// A pass tick by tick: len samples on the coefficients computed at the
// tick (changed), or on those of the tick before.
struct TICK {
  unsigned int len;
  bool changed;
};
// Runs of two-sample ticks longer than a stretch holds, a tick longer than
// a stretch, unchanged ticks across stretches, odd lengths.
std::vector<TICK> TickPlan() {
  std::vector<TICK> plan;
  for (unsigned int t = 0; t < 30; ++t) plan.push_back({2, true});
  plan.push_back({150, true});
  for (unsigned int t = 0; t < 40; ++t) plan.push_back({2, false});
  for (TICK t : {TICK{3, true}, TICK{1, true}, TICK{5, false}, TICK{4, true}, TICK{7, true}}) plan.push_back(t);
  for (unsigned int t = 0; t < 12; ++t) plan.push_back({8, true});
  for (unsigned int t = 0; t < 9; ++t) plan.push_back({1, t % 3 != 0});
  return plan;
}

// Gains of the lanes by seed: as set up (1 and 2 mixed, 3 on in every
// lane), 4 off in every lane.
template <int MODE>
void CheckTicks() {
  const std::vector<TICK> plan = TickPlan();
  unsigned int total = 0;
  for (TICK t : plan) total += t.len;
  for (unsigned int lanes : {1u, 3u, 4u, 5u, 8u, 9u, 16u}) {
    for (unsigned int seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << "mode " << MODE << " lanes " << lanes << " seed " << seed);
      std::vector<std::unique_ptr<LANE>> want = MakeLanes(MODE, lanes, seed), got = MakeLanes(MODE, lanes, seed);
      if (seed == 4)
        for (auto* v : {&want, &got})
          for (auto& l : *v) l->ch.SetGains(1.5f, 0.75f, false);
      std::mt19937 rng(seed);
      std::uniform_real_distribution<float> noise(-3.0f, 3.0f), u(0.0f, 1.0f);
      std::vector<std::vector<float>> wantOut(lanes, std::vector<float>(total));
      for (auto& x : wantOut)
        for (float& v : x) v = noise(rng);
      std::vector<std::vector<float>> gotOut = wantOut;

      std::vector<CFilterChannel*> ch(lanes);
      std::vector<float*> x(lanes);
      for (unsigned int i = 0; i < lanes; ++i) {
        ch[i] = &got[i]->ch;
        x[i] = gotOut[i].data();
      }
      FilterLanes::CTicks run;
      run.Begin(MODE, ch.data(), lanes, x.data());
      unsigned int at = 0;
      for (TICK t : plan) {
        if (t.changed) {
          // The control at 0 in every lane on some ticks (the damping held
          // for the stretch when all its ticks hold it), in some lanes on
          // others.
          const bool zero = rng() % 3 == 0;
          for (unsigned int i = 0; i < lanes; ++i) {
            const float f = 0.001f + 0.15f * u(rng) * u(rng), v = u(rng), r = u(rng);
            const float c = zero || u(rng) < 0.4f ? 0.0f : u(rng), inc = 0.01f * u(rng);
            want[i]->ch.Compute(MODE, f, v, r, c, RATE, inc);
            got[i]->ch.Compute(MODE, f, v, r, c, RATE, inc);
          }
        }
        for (unsigned int i = 0; i < lanes; ++i) want[i]->ch.Run<MODE>(wantOut[i].data() + at, t.len);
        run.Tick(t.len, t.changed);
        at += t.len;
      }
      run.End();
      for (unsigned int i = 0; i < lanes; ++i) {
        ASSERT_EQ(0, std::memcmp(wantOut[i].data(), gotOut[i].data(), total * sizeof(float))) << "lane " << i;
        ASSERT_EQ(0, std::memcmp(want[i]->block.data(), got[i]->block.data(), BLOCK_WORDS * sizeof(float)))
            << "lane " << i;
        ASSERT_EQ(want[i]->combIndex, got[i]->combIndex);
      }
    }
  }
}

template <int... MODES>
void CheckTicksModes(std::integer_sequence<int, MODES...>) {
  (CheckTicks<MODES>(), ...);
}

}  // namespace

TEST(FilterLanes, EveryModeGivesTheBitsAndStateOfEachChannelRunAlone) {
  CheckModes(std::make_integer_sequence<int, MODE_COUNT + 1>{});
}

TEST(FilterLanes, TicksWithChangingCoefficientsGiveTheBitsAndStateOfEachChannelRunAloneTickByTick) {
  CheckTicksModes(std::make_integer_sequence<int, MODE_COUNT + 1>{});
}

TEST(FilterLanes, TheStateWordKernelsRunSideBySideAndTheRestChannelByChannel) {
  for (int mode = -1; mode <= MODE_COUNT; ++mode) {
    const bool blockKernel = mode == MODE_NOTCH || mode == MODE_PEAK || mode == MODE_LOWSHELF ||
                             mode == MODE_HIGHSHELF || IsCombMode(mode);
    EXPECT_EQ(mode >= 1 && mode <= 24 && !blockKernel, FilterLanes::Laneable(mode)) << "mode " << mode;
  }
}

TEST(FilterLanes, NoChannelsOrNoSamplesLeaveEverythingAlone) {
  LANE a(MODE_LP24, 7);
  const std::vector<float> before = a.block;
  float sample = 0.25f;
  CFilterChannel* ch[1] = {&a.ch};
  float* x[1] = {&sample};
  FilterLanes::Run(MODE_LP24, ch, 1, x, 0);
  FilterLanes::Run(MODE_LP24, ch, 0, x, 1);
  EXPECT_EQ(0.25f, sample);
  EXPECT_EQ(0, std::memcmp(before.data(), a.block.data(), BLOCK_WORDS * sizeof(float)));
}

}  // namespace filter_lanes_test
}  // namespace
