#pragma once
// The per-voice filter state that the oscillator and bus records share: the
// key-tracking glide, the two memory blocks from the filter memory pool
// (CVoice::DoAllocation) and the filter kernels' write indices.

struct FILTER_STATE {
  // Key-tracking glide (pitches in semitones, steps in control ticks).
  float filterGlidePitch;
  float filterTargetPitch;
  float filterGlideInc;
  unsigned int filterGlideSteps;
  // Filter state blocks: size in bytes, left (or mono) and right.
  unsigned int blockSize;
  void* memory[2];
  // Comb write indices (left or mono, right), bell-comb write indices per
  // channel, and what has been made ready since the voice began (0 nothing,
  // 1 the kernels' words cleared, 2 those and a comb's line started, 3 the
  // bell comb's three lines started: comb lines are never cleared, see
  // combLap).
  unsigned int combIndex[2];
  unsigned int bellIndex[2][3];
  unsigned int filterCleared;
  // Per channel: 1 once the comb lines have been written all the way round
  // since the comb started; until then the positions at and beyond the
  // write index read as silence (whatever the block held before).
  unsigned int combLap[2];
  // The kernels' words were found all zero and no pass has bound the
  // blocks since (CBusFilter::RestsOnZero): they are still zero. 0 when
  // not known.
  unsigned int filterAtRest;
};
