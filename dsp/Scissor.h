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

  // The joint phase run (COscAudioEffect): one increment per stretch.
  bool RunJoin(CVoice* voice, RUN_SLOT& slot) override;
  RUN_STRETCH RunStretch(const float* x, unsigned int i, unsigned int end, float pinc) override;
  void RunBody(float* x, const float* ph, const float* inc, unsigned int len) const override;

 private:
  // A stretch's set-up: the increment, the gate's shape m, and the faded
  // gate's share and the dry signal's.
  struct STRETCH {
    float inc, m, mix, dry;
  };
  // The engaged set-up of the stretch that starts at sample i.
  STRETCH _Stretch(unsigned int i, float pinc) const;
  // The engaged gates and blend of len samples with their phases.
  void _Gates(const STRETCH& s, float* x, const float* ph, unsigned int len) const;
  // The zero-amount path of both: the gate's phase alone moves on.
  void _Idle(float& phase, unsigned int n) const;

  // The joint run's block: engaged or not, and the current stretch.
  bool m_runEngaged = false;
  STRETCH m_run = {0.0f, 1.0f, 0.0f, 1.0f};
};
