#pragma once
// The buffers of the lock-step renderer (VoiceManagerLanes.cpp): each
// sub-voice of the notes rendered together (a lane) keeps its own
// oscillator outputs, bus inputs
// (the left channel of input 1 doubling as its FM source), a copy of the
// modulation it generated and the record of its current filter pass. Sized at set-up and at block-size
// changes, never while a block renders.

#include "dsp/FilterModule.h"
#include "engine/Buffers.h"
#include "engine/ModulationMatrix.h"
#include "engine/Voice.h"

struct UNISON_LANES {
  // Lanes rendered together: eight, so that a filter pass of mono lanes
  // fills two groups of four channels, which the filter lanes run as two
  // independent recursions in one loop (dsp/FilterLanes.cpp); stereo
  // passes take sixteen channels, FilterLanes::MAX_LANES.
  static const unsigned int LANES = 8;
  static_assert(2 * LANES <= FilterLanes::MAX_LANES, "a filter pass takes every channel of the group");

  // Modulation buffers a sub-voice's generators write (the sources 1..16 of
  // the matrix, the vibrato LFO, the amplitude envelope and the voice
  // switch), at most.
  static const unsigned int MOD_BUFFERS = 19;

  CStereoBuffer oscOut[LANES][4];
  CStereoBuffer busIn[LANES][2];
  // MOD_BUFFERS slices of hostFrames each.
  CMonoBuffer mod[LANES];
  // The filter passes' tick inputs (FILTER_LANE::ticks).
  CMonoBuffer ticks[LANES];
  FILTER_LANE filter[LANES] = {};

  // The group being gathered and rendered: its lanes' sub-voices, the
  // modulation buffers the copies are taken of, the lane whose copy serves
  // each lane, and the lane whose modulation the buffers hold.
  CVoice* voice[LANES] = {};
  unsigned int count = 0;
  float* modBuffers[MOD_BUFFERS] = {};
  unsigned int modCount = 0;
  unsigned int source[LANES] = {};
  unsigned int current = 0;
  // The group's first lane of the note being added, and the record of its
  // generation.
  unsigned int noteFirst = 0;
  POLY_GENERATION generation = {};

  // The modulation buffers were written since (a voice switch): they hold
  // no lane's copy any more.
  void BuffersWritten() { current = LANES; }
  // The slice length the buffers hold (host frames; 0 before set-up) and
  // the oversampled frames of such a slice.
  unsigned int hostFrames = 0;
  unsigned int frames = 0;

  void SetSize(unsigned int host, unsigned int oversampled) {
    hostFrames = host;
    frames = oversampled;
    for (unsigned int i = 0; i < LANES; ++i) {
      for (CStereoBuffer& b : oscOut[i]) b.SetSamplesCount(oversampled);
      for (CStereoBuffer& b : busIn[i]) b.SetSamplesCount(oversampled);
      mod[i].SetSamplesCount(MOD_BUFFERS * host);
      ticks[i].SetSamplesCount(FILTER_LANE::TICK_INPUTS * host);
      filter[i].ticks = ticks[i].GetBuffer();
      filter[i].capacity = host;
      filter[i].channels = 0;
    }
  }
  // Maps in the pages of the buffers of the first lanes (all of them at
  // most), keeping what they hold: outside a block, for the lanes a chord
  // will fill.
  void MapPages(unsigned int lanes) {
    for (unsigned int i = 0; i < lanes && i < LANES; ++i) {
      for (CStereoBuffer& b : oscOut[i]) b.MapPages();
      for (CStereoBuffer& b : busIn[i]) b.MapPages();
      mod[i].MapPages();
      ticks[i].MapPages();
    }
  }
};
