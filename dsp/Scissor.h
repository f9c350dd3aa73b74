#pragma once
// "sciss": a band-limited chopping gate at four times the oscillator's
// frequency; the amount fades the gate in and widens its shut span.

#include "dsp/OscAudioEffect.h"

class CScissor : public COscAudioEffect {
 public:
  explicit CScissor(IGlobalSynth* synth) : COscAudioEffect(OSC_FX_SCISSOR, synth) {}
  void Reset(CVoice* voice) override;
  // The engaged gate runs a stretch of samples at a time: their phases,
  // then their gates blended with the signal.
  void Process(CVoice* voice, float* x, unsigned int n) override;
  // The same, sample by sample: the statements Process gives bit for bit.
  void ProcessPerSample(CVoice* voice, float* x, unsigned int n);

 private:
  // The zero-amount path of both: the gate's phase alone moves on.
  void _Idle(float& phase, unsigned int n) const;
};
