// The filter kernels run a block with their state words copied into locals,
// two channels in one pass, and (12 and 24 dB modes with the control at 0)
// their damping computed once per run. Each of these paths must give the
// samples and leave the state words that the plain per-sample step on the
// voice's block gives, bit for bit: driven loud enough that the resonance
// compensation moves, and run in short stretches as the control ticks cut
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "dsp/FilterBank.h"

namespace {
namespace filter_kernel_paths_test {

namespace {

const unsigned int BLOCK_WORDS = 64;
const unsigned int SAMPLES = 600;
const float RATE = 88200.0f;

std::vector<float> Noise(unsigned int n, unsigned int seed, float level) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-level, level);
  std::vector<float> x(n);
  for (auto& v : x) v = d(rng);
  return x;
}

// A channel of mode bound to block, with coefficients for the cutoff
// frequency f (cycles per sample), resonance r and control c.
struct CHANNEL {
  CFilterChannel ch;
  std::vector<float> block = std::vector<float>(BLOCK_WORDS, 0.0f);
  unsigned int combIndex = 0;
  unsigned int bellIndex[3] = {0, 0, 0};

  CHANNEL(int mode, float f, float r, float c) {
    ch.SetGains(1.3f, 0.8f, true);
    EXPECT_TRUE(ch.Bind(mode, block.data(), BLOCK_WORDS * sizeof(float), &combIndex, bellIndex));
    ch.Compute(mode, f, 0.4f, r, c, RATE, 0.001f);
  }
};

struct SETTING {
  float f, r, c;
};
// Control 0 (the damping held for a run in the 12 and 24 dB modes) and
// controls that make it follow the compensation sample by sample.
const SETTING SETTINGS[] = {{0.02f, 0.9f, 0.0f}, {0.05f, 0.3f, 0.0f}, {0.02f, 0.9f, 0.5f}, {0.1f, 0.6f, 1.0f}};
// Stretch lengths: one per control tick at 2x and 8x, and a whole block.
const unsigned int STRETCHES[] = {2, 8, SAMPLES};

template <int MODE>
void CheckMode() {
  for (const SETTING& s : SETTINGS) {
    for (unsigned int stretch : STRETCHES) {
      SCOPED_TRACE(testing::Message() << "mode " << MODE << " f " << s.f << " r " << s.r << " c " << s.c
                                      << " stretch " << stretch);
      const std::vector<float> in0 = Noise(SAMPLES, 1, 3.0f), in1 = Noise(SAMPLES, 2, 3.0f);
      // The per-sample step on the block, each channel on its own.
      CHANNEL ref0(MODE, s.f, s.r, s.c), ref1(MODE, 1.5f * s.f, s.r, s.c);
      std::vector<float> want0 = in0, want1 = in1;
      for (unsigned int i = 0; i < SAMPLES; ++i) {
        want0[i] = ref0.ch.Step<MODE>(want0[i]);
        want1[i] = ref1.ch.Step<MODE>(want1[i]);
      }
      // One channel with its words in locals, and a pair in one pass.
      CHANNEL one(MODE, s.f, s.r, s.c), a(MODE, s.f, s.r, s.c), b(MODE, 1.5f * s.f, s.r, s.c);
      std::vector<float> got = in0, got0 = in0, got1 = in1;
      constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
      float st[W], s0[W], s1[W];
      one.ch.LoadState<MODE>(st);
      a.ch.LoadState<MODE>(s0);
      b.ch.LoadState<MODE>(s1);
      for (unsigned int i = 0; i < SAMPLES; i += stretch) {
        const unsigned int len = SAMPLES - i < stretch ? SAMPLES - i : stretch;
        one.ch.RunState<MODE>(st, got.data() + i, len);
        CFilterChannel::RunStatePair<MODE>(a.ch, b.ch, s0, s1, got0.data() + i, got1.data() + i, len);
      }
      one.ch.StoreState<MODE>(st);
      a.ch.StoreState<MODE>(s0);
      b.ch.StoreState<MODE>(s1);
      ASSERT_EQ(0, std::memcmp(want0.data(), got.data(), SAMPLES * sizeof(float)));
      ASSERT_EQ(0, std::memcmp(want0.data(), got0.data(), SAMPLES * sizeof(float)));
      ASSERT_EQ(0, std::memcmp(want1.data(), got1.data(), SAMPLES * sizeof(float)));
      // Every word the kernel uses is left as the block path leaves it.
      for (const CHANNEL* c : {&one, &a})
        ASSERT_EQ(0, std::memcmp(ref0.block.data(), c->block.data(), BLOCK_WORDS * sizeof(float)));
      ASSERT_EQ(0, std::memcmp(ref1.block.data(), b.block.data(), BLOCK_WORDS * sizeof(float)));
    }
  }
}

template <int... MODES>
void CheckModes(std::integer_sequence<int, MODES...>) {
  (
      [] {
        if constexpr (CFilterChannel::StateWords<MODES>() > 0) CheckMode<MODES>();
      }(),
      ...);
}

}  // namespace

TEST(FilterKernelPaths, LocalStatePairsAndHeldDampingMatchThePerSampleStep) {
  CheckModes(std::make_integer_sequence<int, FilterBank::MODE_COUNT>{});
}

TEST(FilterKernelPaths, StateWordsCoverEveryKernelButTheBlockKernels) {
  using namespace FilterBank;
  // The biquads and combs work on the block itself; every other mode keeps
  // its whole state in the words a reset clears.
  EXPECT_EQ(0u, CFilterChannel::StateWords<MODE_NOTCH>());
  EXPECT_EQ(0u, CFilterChannel::StateWords<MODE_HIGHSHELF>());
  EXPECT_EQ(0u, CFilterChannel::StateWords<MODE_COMB_NEG>());
  EXPECT_EQ(0u, CFilterChannel::StateWords<MODE_BELL_COMB>());
  EXPECT_LE(CFilterChannel::StateWords<MODE_BP48>(), RESET_WORDS);
  EXPECT_GT(CFilterChannel::StateWords<MODE_LP24>(), 0u);
}

}  // namespace filter_kernel_paths_test
}  // namespace
