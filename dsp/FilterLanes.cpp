#include "dsp/FilterLanes.h"

namespace {

using Simd::F4;

// Four channels of MODE over n samples: their state words in the lanes of
// locals for the run, the samples turned four at a time so that each step
// takes one sample of every channel.
template <int MODE, bool FIXED, int GAINS>
void RunFour(CFilterChannel* const* ch, float* const* x, unsigned int n) {
  constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
  const FILTER_COEFS<F4> k = CFilterChannel::Coefs<MODE, F4>(ch);
  const FILTER_DAMPING<F4> d = CFilterChannel::HeldDamping<MODE>(k);
  const float* s0 = ch[0]->State();
  const float* s1 = ch[1]->State();
  const float* s2 = ch[2]->State();
  const float* s3 = ch[3]->State();
  F4 st[W];
  for (unsigned int w = 0; w < W; ++w) st[w] = F4::Set(s0[w], s1[w], s2[w], s3[w]);

  float* __restrict x0 = x[0];
  float* __restrict x1 = x[1];
  float* __restrict x2 = x[2];
  float* __restrict x3 = x[3];
  // One call of the kernel in the loop: the compiler inlines it and keeps
  // the state words in registers.
  for (unsigned int i = 0; i < n; i += 4) {
    const unsigned int m = n - i < 4 ? n - i : 4;
    F4 v[4];
    if (m == 4) {
      v[0] = F4::Load(x0 + i);
      v[1] = F4::Load(x1 + i);
      v[2] = F4::Load(x2 + i);
      v[3] = F4::Load(x3 + i);
      Simd::Transpose4(v[0], v[1], v[2], v[3]);
    } else {
      for (unsigned int j = 0; j < m; ++j) v[j] = F4::Set(x0[i + j], x1[i + j], x2[i + j], x3[i + j]);
    }
    for (unsigned int j = 0; j < m; ++j) v[j] = CFilterChannel::Kernel<MODE, FIXED, GAINS>(k, st, v[j], d);
    if (m == 4) {
      Simd::Transpose4(v[0], v[1], v[2], v[3]);
      v[0].Store(x0 + i);
      v[1].Store(x1 + i);
      v[2].Store(x2 + i);
      v[3].Store(x3 + i);
    } else {
      for (unsigned int j = 0; j < m; ++j) {
        float o[4];
        v[j].Store(o);
        x0[i + j] = o[0];
        x1[i + j] = o[1];
        x2[i + j] = o[2];
        x3[i + j] = o[3];
      }
    }
  }

  for (unsigned int w = 0; w < W; ++w) {
    float o[4];
    st[w].Store(o);
    for (unsigned int j = 0; j < 4; ++j) ch[j]->State()[w] = o[j];
  }
}

template <int MODE>
void RunMode(CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n) {
  unsigned int i = 0;
  if constexpr (CFilterChannel::StateWords<MODE>() > 0) {
    for (; i + 4 <= lanes; i += 4) {
      // The damping is held only when every lane holds it (it gives the
      // same bits either way, see CFilterChannel::FixedDamping).
      bool fixed = true;
      for (unsigned int j = 0; j < 4; ++j) fixed = fixed && ch[i + j]->FixedDamping<MODE>();
      // Gains on in every lane (the usual case) or per lane.
      bool gains = true;
      for (unsigned int j = 0; j < 4; ++j) gains = gains && ch[i + j]->GainsOn();
      if (fixed && gains) {
        RunFour<MODE, true, GAINS_ON>(ch + i, x + i, n);
      } else if (fixed) {
        RunFour<MODE, true, GAINS_MASK>(ch + i, x + i, n);
      } else if (gains) {
        RunFour<MODE, false, GAINS_ON>(ch + i, x + i, n);
      } else {
        RunFour<MODE, false, GAINS_MASK>(ch + i, x + i, n);
      }
    }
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
    FILTER_MODE_CASE(1) FILTER_MODE_CASE(2) FILTER_MODE_CASE(3) FILTER_MODE_CASE(4) FILTER_MODE_CASE(5)
    FILTER_MODE_CASE(6) FILTER_MODE_CASE(7) FILTER_MODE_CASE(8) FILTER_MODE_CASE(9) FILTER_MODE_CASE(10)
    FILTER_MODE_CASE(11) FILTER_MODE_CASE(12) FILTER_MODE_CASE(13) FILTER_MODE_CASE(14) FILTER_MODE_CASE(15)
    FILTER_MODE_CASE(16) FILTER_MODE_CASE(17) FILTER_MODE_CASE(18) FILTER_MODE_CASE(19) FILTER_MODE_CASE(20)
    FILTER_MODE_CASE(21) FILTER_MODE_CASE(22) FILTER_MODE_CASE(23) FILTER_MODE_CASE(24)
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
    FILTER_MODE_CASE(1) FILTER_MODE_CASE(2) FILTER_MODE_CASE(3) FILTER_MODE_CASE(4) FILTER_MODE_CASE(5)
    FILTER_MODE_CASE(6) FILTER_MODE_CASE(7) FILTER_MODE_CASE(8) FILTER_MODE_CASE(9) FILTER_MODE_CASE(10)
    FILTER_MODE_CASE(11) FILTER_MODE_CASE(12) FILTER_MODE_CASE(13) FILTER_MODE_CASE(14) FILTER_MODE_CASE(15)
    FILTER_MODE_CASE(16) FILTER_MODE_CASE(17) FILTER_MODE_CASE(18) FILTER_MODE_CASE(19) FILTER_MODE_CASE(20)
    FILTER_MODE_CASE(21) FILTER_MODE_CASE(22) FILTER_MODE_CASE(23) FILTER_MODE_CASE(24)
#undef FILTER_MODE_CASE
    default:
      return;  // modes outside 1..24 pass the samples
  }
}

}  // namespace FilterLanes
