#include "dsp/FilterLanes.h"

#include <type_traits>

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

namespace FilterLanes {

using Simd::F4;

// The modes whose damping can be held for a run (CFilterChannel::FixedDamping)
// and whose kernel applies the gains: the others need fewer variants.
template <int MODE>
constexpr bool HasFixedDamping() {
  return MODE >= FilterBank::MODE_LP24 && MODE <= FilterBank::MODE_HP12;
}
template <int MODE>
constexpr bool HasGains() {
  return MODE != FilterBank::MODE_LP6;
}

void CTicks::Begin(int mode, CFilterChannel* const* ch, unsigned int lanes, float* const* x) {
  if (lanes > MAX_LANES) lanes = MAX_LANES;
  m_mode = mode;
  m_lanes = lanes;
  m_groups = (lanes + 3) / 4;
  for (unsigned int j = 0; j < 4 * m_groups; ++j) {
    m_ch[j] = j < lanes ? ch[j] : ch[0];
    m_x[j] = j < lanes ? x[j] : m_pad;
  }
  for (float& v : m_pad) v = 0.0f;
  m_sets = m_samples = 0;
  m_fixed = m_gainsOn = m_gainsOff = true;
  m_gather = m_run = m_end = nullptr;
  if (lanes == 0) return;
  switch (mode) {
#define FILTER_MODE_CASE(M)                                     \
  case M:                                                       \
    if constexpr (CFilterChannel::StateWords<M>() > 0) {        \
      m_gather = &_Gather<M>;                                   \
      m_run = &_Run<M>;                                         \
      m_end = &_End<M>;                                         \
      _Begin<M>(*this);                                         \
    }                                                           \
    return;
    FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
    default:
      return;
  }
}

void CTicks::Tick(unsigned int len, bool changed) {
  if (!m_gather) {
    _Direct(len);
    return;
  }
  while (len > 0) {
    if (m_samples == MAX_SAMPLES || (changed && m_sets == MAX_SETS)) {
      m_run(*this);
    }
    // A stretch opens with the coefficients the channels hold.
    if (changed || m_sets == 0) {
      m_gather(*this);
      changed = false;
    }
    const unsigned int room = MAX_SAMPLES - m_samples;
    const unsigned int take = len < room ? len : room;
    for (unsigned int i = 0; i < take; ++i) m_at[m_samples + i] = static_cast<unsigned char>(m_sets - 1);
    m_samples += take;
    len -= take;
  }
}

void CTicks::End() {
  if (m_end) m_end(*this);
  m_gather = m_run = m_end = nullptr;
  m_lanes = m_groups = 0;
}

void CTicks::_Direct(unsigned int len) {
  if (m_lanes == 0 || len == 0) return;
  Run(m_mode, m_ch, m_lanes, m_x, len);
  for (unsigned int j = 0; j < m_lanes; ++j) m_x[j] += len;
}

template <int MODE>
void CTicks::_Begin(CTicks& r) {
  constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
  static_assert(W <= MAX_WORDS, "the state words fit a group's room");
  static const float ZERO[MAX_WORDS] = {};
  for (unsigned int g = 0; g < r.m_groups; ++g) {
    const float* sp[4];
    for (unsigned int j = 0; j < 4; ++j) sp[j] = 4 * g + j < r.m_lanes ? r.m_ch[4 * g + j]->State() : ZERO;
    for (unsigned int w = 0; w < W; ++w) r.m_state[g][w] = F4::Set(sp[0][w], sp[1][w], sp[2][w], sp[3][w]);
  }
}

template <int MODE>
void CTicks::_Gather(CTicks& r) {
  TICK_SET& s = r.m_set[r.m_sets++];
  for (unsigned int g = 0; g < r.m_groups; ++g) {
    CFilterChannel::GatherCoefs<MODE, F4>(r.m_ch + 4 * g, s.k[g]);
    s.d[g] = CFilterChannel::HeldDamping<MODE>(s.k[g]);
  }
  bool fixed = r.m_fixed, on = r.m_gainsOn, off = r.m_gainsOff;
  for (unsigned int j = 0; j < r.m_lanes; ++j) {
    const CFilterChannel& c = *r.m_ch[j];
    if constexpr (HasFixedDamping<MODE>()) fixed = fixed && c.FixedDamping<MODE>();
    on = on && c.GainsOn();
    off = off && !c.GainsOn();
  }
  r.m_fixed = fixed;
  r.m_gainsOn = on;
  r.m_gainsOff = off;
}

template <int MODE, bool FIXED, int GAINS, unsigned int G>
void CTicks::_RunGroups(CTicks& r, unsigned int g0) {
  constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
  F4 st[G][W];
  float* __restrict xp[G][4];
#pragma GCC unroll 4
  for (unsigned int g = 0; g < G; ++g) {
#pragma GCC unroll 16
    for (unsigned int w = 0; w < W; ++w) st[g][w] = r.m_state[g0 + g][w];
#pragma GCC unroll 4
    for (unsigned int j = 0; j < 4; ++j) xp[g][j] = r.m_x[4 * (g0 + g) + j];
  }
  const TICK_SET* sets = r.m_set;
  const unsigned char* at = r.m_at;
  const unsigned int n = r.m_samples;
  unsigned int i = 0;
  // Four samples of every channel at a time, turned into lanes.
  for (; i + 4 <= n; i += 4) {
    F4 v[G][4];
#pragma GCC unroll 4
    for (unsigned int g = 0; g < G; ++g) {
#pragma GCC unroll 4
      for (unsigned int j = 0; j < 4; ++j) v[g][j] = F4::Load(xp[g][j] + i);
      Simd::Transpose4(v[g][0], v[g][1], v[g][2], v[g][3]);
    }
#pragma GCC unroll 4
    for (unsigned int j = 0; j < 4; ++j) {
      const TICK_SET& s = sets[at[i + j]];
#pragma GCC unroll 4
      for (unsigned int g = 0; g < G; ++g)
        v[g][j] = CFilterChannel::Kernel<MODE, FIXED, GAINS>(s.k[g0 + g], st[g], v[g][j], s.d[g0 + g]);
    }
#pragma GCC unroll 4
    for (unsigned int g = 0; g < G; ++g) {
      Simd::Transpose4(v[g][0], v[g][1], v[g][2], v[g][3]);
#pragma GCC unroll 4
      for (unsigned int j = 0; j < 4; ++j) v[g][j].Store(xp[g][j] + i);
    }
  }
  // The samples left, one at a time.
  for (; i < n; ++i) {
    const TICK_SET& s = sets[at[i]];
#pragma GCC unroll 4
    for (unsigned int g = 0; g < G; ++g) {
      F4 v = F4::Set(xp[g][0][i], xp[g][1][i], xp[g][2][i], xp[g][3][i]);
      v = CFilterChannel::Kernel<MODE, FIXED, GAINS>(s.k[g0 + g], st[g], v, s.d[g0 + g]);
      float o[4];
      v.Store(o);
#pragma GCC unroll 4
      for (unsigned int j = 0; j < 4; ++j) xp[g][j][i] = o[j];
    }
  }
#pragma GCC unroll 4
  for (unsigned int g = 0; g < G; ++g) {
#pragma GCC unroll 16
    for (unsigned int w = 0; w < W; ++w) r.m_state[g0 + g][w] = st[g][w];
  }
}

template <int MODE>
void CTicks::_Run(CTicks& r) {
  // The kernel's compile-time flags for the whole stretch: the damping held
  // when every set holds it, the gains on or off in every lane.
  auto run = [&r](auto fixed, unsigned int g0, auto groups) {
    constexpr bool FIXED = decltype(fixed)::value;
    constexpr unsigned int G = decltype(groups)::value;
    if constexpr (!HasGains<MODE>()) {
      _RunGroups<MODE, FIXED, GAINS_OFF, G>(r, g0);
    } else if (r.m_gainsOn) {
      _RunGroups<MODE, FIXED, GAINS_ON, G>(r, g0);
    } else if (r.m_gainsOff) {
      _RunGroups<MODE, FIXED, GAINS_OFF, G>(r, g0);
    } else {
      _RunGroups<MODE, FIXED, GAINS_MASK, G>(r, g0);
    }
  };
  auto groups = [&](auto fixed) {
    // Two groups at a time, then one.
    unsigned int g = 0;
    for (; g + 2 <= r.m_groups; g += 2) run(fixed, g, std::integral_constant<unsigned int, 2>{});
    if (g < r.m_groups) run(fixed, g, std::integral_constant<unsigned int, 1>{});
  };
  bool fixed = false;
  if constexpr (HasFixedDamping<MODE>()) fixed = r.m_fixed;
  if constexpr (HasFixedDamping<MODE>()) {
    if (fixed) groups(std::true_type{});
  }
  if (!fixed) groups(std::false_type{});
  for (unsigned int j = 0; j < r.m_lanes; ++j) r.m_x[j] += r.m_samples;
  if (r.m_lanes < 4 * r.m_groups) {
    for (float& v : r.m_pad) v = 0.0f;
  }
  r.m_sets = r.m_samples = 0;
  r.m_fixed = r.m_gainsOn = r.m_gainsOff = true;
}

template <int MODE>
void CTicks::_End(CTicks& r) {
  r._Flush();
  constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
  for (unsigned int g = 0; g < r.m_groups; ++g) {
    for (unsigned int w = 0; w < W; ++w) {
      float o[4];
      r.m_state[g][w].Store(o);
      for (unsigned int j = 0; j < 4 && 4 * g + j < r.m_lanes; ++j) r.m_ch[4 * g + j]->State()[w] = o[j];
    }
  }
}

}  // namespace FilterLanes
