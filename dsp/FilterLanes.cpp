/*
 * Runs several filter channels of one mode four to a SIMD step. Begin picks three function
 * pointers (gather, run, end) for the mode and for the gain flags the lanes share, and loads each
 * group's state words into lanes. Tick records which coefficient set each sample uses, and runs
 * the stretch once it holds MAX_SAMPLES samples or a new set would not fit. End runs what is left
 * and writes the state words back. When no hooks were chosen, each Tick runs the channels one by
 * one instead.
 */
#include "dsp/FilterLanes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace FilterLanes {

using Simd::F4;

namespace {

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

// The channels of a mode that cannot run in lanes, one by one.
template <int MODE>
void RunChannels(CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n) {
  for (unsigned int i = 0; i < lanes; ++i) ch[i]->Run<MODE>(x[i], n);
}

}  // namespace

bool Laneable(int mode) {
  return FilterBank::WithMode(mode, false, [](auto m) { return CFilterChannel::StateWords<decltype(m)::value>() > 0; });
}

void Run(int mode, CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n) {
  // Returns before Begin, so no state is loaded or stored.
  if (n == 0 || lanes == 0) return;
  CTicks run;
  run.Begin(mode, ch, lanes, x);
  // One tick covers all n samples; changed true makes it gather the coefficients.
  run.Tick(n, true);
  run.End();
}

void CTicks::Begin(int mode, CFilterChannel* const* ch, unsigned int lanes, float* const* x) {
  // Lanes past MAX_LANES are not taken and do not run.
  if (lanes > MAX_LANES) lanes = MAX_LANES;
  m_mode = mode;
  m_lanes = lanes;
  // Lanes are rounded up to groups of four: 6 lanes give 2 groups, and lanes 6 and 7 are padding.
  m_groups = (lanes + 3) / 4;
  for (unsigned int j = 0; j < lanes; ++j) {
    m_ch[j] = ch[j];
    m_x[j] = x[j];
  }
  m_sets = m_samples = 0;
  m_fixed = true;
  m_gather = m_run = m_end = nullptr;
  if (lanes == 0) return;
  // The lanes over the channels of the last group: the first channel's
  // coefficients on silence.
  for (unsigned int j = lanes; j < 4 * m_groups; ++j) {
    m_ch[j] = ch[0];
    m_x[j] = m_pad;
  }
  // The padding lanes write their filtered output into m_pad, so it is cleared here and again
  // after every stretch.
  if (lanes < 4 * m_groups) {
    for (float& v : m_pad) v = 0.0f;
  }
  // The gains as every lane has them (they stay for the pass).
  bool on = true, off = true;
  for (unsigned int j = 0; j < lanes; ++j) {
    on = on && ch[j]->GainsOn();
    off = off && !ch[j]->GainsOn();
  }
  // Padding lanes are left out of the vote. Two of three channels with gains on give GAINS_MASK.
  const int gains = on ? GAINS_ON : off ? GAINS_OFF : GAINS_MASK;
  FilterBank::WithMode(mode, 0, [&](auto m) {
    constexpr int M = decltype(m)::value;
    // Only modes with state words get hooks; the others keep null pointers, and Tick falls through
    // to _Direct.
    if constexpr (CFilterChannel::StateWords<M>() > 0) {
      _Choose<M>(gains);
      _Begin<M>(*this);
    }
    return 0;
  });
}

void CTicks::Tick(unsigned int len, bool changed) {
  if (!m_gather) {
    _Direct(len);
    return;
  }
  while (len > 0) {
    // Runs the stretch before anything is added: the sample buffer is full, or a new set is needed
    // and the set table is full. Doing this first keeps m_sets - 1 a valid index below.
    if (m_samples == MAX_SAMPLES || (changed && m_sets == MAX_SETS)) m_run(*this);
    // A stretch opens with the coefficients the channels hold.
    if (changed || m_sets == 0) {
      m_gather(*this);
      changed = false;
    }
    const unsigned int room = MAX_SAMPLES - m_samples;
    const unsigned int take = len < room ? len : room;
    // The set's index into m_at[m_samples .. + take), eight at a time.
    const std::uint64_t set = 0x0101010101010101ull * (m_sets - 1);
    for (unsigned int i = 0; i < take; i += 8) std::memcpy(m_at + m_samples + i, &set, 8);
    m_samples += take;
    len -= take;
  }
}

void CTicks::End() {
  if (m_end) m_end(*this);
  // With the hooks cleared and m_lanes 0, a Tick without Begin returns in _Direct.
  m_gather = m_run = m_end = nullptr;
  m_lanes = m_groups = 0;
}

void CTicks::_Direct(unsigned int len) {
  if (m_lanes == 0 || len == 0) return;
  switch (m_mode) {
#define FILTER_MODE_CASE(M)                     \
  case M:                                       \
    RunChannels<M>(m_ch, m_lanes, m_x, len);    \
    break;
    FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
    default:
      break;  // modes outside 1..24 pass the samples
  }
  // Moves the buffers on, so the next tick starts after these samples.
  for (unsigned int j = 0; j < m_lanes; ++j) m_x[j] += len;
}

