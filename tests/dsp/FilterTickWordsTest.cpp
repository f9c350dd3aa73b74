// Tick words (CFilterChannel::ComputeTickWords, four ticks per SIMD step
// and the rest one by one) taken into a channel must give the coefficients
// Compute gives from the same tick inputs, bit for bit: checked by running
// the kernel of each channel over the same noise from the same state, in
// every mode with tick words, for inputs at the edges (frequencies at and
// below 0, NaN, past the top; resonance and control at their ends), with
// every word per tick and with the frequency words per tick and the
// setting words set once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/FilterBank.h"

namespace {
namespace filter_tick_words_test {

namespace {

using namespace FilterBank;

const unsigned int BLOCK_WORDS = RESET_WORDS + 8;
const unsigned int SAMPLES = 48;

struct CHANNEL {
  CFilterChannel ch;
  std::vector<float> block = std::vector<float>(BLOCK_WORDS, 0.0f);
  unsigned int combIndex = 0;
  unsigned int bellIndex[3] = {0, 0, 0};
  explicit CHANNEL(int mode) {
    ch.SetGains(1.5f, 0.75f, true);
    EXPECT_TRUE(ch.Bind(mode, block.data(), BLOCK_WORDS * sizeof(float), &combIndex, bellIndex));
  }
  std::vector<float> Run(int mode) {
    std::vector<float> x(SAMPLES);
    for (unsigned int i = 0; i < SAMPLES; ++i) x[i] = std::sin(0.37f * static_cast<float>(i)) * 0.6f;
    switch (mode) {
#define FILTER_MODE_CASE(M)      \
  case M:                        \
    ch.Run<M>(x.data(), SAMPLES); \
    break;
      FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
      default:
        break;
    }
    return x;
  }
};

// Takes words 0 .. count - 1 of tick t (word k at words[k][t]) into ch.
template <int MODE>
void Take(CFilterChannel& ch, const std::vector<std::vector<float>>& words, unsigned int t, unsigned int count) {
  float w[CFilterChannel::MAX_TICK_WORDS];
  for (unsigned int k = 0; k < count; ++k) w[k] = words[k][t];
  constexpr unsigned int W = CFilterChannel::TickWordCount<MODE>(), F = CFilterChannel::FrequencyWordCount<MODE>();
  if (count == W) {
    ch.SetTickWords<MODE>(w);
  } else {
    ch.SetTickWords<MODE, 0, F>(w);
  }
}

void TakeWords(int mode, CFilterChannel& ch, const std::vector<std::vector<float>>& words, unsigned int t,
               unsigned int count) {
  switch (mode) {
#define FILTER_MODE_CASE(M)                                                          \
  case M:                                                                            \
    if constexpr (CFilterChannel::TickWordCount<M>() > 0) Take<M>(ch, words, t, count); \
    break;
    FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
    default:
      break;
  }
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

TEST(FilterTickWords, EveryModeWithTickWordsGivesTheCoefficientsOfCompute) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float rate = 88200.0f;
  // Frequencies in Hz (divided by the rate as the filters do), resonances
  // and controls; 11 ticks: two SIMD steps and three ticks one by one.
  const std::vector<float> hz = {0.0f, -30.0f, nan, 20.0f, 440.0f, 5000.0f, 21000.0f, 40000.0f, 1e9f, 80.5f, 13000.0f};
  const std::vector<float> res = {0.0f, 1.0f, 0.5f, 0.3f, 0.99f, 0.0f, 0.7f, 1.0f, 0.2f, 0.6f, 0.05f};
  const std::vector<float> ctl = {0.0f, 0.0f, 1.0f, 0.4f, 0.9f, 1.0f, 0.0f, 0.25f, 0.8f, 0.5f, 0.1f};
  const unsigned int count = static_cast<unsigned int>(hz.size());
  unsigned int modes = 0;
  for (int mode = 0; mode <= MODE_COUNT; ++mode) {
    const unsigned int all = CFilterChannel::TickWords(mode);
    if (all == 0) continue;
    ++modes;
    const unsigned int freq = CFilterChannel::FrequencyWords(mode);
    ASSERT_LE(all, CFilterChannel::MAX_TICK_WORDS);
    ASSERT_GE(freq, 1u);
    ASSERT_LE(freq, all);
    for (bool settled : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << (settled ? " settled" : " every word"));
      // Settled: resonance and control of tick 3 at every tick.
      std::vector<float> r = res, c = ctl;
      if (settled) r.assign(count, res[3]), c.assign(count, ctl[3]);
      const unsigned int words = settled ? freq : all;
      std::vector<std::vector<float>> out(words, std::vector<float>(count));
      std::vector<float*> rows(words);
      for (unsigned int k = 0; k < words; ++k) rows[k] = out[k].data();
      CFilterChannel::ComputeTickWords(mode, hz.data(), r.data(), c.data(), rate, count, words, rows.data());
      for (unsigned int t = 0; t < count; ++t) {
        SCOPED_TRACE(::testing::Message() << "tick " << t);
        CHANNEL want(mode), got(mode);
        want.ch.Compute(mode, hz[t] / rate, 0.5f, r[t], c[t], rate, 0.0f);
        if (settled) got.ch.SetSettingWords(mode, r[t], c[t]);
        TakeWords(mode, got.ch, out, t, words);
        EXPECT_TRUE(SameBits(want.Run(mode), got.Run(mode)));
        EXPECT_TRUE(SameBits(want.block, got.block));
      }
    }
  }
  EXPECT_GE(modes, 10u);
}

}  // namespace filter_tick_words_test
}  // namespace
