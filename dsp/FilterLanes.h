#pragma once
// Filter channels of one mode run side by side: the unison sub-voices of a
// note (and their bus filters) each bring their own channel, and one call
// runs them all over the same stretch of samples.

#include "dsp/FilterBank.h"

namespace FilterLanes {

const unsigned int MAX_LANES = 16;

// Channels in this mode can run side by side.
inline bool Laneable(int mode) { return mode >= 1 && mode <= 24; }

namespace Detail {

// One channel through MODE as the filter module runs it alone: a kernel
// with a few state words keeps them in locals for the run, the others run
// on a copy of the channel (the state lives in the bound block).
template <int MODE>
inline void RunOne(CFilterChannel* ch, float* x, unsigned int n) {
  constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
  if constexpr (W > 0) {
    float s[W];
    ch->LoadState<MODE>(s);
    ch->RunState<MODE>(s, x, n);
    ch->StoreState<MODE>(s);
  } else {
    CFilterChannel c = *ch;
    c.Run<MODE>(x, n);
  }
}

template <int MODE>
inline void RunAll(CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n) {
  for (unsigned int l = 0; l < lanes; ++l) RunOne<MODE>(ch[l], x[l], n);
}

}  // namespace Detail

// Runs lanes channels (each own coefficients, gains, state; all in this
// mode) over n samples of x[i] in place: exactly the bits of running each
// channel alone in turn.
inline void Run(int mode, CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n) {
  switch (mode) {
#define FILTER_LANES_CASE(M)                  \
  case M:                                     \
    Detail::RunAll<M>(ch, lanes, x, n);       \
    return;
    FILTER_LANES_CASE(1) FILTER_LANES_CASE(2) FILTER_LANES_CASE(3) FILTER_LANES_CASE(4) FILTER_LANES_CASE(5)
    FILTER_LANES_CASE(6) FILTER_LANES_CASE(7) FILTER_LANES_CASE(8) FILTER_LANES_CASE(9) FILTER_LANES_CASE(10)
    FILTER_LANES_CASE(11) FILTER_LANES_CASE(12) FILTER_LANES_CASE(13) FILTER_LANES_CASE(14) FILTER_LANES_CASE(15)
    FILTER_LANES_CASE(16) FILTER_LANES_CASE(17) FILTER_LANES_CASE(18) FILTER_LANES_CASE(19) FILTER_LANES_CASE(20)
    FILTER_LANES_CASE(21) FILTER_LANES_CASE(22) FILTER_LANES_CASE(23) FILTER_LANES_CASE(24)
#undef FILTER_LANES_CASE
    default:
      return;
  }
}

}  // namespace FilterLanes