template <int MODE>
void CTicks::_Choose(int gains) {
  // Modes whose kernel applies no gains always take GAINS_OFF.
  if constexpr (!HasGains<MODE>()) {
    _Hooks<MODE, GAINS_OFF>();
  } else if (gains == GAINS_ON) {
    _Hooks<MODE, GAINS_ON>();
  } else if (gains == GAINS_OFF) {
    _Hooks<MODE, GAINS_OFF>();
  } else {
    _Hooks<MODE, GAINS_MASK>();
  }
}

template <int MODE, int GAINS>
void CTicks::_Hooks() {
  m_gather = &_Gather<MODE, GAINS>;
  m_run = &_Run<MODE, GAINS>;
  m_end = &_End<MODE, GAINS>;
}

template <int MODE>
void CTicks::_Begin(CTicks& r) {
  constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
  static_assert(W <= MAX_WORDS, "the state words fit a group's room");
  static const float ZERO[MAX_WORDS] = {};
  for (unsigned int g = 0; g < r.m_groups; ++g) {
    const float* sp[4];
    // Padding lanes start from zero state rather than the first channel's state. End never stores
    // them back.
    for (unsigned int j = 0; j < 4; ++j) sp[j] = 4 * g + j < r.m_lanes ? r.m_ch[4 * g + j]->State() : ZERO;
    for (unsigned int w = 0; w < W; ++w) r.m_state[g][w] = F4::Set(sp[0][w], sp[1][w], sp[2][w], sp[3][w]);
  }
}

template <int MODE, int GAINS>
void CTicks::_Gather(CTicks& r) {
  // Tick has already made room, so m_sets stays at most MAX_SETS.
  TICK_SET& s = r.m_set[r.m_sets++];
  for (unsigned int g = 0; g < r.m_groups; ++g) {
    CFilterChannel::GatherCoefs<MODE, F4, GAINS>(r.m_ch + 4 * g, s.k[g]);
    s.d[g] = CFilterChannel::HeldDamping<MODE>(s.k[g]);
  }
  if constexpr (HasFixedDamping<MODE>()) {
    // FixedDamping in every lane: the control exactly 0 (a lane over the
    // channels repeats the first).
    bool moving = false;
    for (unsigned int g = 0; g < r.m_groups; ++g) {
      const F4 c = s.k[g].c;
      // Gives 1 in any lane whose control is not exactly 0. NaN also gives 1, because the
      // comparison fails.
      moving = moving || Simd::Any(Simd::Select(Simd::Abs(c) <= 0.0f, F4(0.0f), F4(1.0f)) > 0.0f);
    }
    // ANDed over every set of the stretch; _Run sets it back to true.
    r.m_fixed = r.m_fixed && !moving;
  }
}

template <int MODE, bool FIXED, int GAINS, unsigned int G>
void CTicks::_RunGroups(CTicks& r, unsigned int g0) {
  constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
  // The state stays in these locals for the whole stretch and is written back at the end.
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
  // Four samples of every channel at a time, turned into lanes; each sample
  // takes the coefficients of its tick.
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

template <int MODE, int GAINS>
void CTicks::_Run(CTicks& r) {
  // Two groups at a time (independent recursions the processor overlaps),
  // then one; the damping held when every set of the stretch holds it.
  auto groups = [&r](auto fixed) {
    constexpr bool FIXED = decltype(fixed)::value;
    unsigned int g = 0;
    // Three groups give one call with G = 2 for groups 0 and 1, then one call with G = 1 for group
    // 2.
    for (; g + 2 <= r.m_groups; g += 2) _RunGroups<MODE, FIXED, GAINS, 2>(r, g);
    if (g < r.m_groups) _RunGroups<MODE, FIXED, GAINS, 1>(r, g);
  };
  bool fixed = false;
  if constexpr (HasFixedDamping<MODE>()) {
    fixed = r.m_fixed;
    // The fixed-damping variant runs only when the mode has one and every set of the stretch had a
    // control of exactly 0.
    if (fixed) groups(std::true_type{});
  }
  if (!fixed) groups(std::false_type{});
  for (unsigned int j = 0; j < r.m_lanes; ++j) r.m_x[j] += r.m_samples;
  if (r.m_lanes < 4 * r.m_groups) {
    for (float& v : r.m_pad) v = 0.0f;
  }
  // Starts an empty stretch for the next Tick.
  r.m_sets = r.m_samples = 0;
  r.m_fixed = true;
}

template <int MODE, int GAINS>
void CTicks::_End(CTicks& r) {
  // Runs the samples still gathered before the state is read back.
  if (r.m_samples) _Run<MODE, GAINS>(r);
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
