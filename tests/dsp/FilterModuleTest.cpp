// The filter modules' control reading: the chunked source sums against the
// sum at one control index, bit for bit, with depths that hold still (read
// once) and depths that move, over values at the edges of the depth curve;
// and which source lists count as holding still through a block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/FilterModule.h"

namespace {
namespace filter_module_test {

namespace {

struct Probe : CFilterModule {
  using CFilterModule::_SourceSum;
  using CFilterModule::_SourceSums;
  using CFilterModule::_SourcesHeld;
  using CFilterModule::TICK_CHUNK;
};

const unsigned int N = 150;

// Source and depth buffers for a list, kept alive beside it.
struct SOURCES {
  std::vector<std::vector<float>> buffers;
  MOD_SOURCE_LIST list{};
  void Add(std::vector<float> source, std::vector<float> amount) {
    buffers.push_back(std::move(source));
    list.source[list.count] = buffers.back().data();
    buffers.push_back(std::move(amount));
    list.amount[list.count] = buffers.back().data();
    ++list.count;
  }
};

std::vector<float> Ramp(float from, float step) {
  std::vector<float> x(N);
  for (unsigned int i = 0; i < N; ++i) x[i] = from + step * static_cast<float>(i);
  return x;
}

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof(b));
  return b;
}

}  // namespace

TEST(FilterModule, ChunkedSourceSumsGiveTheBitsOfTheSumAtEachIndex) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Depths at the ends, the middle (weight 0) and beside it, held or moving;
  // sources of both signs, zeros of both signs and a NaN.
  std::vector<float> odd = Ramp(-1.0f, 0.013f);
  odd[3] = -0.0f;
  odd[4] = 0.0f;
  odd[7] = nan;
  std::vector<float> moving = Ramp(0.0f, 1.0f / static_cast<float>(N));
  moving[10] = 0.5f;
  moving[11] = std::nextafter(0.5f, 1.0f);
  moving[12] = std::nextafter(0.5f, 0.0f);
  const std::vector<std::vector<float>> depths = {std::vector<float>(N, 0.8f), std::vector<float>(N, 0.5f),
                                                  std::vector<float>(N, 0.0f), std::vector<float>(N, 1.0f),
                                                  std::vector<float>(N, 0.3f), moving};
  for (size_t d = 0; d < depths.size(); ++d)
    for (size_t e = 0; e < depths.size(); ++e) {
      SCOPED_TRACE(::testing::Message() << "depths " << d << " and " << e);
      SOURCES s;
      s.Add(odd, depths[d]);
      s.Add(Ramp(0.9f, -0.011f), depths[e]);
      // Chunks from several starts and of several lengths.
      for (unsigned int j0 : {0u, 1u, 5u, 70u})
        for (unsigned int count : {1u, 3u, 4u, 17u, Probe::TICK_CHUNK}) {
          double sum[Probe::TICK_CHUNK];
          Probe::_SourceSums(&s.list, j0, count, sum);
          for (unsigned int t = 0; t < count; ++t)
            ASSERT_EQ(Bits(static_cast<float>(sum[t])), Bits(Probe::_SourceSum(&s.list, j0 + t)))
                << "index " << j0 + t;
        }
    }
}

TEST(FilterModule, SourcesHoldStillOnlyWhenEverySourceAndDepthKeepsItsBits) {
  struct CASE {
    const char* what;
    std::vector<float> source, amount;
    unsigned int count;
    bool held;
  };
  std::vector<float> signedZero(N, 0.0f);
  signedZero[40] = -0.0f;
  std::vector<float> lateStep(N, 0.7f);
  lateStep[99] = 0.71f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const CASE cases[] = {
      {"still", std::vector<float>(N, 0.7f), std::vector<float>(N, 0.8f), N, true},
      {"still NaN", std::vector<float>(N, nan), std::vector<float>(N, 0.8f), N, true},
      {"moving source", Ramp(0.2f, 0.001f), std::vector<float>(N, 0.8f), N, false},
      {"moving depth", std::vector<float>(N, 0.7f), Ramp(0.2f, 0.001f), N, false},
      {"a zero turning negative", signedZero, std::vector<float>(N, 0.8f), N, false},
      {"a step after the block's reads", lateStep, std::vector<float>(N, 0.8f), 99, true},
      {"a step at the last read", lateStep, std::vector<float>(N, 0.8f), 100, false},
  };
  for (const CASE& c : cases) {
    SOURCES s;
    s.Add(std::vector<float>(N, 0.1f), std::vector<float>(N, 0.9f));
    s.Add(c.source, c.amount);
    EXPECT_EQ(c.held, Probe::_SourcesHeld(&s.list, c.count)) << c.what;
  }
  SOURCES none;
  EXPECT_TRUE(Probe::_SourcesHeld(&none.list, N));
}

}  // namespace filter_module_test
}  // namespace
