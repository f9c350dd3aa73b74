/*
 * Checks the shared lookup tables against their formulas and bounds. These cover the tuning
 * table's octave spacing, its pitch-to-Hz lookup and the clamping of that lookup at both ends, and
 * the shapes of the sine, exponential, fade-in and buzz tables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tables/Tables.h"

namespace {
namespace tables_test {

TEST(Tables, TuningTableFollowsTheEqualTemperedScale) {
  // Entry i is 8.177735 * 2^(i / 18000). Both pitch examples fit index = 1500 * pitch - 1: for
  // pitch 69 this is 103499, and 8.177735 * 2^(103499 / 18000) gives 440.09.
  EXPECT_NEAR(Tables::TUNE_TABLE[0], 8.177735f, 1e-5f);
  // Pitch 69 reads index 103499: 440.09 Hz.
  EXPECT_NEAR(Tables::TunePitchToHz(69.0f), 440.09f, 0.01f);
  EXPECT_NEAR(Tables::TUNE_TABLE[103499], 440.09f, 0.01f);
  // 18000 entries per octave.
  EXPECT_NEAR(Tables::TUNE_TABLE[18000 * 5] / Tables::TUNE_TABLE[18000 * 4], 2.0f, 1e-5f);
  // The last entry sits 254999 steps above entry 0.
  EXPECT_NEAR(Tables::TUNE_TABLE[Tables::TUNE_TABLE_SIZEM1], 8.177735 * std::exp2(254999.0 / 18000.0), 0.5);
  // Pitch 15 gives the longest filter time: 19.449 Hz.
  EXPECT_NEAR(Tables::TUNE_TABLE[22499], 19.449291f, 1e-4f);
}

TEST(Tables, TuningLookupStaysInsideTheTableForAnyPitch) {
  const float top = Tables::TUNE_TABLE[Tables::TUNE_TABLE_SIZEM1];
  // Any pitch past the table's top, infinity included, must return the last entry rather than read
  // beyond it.
  EXPECT_EQ(Tables::TunePitchToHz(170.0f), top);
  EXPECT_EQ(Tables::TunePitchToHz(1000.0f), top);
  EXPECT_EQ(Tables::TunePitchToHz(INFINITY), top);
  EXPECT_EQ(Tables::TunePitchToHz(-3.0f), Tables::TUNE_TABLE[0]);
  // Negative pitch and NaN must both return entry 0.
  EXPECT_EQ(Tables::TunePitchToHz(NAN), Tables::TUNE_TABLE[0]);
}

TEST(Tables, SineExpAndFadeTablesHaveTheirShapes) {
  EXPECT_EQ(Tables::SINE_TABLE[0], 0.0f);
  EXPECT_EQ(Tables::SINE_TABLE[1023], 0.0f);
  // SINE_TABLE[1023] is 0 and index 255 matches sin(2 pi 255 / 1023), so one cycle spans 1023
  // steps; indices 1024 to 1027 must be zero.
  EXPECT_NEAR(Tables::SINE_TABLE[1023 / 4], std::sin(2.0 * M_PI * 255 / 1023), 1e-6);
  for (unsigned int g = 1024; g < 1028; ++g) EXPECT_EQ(Tables::SINE_TABLE[g], 0.0f);

  EXPECT_EQ(Tables::EXP_TABLE[0], 0.0f);
  // Index 100000 is x = 1. Entries beyond it hold 1.
  EXPECT_NEAR(Tables::EXP_TABLE[50000], 0.5 * 0.1, 1e-6);  // x 10^(2x - 2) at x = 0.5
  EXPECT_EQ(Tables::EXP_TABLE[100000], 1.0f);
  EXPECT_EQ(Tables::EXP_TABLE[Tables::EXP_TABLE_SIZEM1], 1.0f);
  // The step of 997 samples the table for a non-decreasing shape without checking every pair.
  for (unsigned int i = 1; i < Tables::EXP_TABLE_SIZE; i += 997)
    EXPECT_GE(Tables::EXP_TABLE[i], Tables::EXP_TABLE[i - 1]);

  EXPECT_EQ(Tables::FASTFADEIN_TABLE[0], 0.0f);
  // The fade rises from 0 at index 0 through 0.5 at 24 to 1 at 48, and stays at 1 to the end.
  EXPECT_NEAR(Tables::FASTFADEIN_TABLE[24], 0.5f, 1e-6f);
  EXPECT_EQ(Tables::FASTFADEIN_TABLE[48], 1.0f);
  EXPECT_EQ(Tables::FASTFADEIN_TABLE[Tables::FASTFADEIN_TABLE_SIZEM1], 1.0f);

  double sum = 0.0, peak = 0.0;
  for (unsigned int i = 0; i < Tables::BUZZ_TABLE_SIZE; ++i) {
    sum += Tables::BUZZ_TABLE[i];
    peak = std::fmax(peak, std::fabs(Tables::BUZZ_TABLE[i]));
  }
  EXPECT_NEAR(sum / Tables::BUZZ_TABLE_SIZE, 0.0, 1e-6);
  EXPECT_NEAR(peak, 1.0, 1e-6);
}

}  // namespace tables_test
}  // namespace
