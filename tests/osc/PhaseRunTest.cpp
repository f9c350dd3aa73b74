// PhaseRun::Advance and Fill jump over stretches of steps: they must land on
// the very floats the step-by-step loop reaches, for every start and
// increment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "osc/PhaseRun.h"
#include "osc/RenderFrame.h"

namespace {
namespace phase_run_test {

namespace {

uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

float Stepped(float p, float inc, unsigned int count) {
  for (unsigned int j = 0; j < count; ++j) p = PhaseRun::Step(p, inc);
  return p;
}

// A start phase and increment of case t: the usual rates and the awkward
// spots (ties, steps below the grid, the ends of the range, tiny phases).
void Case(int t, std::mt19937& rng, float& p, float& inc) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  p = unit(rng);
  switch (t % 7) {
    case 0: inc = unit(rng) * 0.005f; break;                                     // sub and scissor rates
    case 1: inc = unit(rng) * 0.02f; break;                                      // faster: stepped
    case 2: inc = std::ldexp(std::floor(unit(rng) * 1000.0f) + 0.5f, -24); break;  // ties in 0.5..1
    case 3: inc = std::ldexp(std::floor(unit(rng) * 100.0f) + 0.5f, -28); break;   // ties lower down
    case 4: inc = unit(rng) * 1e-7f; break;                                      // below the grid
    case 5: inc = unit(rng) * 0.004f, p = (t & 8) ? 1.0f : 0.0f; break;          // at the ends
    default: inc = unit(rng) * 0.004f, p = unit(rng) * 1e-31f; break;            // tiny phases
  }
}

TEST(PhaseRunTest, AdvanceLandsWhereTheStepsLand) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int t = 0; t < 20000; ++t) {
    float p, inc;
    Case(t, rng, p, inc);
    const unsigned int count = 1 + static_cast<unsigned int>(unit(rng) * 3000.0f);
    ASSERT_EQ(Bits(PhaseRun::Advance(p, inc, count)), Bits(Stepped(p, inc, count)))
        << std::hexfloat << "p " << p << " inc " << inc << " count " << count;
  }
  // Unusual values are stepped: a negative increment, NaN, infinity.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Bits(PhaseRun::Advance(0.5f, -0.001f, 900)), Bits(Stepped(0.5f, -0.001f, 900)));
  EXPECT_TRUE(std::isnan(PhaseRun::Advance(0.5f, nan, 10)));
  EXPECT_EQ(Bits(PhaseRun::Advance(0.5f, inf, 3)), Bits(Stepped(0.5f, inf, 3)));
  EXPECT_EQ(PhaseRun::Advance(0.25f, 0.001f, 0), 0.25f);
}

// Fill stores every phase the step-by-step loop passes through, and ends
// where it ends.
TEST(PhaseRunTest, FillStoresEveryPhaseOfTheSteps) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> filled(64), stepped(64);
  for (int t = 0; t < 20000; ++t) {
    float p, inc;
    Case(t, rng, p, inc);
    if (t % 5 == 0) inc *= 0.05f;  // long stretches: the four-at-a-time stores
    const unsigned int count = 1 + static_cast<unsigned int>(unit(rng) * 63.0f);
    const float end = PhaseRun::Fill(filled.data(), count, p, inc);
    float q = p;
    for (unsigned int j = 0; j < count; ++j) {
      stepped[j] = q;
      q = PhaseRun::Step(q, inc);
    }
    ASSERT_EQ(Bits(end), Bits(q)) << std::hexfloat << "p " << p << " inc " << inc << " count " << count;
    for (unsigned int j = 0; j < count; ++j)
      ASSERT_EQ(Bits(filled[j]), Bits(stepped[j])) << std::hexfloat << "p " << p << " inc " << inc << " at " << j;
  }
}

