// Block buffers keep their memory when their count shrinks and reallocate
// only to grow beyond it, so a count sized for the largest case ahead of
// time can change later without allocating.

#include <gtest/gtest.h>

#include "engine/Buffers.h"

namespace {
namespace buffers_test {

TEST(BuffersTest, CountsWithinTheHeldMemoryKeepItAndLargerOnesReallocate) {
  CMonoBuffer mono;
  mono.SetSamplesCount(512);
  float* const held = mono.GetBuffer();
  ASSERT_NE(held, nullptr);
  for (unsigned int n : {64u, 512u, 1u, 300u}) {
    mono.SetSamplesCount(n);
    EXPECT_EQ(mono.GetBuffer(), held) << n;
    EXPECT_EQ(mono.GetSamplesCount(), n);
  }
  mono.SetSamplesCount(0);  // ignored
  EXPECT_EQ(mono.GetSamplesCount(), 300u);
  mono.SetSamplesCount(1024);
  EXPECT_EQ(mono.GetSamplesCount(), 1024u);
  mono.GetBuffer()[1023] = 1.0f;  // the whole count is usable

  CStereoBuffer stereo;
  stereo.SetSamplesCount(256);
  float* const left = stereo.GetLeftBuffer();
  stereo.SetSamplesCount(100);
  EXPECT_EQ(stereo.GetLeftBuffer(), left);
  EXPECT_EQ(stereo.GetRightBuffer(), left + 100);  // the right channel follows the count
  stereo.Clear(100);
  for (unsigned int j = 0; j < 100; ++j) EXPECT_EQ(stereo.GetRightBuffer()[j], 0.0f);
  stereo.SetSamplesCount(257);
  EXPECT_EQ(stereo.GetRightBuffer(), stereo.GetLeftBuffer() + 257);
  stereo.GetRightBuffer()[256] = 1.0f;
}

TEST(BuffersTest, ReserveHoldsMemoryAheadWithoutChangingTheCount) {
  CMonoBuffer mono;
  mono.Reserve(2048);
  EXPECT_EQ(mono.GetSamplesCount(), 0u);
  float* const held = mono.GetBuffer();
  ASSERT_NE(held, nullptr);
  mono.SetSamplesCount(2048);
  EXPECT_EQ(mono.GetBuffer(), held);
  mono.Reserve(16);  // already held: nothing changes
  EXPECT_EQ(mono.GetBuffer(), held);
  EXPECT_EQ(mono.GetSamplesCount(), 2048u);
  mono.ReleaseBuffer();
  EXPECT_EQ(mono.GetBuffer(), nullptr);
  mono.Reserve(8);  // never less than the count
  ASSERT_NE(mono.GetBuffer(), nullptr);
  mono.GetBuffer()[2047] = 1.0f;
}

}  // namespace buffers_test
}  // namespace
