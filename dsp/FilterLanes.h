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
// (eight at a time as two steps in one loop, then four), the rest one by
// one. The channels, their state blocks and the buffers
// must be distinct.
void Run(int mode, CFilterChannel* const* ch, unsigned int lanes, float* const* x, unsigned int n);

}  // namespace FilterLanes