// FillLanes steps up to four chains in one loop: each lane must store the
// phases and end where its own step-by-step loop does, for every lane count
// and every split into lanes with increments per step and lanes with one
// increment, at usual rates and at awkward ones (whole cycles, the phases
// 0 and 1, steps past 2, NaN, infinity, a negative phase).
template <unsigned int LANES, unsigned int VARYING>
void CheckFillLanes(std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float awkward[] = {1.0f, 0.0f, 0.999999f, 1.5f, 3.25f, nan, inf, 0x1p-25f};
  std::vector<std::vector<float>> incs(LANES, std::vector<float>(64)), filled(LANES, std::vector<float>(64));
  for (int t = 0; t < 3000; ++t) {
    float p[LANES], step[LANES], start[LANES];
    for (unsigned int c = 0; c < LANES; ++c) {
      float q, inc;
      Case(t + static_cast<int>(c), rng, q, inc);
      if (t % 4 == 1) inc = 0.2f + 0.8f * unit(rng);  // a wrap every few steps
      if (t % 9 == 2) q = (c & 1) ? 1.0f : 0.0f;
      if (t % 13 == 3) q = -0.75f;
      step[c] = inc;
      for (float& v : incs[c]) v = c < VARYING ? inc + 0.01f * unit(rng) : 0.0f;
      if (t % 5 == 4) incs[c][t % 64] = step[c] = awkward[(t / 5 + c) % 8];
      if (t % 7 == 6) std::fill(incs[c].begin(), incs[c].end(), 1.0f), step[c] = 1.0f;
      p[c] = start[c] = q;
    }
    const unsigned int count = static_cast<unsigned int>(unit(rng) * 64.0f);
    float* out[LANES];
    const float* in[LANES];
    for (unsigned int c = 0; c < LANES; ++c) out[c] = filled[c].data(), in[c] = incs[c].data();
    PhaseRun::FillLanes<LANES, VARYING>(out, in, step, count, p);
    for (unsigned int c = 0; c < LANES; ++c) {
      float q = start[c];
      for (unsigned int j = 0; j < count; ++j) {
        ASSERT_EQ(Bits(filled[c][j]), Bits(q)) << "lanes " << LANES << " varying " << VARYING << " lane " << c
                                               << " step " << j << std::hexfloat << " from " << start[c];
        q = PhaseRun::Step(q, c < VARYING ? incs[c][j] : step[c]);
      }
      ASSERT_EQ(Bits(p[c]), Bits(q)) << "lanes " << LANES << " varying " << VARYING << " lane " << c;
    }
  }
}

TEST(PhaseRunTest, FillLanesStepsEachLaneAsItsOwnLoop) {
  std::mt19937 rng(9);
  CheckFillLanes<1, 0>(rng);
  CheckFillLanes<1, 1>(rng);
  CheckFillLanes<2, 0>(rng);
  CheckFillLanes<2, 1>(rng);
  CheckFillLanes<3, 1>(rng);
  CheckFillLanes<3, 3>(rng);
  CheckFillLanes<4, 0>(rng);
  CheckFillLanes<4, 2>(rng);
  CheckFillLanes<4, 4>(rng);
}

// Whole-cycle steps settle after one step from a phase of 0 or more, or
// alternate between 0 and 1: filled and advanced, they must give the steps'
// phases from every kind of start, for every count.
TEST(PhaseRunTest, WholeCyclesGiveTheSteps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float starts[] = {0.0f,  1.0f,        0.37f,       1.0f - 0x1p-24f, 0x1p-30f, 0x1p-24f, 0.5f + 0x1p-24f,
                          -0.0f, -0.3f,       -1.0f,       -2.75f,          -5.0f,    1.5f,     7.25f,
                          nan,   0x1p-149f,   1e30f,       -1e30f};
  std::vector<float> filled(40);
  for (float start : starts)
    for (unsigned int count = 0; count <= 40; ++count) {
      const float end = PhaseRun::FillWholeCycles(filled.data(), count, start);
      float q = start;
      for (unsigned int j = 0; j < count; ++j) {
        ASSERT_EQ(Bits(filled[j]), Bits(q)) << std::hexfloat << "from " << start << " step " << j;
        q = PhaseRun::Step(q, 1.0f);
      }
      ASSERT_EQ(Bits(end), Bits(q)) << std::hexfloat << "from " << start << " count " << count;
      ASSERT_EQ(Bits(PhaseRun::AdvanceWholeCycles(start, count)), Bits(q))
          << std::hexfloat << "from " << start << " count " << count;
    }
}

}  // namespace

// The render frame leaves out its zero phase offset when the run starts in
// 0..1 (not at -0) with a finite increment from 0 up: every phase Fill
// stores is then one the offset would keep, bit for bit.
TEST(PhaseRunTest, AZeroOffsetKeepsTheFilledPhasesOfAPlainRun) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> filled(64), offset(64);
  for (int t = 0; t < 20000; ++t) {
    float p, inc;
    Case(t, rng, p, inc);
    if (t % 3 == 0) inc = unit(rng);       // up to a whole cycle a step
    if (t % 11 == 0) inc = 1.0f;           // the largest allowed
    if (t % 13 == 0) p = 1.0f - 0x1p-24f;  // just below the wrap
    const unsigned int count = 1 + static_cast<unsigned int>(unit(rng) * 63.0f);
    PhaseRun::Fill(filled.data(), count, p, inc);
    offset = filled;
    OscFrame::OffsetPhases(offset.data(), count, (t & 1) ? 0.0f : -0.0f);
    for (unsigned int j = 0; j < count; ++j)
      ASSERT_EQ(Bits(offset[j]), Bits(filled[j])) << std::hexfloat << "p " << p << " inc " << inc << " at " << j;
  }
}

}  // namespace phase_run_test
}  // namespace
