#include "dsp/FilterLanes.h"

namespace {

using Simd::F4;

// G groups of four channels of MODE over n samples: their state words in
// the lanes of locals for the run, the samples turned four at a time so
// that each step takes one sample of every channel. The groups' recursions
// are independent chains in the same loop body, so the processor overlaps
// one group's sample with the other's instead of waiting on each in turn.
template <int MODE, bool FIXED, int GAINS, unsigned int G>
void RunGroups(CFilterChannel* const* ch, float* const* x, unsigned int n) {
  constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
  FILTER_COEFS<F4> k[G];
  FILTER_DAMPING<F4> d[G];
  F4 st[G][W];
  float* __restrict xp[G][4];
  float* sp[G][4];
#pragma GCC unroll 4
  for (unsigned int g = 0; g < G; ++g) {
    CFilterChannel* const* c = ch + 4 * g;
    k[g] = CFilterChannel::Coefs<MODE, F4>(c);
    d[g] = CFilterChannel::HeldDamping<MODE>(k[g]);
#pragma GCC unroll 4
    for (unsigned int j = 0; j < 4; ++j) {
      sp[g][j] = c[j]->State();
      xp[g][j] = x[4 * g + j];
    }
#pragma GCC unroll 16
    for (unsigned int w = 0; w < W; ++w) st[g][w] = F4::Set(sp[g][0][w], sp[g][1][w], sp[g][2][w], sp[g][3][w]);
  }

  // One call of the kernel per group in the loop: the compiler inlines it
  // and keeps the state words in registers.
  for (unsigned int i = 0; i < n; i += 4) {
    const unsigned int m = n - i < 4 ? n - i : 4;
    F4 v[G][4];
#pragma GCC unroll 4
    for (unsigned int g = 0; g < G; ++g) {
      if (m == 4) {
        for (unsigned int j = 0; j < 4; ++j) v[g][j] = F4::Load(xp[g][j] + i);
        Simd::Transpose4(v[g][0], v[g][1], v[g][2], v[g][3]);
      } else {
        for (unsigned int j = 0; j < m; ++j) {
          v[g][j] = F4::Set(xp[g][0][i + j], xp[g][1][i + j], xp[g][2][i + j], xp[g][3][i + j]);
        }
      }
    }
    for (unsigned int j = 0; j < m; ++j) {
#pragma GCC unroll 4
      for (unsigned int g = 0; g < G; ++g) v[g][j] = CFilterChannel::Kernel<MODE, FIXED, GAINS>(k[g], st[g], v[g][j], d[g]);
    }
#pragma GCC unroll 4
    for (unsigned int g = 0; g < G; ++g) {
      if (m == 4) {
        Simd::Transpose4(v[g][0], v[g][1], v[g][2], v[g][3]);
        for (unsigned int j = 0; j < 4; ++j) v[g][j].Store(xp[g][j] + i);
      } else {
        for (unsigned int j = 0; j < m; ++j) {
          float o[4];
          v[g][j].Store(o);
          for (unsigned int c = 0; c < 4; ++c) xp[g][c][i + j] = o[c];
        }
      }
    }
  }

#pragma GCC unroll 4
  for (unsigned int g = 0; g < G; ++g) {
#pragma GCC unroll 16
    for (unsigned int w = 0; w < W; ++w) {
      float o[4];
      st[g][w].Store(o);
#pragma GCC unroll 4
      for (unsigned int j = 0; j < 4; ++j) sp[g][j][w] = o[j];
    }
  }
}

// G groups of four channels from ch with the kernel's compile-time flags
// chosen for all of them.
template <int MODE, unsigned int G>
void RunChosen(CFilterChannel* const* ch, float* const* x, unsigned int n) {
  // The damping is held only when every lane holds it (it gives the same
  // bits either way, see CFilterChannel::FixedDamping).
  bool fixed = true;
  for (unsigned int j = 0; j < 4 * G; ++j) fixed = fixed && ch[j]->FixedDamping<MODE>();
  // Gains on in every lane (the usual case) or per lane.
  bool gains = true;
  for (unsigned int j = 0; j < 4 * G; ++j) gains = gains && ch[j]->GainsOn();
  if (fixed && gains) {
    RunGroups<MODE, true, GAINS_ON, G>(ch, x, n);
  } else if (fixed) {
    RunGroups<MODE, true, GAINS_MASK, G>(ch, x, n);
  } else if (gains) {
    RunGroups<MODE, false, GAINS_ON, G>(ch, x, n);
  } else {
    RunGroups<MODE, false, GAINS_MASK, G>(ch, x, n);
  }
}

template <int MODE>
void RunMode(CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n) {
  unsigned int i = 0;
  if constexpr (CFilterChannel::StateWords<MODE>() > 0) {
    // Eight channels at a time, then four.
    for (; i + 8 <= lanes; i += 8) RunChosen<MODE, 2>(ch + i, x + i, n);
    for (; i + 4 <= lanes; i += 4) RunChosen<MODE, 1>(ch + i, x + i, n);
  }
  for (; i < lanes; ++i) ch[i]->Run<MODE>(x[i], n);
}

}  // namespace

namespace FilterLanes {

bool Laneable(int mode) {
  switch (mode) {
#define FILTER_MODE_CASE(M) \
  case M:                   \
    return CFilterChannel::StateWords<M>() > 0;
    FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
    default:
      return false;
  }
}

void Run(int mode, CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n) {
  if (n == 0 || lanes == 0) return;
  switch (mode) {
#define FILTER_MODE_CASE(M)      \
  case M:                        \
    RunMode<M>(ch, lanes, x, n); \
    return;
    FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
    default:
      return;  // modes outside 1..24 pass the samples
  }
}

}  // namespace FilterLanes
