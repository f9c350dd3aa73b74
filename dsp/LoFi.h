#pragma once
// The bus's degrader: a bit-depth reducer with a pitched dither (noise),
// then a sample-and-hold whose rate can follow the note, each new held value
// reached along a band-limited step; the stereo spread detunes the right
// channel's hold rate, quantiser depth and noise threshold. In place on the
// bus's stereo buffer at the oversampled rate; state in the voice's
// BUS_STATE.

#include "dsp/BusStage.h"

class CLoFi : public CBusStage {
 public:
  explicit CLoFi(IGlobalSynth* synth);

  void Reset(CVoice* voice);
  void Process(CVoice* voice, float* left, float* right, unsigned int n);
  // Whether a block of +0/-0 comes out of Process as +0/-0 with the state
  // untouched: no sample-and-hold (its phase moves) and no dither (its
  // phase moves too); the quantiser alone maps 0 to +0.
  bool RestsOnZero() const;
  // Whether Process changes the signal at all this block (hold or bits on).
  bool IsEngaged() const;

 private:
  MODULATED_PARAM m_rate;
  MODULATED_PARAM m_keyScale;
  MODULATED_PARAM m_bit;
  MODULATED_PARAM m_noise;
  MODULATED_PARAM m_stereo;
};
