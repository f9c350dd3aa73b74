#pragma once
// "chip": a pulse gate whose rate follows the oscillator's pitch and the
// signal itself, mixed with the dry signal.

#include "dsp/OscAudioEffect.h"

class CChip : public COscAudioEffect {
 public:
  explicit CChip(IGlobalSynth* synth) : COscAudioEffect(OSC_FX_CHIP, synth) {}
  void Reset(CVoice* voice) override;
  // The engaged gate runs a stretch of samples at a time: their increments,
  // then the phase chain, then their gates and the mix.
  void Process(CVoice* voice, float* x, unsigned int n) override;
  // The same, sample by sample: the statements Process gives bit for bit.
  void ProcessPerSample(CVoice* voice, float* x, unsigned int n);

 private:
  // The zero-amount path of both: the gate's phase alone moves on, at the
  // rate the signal gives it.
  void _Idle(float& phase, const float* x, unsigned int n) const;
};
