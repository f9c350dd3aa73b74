// EndOfRun finds where a run of one value ends: the four-at-a-time scan
// must stop at the very index the one-by-one loop stops at, wherever the
// change falls in a step of four, and treat NaN as never equal.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/Silence.h"

namespace {
namespace silence_test {

namespace {

unsigned int PlainEndOfRun(const std::vector<float>& x, unsigned int from, unsigned int to, float v) {
  unsigned int i = from;
  while (i < to && x[i] == v) ++i;
  return i;
}

TEST(Silence, EndOfRunStopsAtTheFirstOtherValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct CASE {
    float value, other;
  };
  // A different value, the other zero, NaN in the buffer, NaN searched for,
  // a value one step away.
  const CASE cases[] = {{0.25f, 0.5f}, {0.0f, -0.0f}, {0.25f, nan}, {nan, nan}, {1.0f, 1.0f + 0x1p-23f}};
  for (const CASE& c : cases) {
    for (unsigned int size = 0; size <= 19; ++size) {
      for (unsigned int change = 0; change <= size; ++change) {
        std::vector<float> x(size, c.value);
        if (change < size) x[change] = c.other;
        for (unsigned int from = 0; from <= size; ++from)
          for (unsigned int to = from; to <= size; ++to)
            ASSERT_EQ(EndOfRun(x.data(), from, to, c.value), PlainEndOfRun(x, from, to, c.value))
                << "value " << c.value << " size " << size << " change " << change << " from " << from << " to " << to;
      }
    }
  }
}

}  // namespace

}  // namespace silence_test
}  // namespace
