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

  // The joint phase run (COscAudioEffect): increments from the signal,
  // engaged or not.
  bool RunJoin(CVoice* voice, RUN_SLOT& slot) override;
  RUN_STRETCH RunStretch(const float* x, unsigned int i, unsigned int end, float pinc) override;
  void RunIncrements(const float* x, float* inc, unsigned int len) const override;
  void RunBody(float* x, const float* ph, const float* inc, unsigned int len) const override;

 private:
  // A stretch's set-up: the amount's distance d to 1, the increments' base
  // at the stretch's pitch and the gate's shape m.
  struct STRETCH {
    float d, base, m;
  };
  // The engaged set-up of the stretch that starts at sample i.
  STRETCH _Stretch(unsigned int i, float pinc) const;
  // The signal's push on the gate rate, smaller at higher oversampling.
  float _SignalPush() const;
  // The engaged gates and mix of len samples with their phases and
  // increments.
  void _Gates(const STRETCH& s, float* x, const float* ph, const float* inc, unsigned int len) const;
  // The zero-amount path of both: the gate's phase alone moves on, at the
  // rate the signal gives it.
  void _Idle(float& phase, const float* x, unsigned int n) const;

  // The joint run's block: engaged or not, and the current stretch.
  bool m_runEngaged = false;
  float m_runPush = 0.0f;
  STRETCH m_run = {1.0f, 0.0f, 1.0f};
};
