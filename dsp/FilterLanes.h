#pragma once
// Several filter channels of one mode run side by side: four channels per
// SIMD step (engine/Simd.h), each lane the same recursion a channel runs on
// its own, so every channel gets exactly the bits of its own run.

#include "dsp/FilterBank.h"

namespace FilterLanes {

// The most channels a caller gathers for one call.
const unsigned int MAX_LANES = 16;

// Whether channels in this mode can run side by side (the same per-sample
// recursion per channel): the kernels whose whole state is a few words at
// the start of the block. The biquads (double precision), the combs (delay
// lines in the block) and modes outside 1..24 run channel by channel.
bool Laneable(int mode);

// Runs lanes channels (each its own coefficients, gains and state, all in
// this mode) over n samples of x[i] in place: exactly the bits of
// ch[i]->Run<mode>(x[i], n) for each i in turn, four channels per SIMD step
// (eight at a time as two steps in one loop, then four; a last group of
// fewer fills its other lanes with silence). Modes that cannot run in
// lanes run channel by channel. The channels, their state blocks and the
// buffers must be distinct. (One tick of CTicks.)
void Run(int mode, CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n);

// The channels of a pass whose coefficients change from control tick to
// control tick, run side by side: Begin takes the channels and loads their
// state words into groups of four lanes, each Tick gathers the coefficients
// the channels hold for its samples, and the samples run a stretch of ticks
// at a time with the state in registers across the ticks (not loaded and
// stored, nor the samples turned into lanes, at every tick). Gives exactly
// the bits of Run(mode, ch, lanes, x, len) tick after tick. The kernels
// read nothing of the channels but what Tick gathers, so a caller brings
// the next tick's coefficients into the channels (the stretch not run yet
// keeps those of its own ticks) and calls Tick again. The gain flags stay
// as Begin finds them.
class CTicks {
 public:
  CTicks() {}
  // Takes lanes channels (1..MAX_LANES) in mode, their samples from x[i]
  // on. The channels, their state blocks and the buffers must be distinct.
  void Begin(int mode, CFilterChannel* const* ch, unsigned int lanes, float* const* x);
  // The next len samples run on the coefficients the channels hold now;
  // changed false says that no channel's coefficients changed since the
  // tick before, which then serve again.
  void Tick(unsigned int len, bool changed);
  // Runs the samples not run yet and stores the state words back.
  void End();

 private:
  // Coefficient sets a stretch holds, and samples.
  static const unsigned int MAX_SETS = 8;
  static const unsigned int MAX_SAMPLES = 64;
  static const unsigned int GROUPS = MAX_LANES / 4;
  static const unsigned int MAX_WORDS = 15;
  // The coefficients of every group for one tick (or run of ticks).
  struct TICK_SET {
    FILTER_COEFS<Simd::F4> k[GROUPS];
    FILTER_DAMPING<Simd::F4> d[GROUPS];
  };
  // Modes that cannot run in lanes run channel by channel at each tick.
  void _Direct(unsigned int len);
  // The hooks of MODE for the gains every lane has (FILTER_GAINS).
  template <int MODE>
  void _Choose(int gains);
  template <int MODE, int GAINS>
  void _Hooks();
  template <int MODE>
  static void _Begin(CTicks& r);
  template <int MODE, int GAINS>
  static void _Gather(CTicks& r);
  template <int MODE, int GAINS>
  static void _Run(CTicks& r);
  template <int MODE, bool FIXED, int GAINS, unsigned int G>
  static void _RunGroups(CTicks& r, unsigned int g0);
  template <int MODE, int GAINS>
  static void _End(CTicks& r);

  void (*m_gather)(CTicks&) = nullptr;
  void (*m_run)(CTicks&) = nullptr;
  void (*m_end)(CTicks&) = nullptr;
  int m_mode = 0;
  unsigned int m_lanes = 0, m_groups = 0;
  // The lanes over the channels (up to the last group's fourth) take the
  // first channel's coefficients and run on m_pad, silence.
  CFilterChannel* m_ch[MAX_LANES];
  float* m_x[MAX_LANES];
  // The stretch gathered: coefficient sets, samples, the set of each
  // sample, and whether every set holds the damping (FixedDamping).
  unsigned int m_sets = 0, m_samples = 0;
  bool m_fixed = true;
  unsigned char m_at[MAX_SAMPLES + 8];  // (filled eight at a time)
  float m_pad[MAX_SAMPLES];
  // Left unset until Begin and Tick write them (they are large and a pass
  // writes what it reads).
  union {
    Simd::F4 m_state[GROUPS][MAX_WORDS];
  };
  union {
    TICK_SET m_set[MAX_SETS];
  };
};

}  // namespace FilterLanes
