/*
 * Checks the tone and instrument wave tables by their harmonic content. Harmonic takes one DFT bin
 * of a cycle, FormulaError compares a table with a stated sum of sines, and Mean averages it. The
 * bell, inharmonic and organ tables must match their sine sums within a small error, with the
 * stated peaks, first values and guard points. The instrument tables must peak at 1, average zero
 * and be strong only at their listed harmonics, with almost nothing above their highest one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tables/InstrumentTables.h"
#include "tables/ToneTables.h"
#include "support/Signals.h"

namespace {
namespace tone_tables_test {

using Signals::PeakAbs;

namespace {

// Amplitude of harmonic h of the cycle held in the first `period` points.
double Harmonic(const float* t, unsigned int period, unsigned int h) {
  // The cosine and sine of one period are cached across calls and rebuilt only when period
  // changes, so repeated calls at one size skip the trigonometry.
  static std::vector<double> c, s;
  if (c.size() != period) {
    c.resize(period);
    s.resize(period);
    for (unsigned int i = 0; i < period; ++i) {
      c[i] = std::cos(2.0 * M_PI * i / period);
      s[i] = std::sin(2.0 * M_PI * i / period);
    }
  }
  double re = 0.0, im = 0.0;
  // k steps by h modulo period, so it equals i * h mod period without forming i * h. For h = 3 and
  // period 8, k runs 0, 3, 6, 1, 4, and so on.
  for (unsigned int i = 0, k = 0; i < period; ++i, k = (k + h) % period) {
    re += t[i] * c[k];
    im += t[i] * s[k];
  }
  // A pure sine of amplitude A gives a bin of magnitude A * period / 2, so the factor 2 / period
  // returns A.
  return 2.0 * std::hypot(re, im) / period;
}

double Mean(const float* t, unsigned int n) {
  double s = 0.0;
  for (unsigned int i = 0; i < n; ++i) s += t[i];
  return s / n;
}

struct SINE_PART {
  unsigned int h;
  double a, deg;
};

// Largest difference between the table and its sum of sines over points
// 0..size-1 (theta = 2 pi i / period).
double FormulaError(const float* t, unsigned int size, unsigned int period, const std::vector<SINE_PART>& parts,
                    double scale = 1.0) {
  double worst = 0.0;
  // Only every 7th point is checked, which keeps the cost down on tables of over 100000 points.
  for (unsigned int i = 0; i < size; i += 7) {
    double th = 2.0 * M_PI * i / period, v = 0.0;
    // The phase is given in degrees and converted here; the sum is then multiplied by scale before
    // it is compared.
    for (const auto& p : parts) v += p.a * std::sin(p.h * th + p.deg * M_PI / 180.0);
    worst = std::max(worst, std::fabs(t[i] - v * scale));
  }
  return worst;
}

}  // namespace

TEST(ToneTables, BellAndInharmonicCyclesAreTheirSumsOfSines) {
  using namespace Tables;
  // SIZEM1 is 32768, so the cycle's points are 0 to 32768 with period 32768, and point 32768 sits
  // at theta = 2 pi.
  EXPECT_EQ(BELL_TABLE_SIZEM1, 32768u);
  struct {
    const float* t;
    std::vector<SINE_PART> parts;
    double atZero;
  } cases[] = {
      {BELL_TABLE, {{1, 0.79783, 0}, {10, 0.11170, 59.09}, {11, 0.04986, 123.75}, {25, 0.03638, 233.46}}, 0.1081},
      {INHARM1_TABLE,
       {{1, 0.91624, 0},
        {7, 0.05103, 104.05},
        {18, 0.01274, 50.64},
        {19, 0.02987, 75.95},
        {24, 0.00183, 59.11},
        {29, 0.00073, 0}},
       0.0899},
      {INHARM2_TABLE, {{1, 0.49228, 0}, {3, 0.01024, 123.73}, {13, 0.49228, 33.75}}, 0.2820},
  };
  for (const auto& c : cases) {
    // 32769 points with period 32768 include the closing point in the comparison.
    EXPECT_LT(FormulaError(c.t, 32769, 32768, c.parts), 0.002);
    EXPECT_NEAR(PeakAbs(c.t, 32769), 0.98855, 5e-4);
    EXPECT_NEAR(c.t[0], c.atZero, 5e-4);
    EXPECT_NEAR(c.t[32768], c.t[0], 2e-4);  // the last point closes the cycle
    // The guard at index 32769 must equal point 0 exactly; point 32768 only needs to come close to
    // it.
    EXPECT_EQ(c.t[32769], c.t[0]);          // guard
  }
}

TEST(ToneTables, OrganRegistrationsAreOctaveSpacedSines) {
  using namespace Tables;
  EXPECT_EQ(ORGAN_TABLE_SIZEM1, 32768u);
  // ORGAN2 has one cycle over 131072 points, so its guard is at index 131072.
  EXPECT_EQ(ORGAN2_TABLE_SIZEM1, 131071u);
  EXPECT_LT(FormulaError(ORGAN_TABLE, 32769, 32768,
                         {{1, 0.44917, 0}, {2, 0.28639, 0}, {4, 0.14149, 0}, {8, 0.21196, 0}, {16, 0.12604, 0},
                          {32, 0.14989, 0}, {64, 0.16826, 0}}),
            0.004);
  EXPECT_NEAR(PeakAbs(ORGAN_TABLE, 32769), 0.9885, 5e-4);
  EXPECT_LT(FormulaError(ORGAN2_TABLE, 131072, 131072,
                         {{1, 0.74556, 0},
                          {3, 0.2944, 25.3},
                          {6, 0.17505, -47.8},
                          {12, 0.08261, -165.9},
                          {24, 0.04912, 135},
                          {48, 0.02199, -90}}),
            0.001);
  EXPECT_FLOAT_EQ(static_cast<float>(PeakAbs(ORGAN2_TABLE, 131072)), 1.0f);
  // Each mean is taken over exactly one period, so the closing point of ORGAN_TABLE is not counted
  // twice.
  EXPECT_NEAR(Mean(ORGAN_TABLE, 32768), 0.0, 1e-6);
  EXPECT_NEAR(Mean(ORGAN2_TABLE, 131072), 0.0, 1e-6);
  EXPECT_EQ(ORGAN_TABLE[32769], ORGAN_TABLE[0]);
  EXPECT_EQ(ORGAN2_TABLE[131072], ORGAN2_TABLE[0]);
}

namespace {

struct SPECTRUM_CASE {
  const char* name;
  const float* table;
  // Lists each strong harmonic with its expected amplitude, which must match within 0.003.
  std::vector<std::pair<unsigned int, double>> strong;  // harmonic: amplitude (listed ones)
  // Harmonics above this one must stay below 1e-4; unlisted harmonics up to it must stay below
  // 0.05.
  unsigned int highest;                                 // no energy above this harmonic
};

}  // namespace

TEST(InstrumentTables, SpectraPeakAndForm) {
  using namespace Tables;
  const SPECTRUM_CASE specs[] = {
      {"brass1", SYN_BRASS1_TABLE, {{1, .07}, {2, .156}, {3, .253}, {4, .237}, {5, .184}, {6, .105}, {7, .064}}, 16},
      {"brass2", SYN_BRASS2_TABLE, {{1, .056}, {2, .282}, {3, .28}, {4, .1}, {5, .14}, {6, .06}}, 22},
      {"cello", SYN_CELLO_TABLE, {{1, .686}, {2, .346}, {3, .188}, {4, .131}, {6, .054}}, 48},
      {"flute2", SYN_FLUTE2_TABLE, {{2, .93}, {4, .058}}, 48},
      {"guitar1", SYN_GUITAR1_TABLE, {{1, .518}, {2, .377}, {3, .102}}, 48},
      {"oboe", SYN_OBOE_TABLE, {{1, .163}, {2, .822}}, 48},
      {"guitarmod1",
       SYN_GUITARMOD1_TABLE,
       {{1, .158},
        {2, .284},
        {3, .379},
        {4, .269},
        {5, .208},
        {6, .089},
        {8, .093},
        {9, .207},
        {10, .153},
        {11, .133},
        {12, .065}},
       48},
      {"guitarmod2", SYN_GUITARMOD2_TABLE, {{1, .747}, {2, .169}}, 48},
  };
  // Each instrument table holds one cycle of N points, plus a guard at index N.
  const unsigned int N = INSTRUMENT_TABLE_SIZE;
  for (const auto& s : specs) {
    SCOPED_TRACE(s.name);
    EXPECT_FLOAT_EQ(static_cast<float>(PeakAbs(s.table, N)), 1.0f);
    EXPECT_NEAR(Mean(s.table, N), 0.0, 1e-5);
    EXPECT_EQ(s.table[N], s.table[0]);
    // Harmonics 1 to 64 each fall into exactly one of three checks: listed, above highest, or
    // otherwise weak.
    for (unsigned int h = 1; h <= 64; ++h) {
      double a = Harmonic(s.table, N, h);
      auto it = std::find_if(s.strong.begin(), s.strong.end(), [h](const auto& p) { return p.first == h; });
      if (it != s.strong.end())
        EXPECT_NEAR(a, it->second, 0.003) << "harmonic " << h;
      else if (h > s.highest)
        EXPECT_LT(a, 1e-4) << "harmonic " << h;
      else
        EXPECT_LT(a, 0.05) << "harmonic " << h;  // only the listed ones are strong
    }
  }
}

}  // namespace tone_tables_test
}  // namespace
