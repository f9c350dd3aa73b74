// The brilliance shelf carries its state across calls: a block run in one
// call gives the bits of the same block fed in pieces of one to three
// samples, over amounts from none to full, each oversampling factor and
// lengths that are not multiples of four.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "FilterFixture.h"
#include "dsp/Brilliance.h"

namespace {
namespace brilliance_test {

namespace {

TEST(Brilliance, ABlockInOneCallGivesTheBitsOfTheBlockInPieces) {
  for (unsigned int os : {1u, 2u, 4u, 8u}) {
    CFilterFixture f(os);
    const unsigned int slot = 2;
    for (float amount : {0.0f, 0.3f, 0.77f, 1.0f}) {
      f.Set(PARAM_OSC_FX_TYPE + 4 * slot, static_cast<float>(OSC_FX_BRILLIANCE));
      f.Set(PARAM_OSC_FX_AMOUNT + 4 * slot, amount);
      CBrilliance whole(&f.synth), pieces(&f.synth);
      auto v0 = f.NewVoice(), v1 = f.NewVoice();
      whole.SetInstance(0, slot);
      pieces.SetInstance(0, slot);
      whole.SetSampleRate(f.Rate());
      pieces.SetSampleRate(f.Rate());
      whole.Reset(v0.get());
      pieces.Reset(v1.get());
      std::mt19937 rng(11);
      std::uniform_real_distribution<float> d(-1.0f, 1.0f);
      for (unsigned int n : {3u, 4u, 7u, 64u, 257u}) {
        std::vector<float> in(n);
        for (auto& v : in) v = d(rng);
        std::vector<float> a = in, b = in;
        whole.UpdateParams(CFilterFixture::HOST_BLOCK);
        whole.Process(v0.get(), a.data(), n);
        pieces.UpdateParams(CFilterFixture::HOST_BLOCK);
        for (unsigned int i = 0, len = 1; i < n; i += len, len = len % 3 + 1)
          pieces.Process(v1.get(), b.data() + i, n - i < len ? n - i : len);
        ASSERT_EQ(a, b) << os << "x, amount " << amount << ", " << n << " samples";
        if (amount > 0.0f) {
          EXPECT_NE(a, in);
        }
      }
    }
  }
}

}  // namespace

}  // namespace brilliance_test
}  // namespace
