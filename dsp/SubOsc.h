#pragma once
// "sub": adds a band-limited square one or more octaves below the
// oscillator (one octave for the first "sub" slot, two for the second...).

#include "dsp/OscAudioEffect.h"

class CSubOsc : public COscAudioEffect {
 public:
  explicit CSubOsc(IGlobalSynth* synth) : COscAudioEffect(OSC_FX_SUB, synth) {}
  void Reset(CVoice* voice) override;
  // The engaged sub runs a stretch of samples at a time: their phases, then
  // their squares and the mix.
  void Process(CVoice* voice, float* x, unsigned int n) override;
  // The same, sample by sample: the statements Process gives bit for bit.
  void ProcessPerSample(CVoice* voice, float* x, unsigned int n);
  // Sets the sub ratio from the slot types: 0.5 for the first "sub" slot of
  // the oscillator, 0.25 for the second...
  void UpdateRatio();
  float GetRatio() const { return m_ratio; }

  // The joint phase run (COscAudioEffect): one increment per stretch.
  bool RunJoin(CVoice* voice, RUN_SLOT& slot) override;
  RUN_STRETCH RunStretch(const float* x, unsigned int i, unsigned int end, float pinc) override;
  void RunBody(float* x, const float* ph, const float* inc, unsigned int len) const override;

 private:
  // A stretch's set-up: the increment, the amount and the output's scale.
  struct STRETCH {
    float inc, a, norm;
  };
  // The engaged set-up of the stretch that starts at sample i.
  STRETCH _Stretch(unsigned int i, float pinc) const;
  // The engaged squares and mix of len samples with their phases.
  void _Squares(const STRETCH& s, float* x, const float* ph, unsigned int len) const;
  // The zero-amount path of both: the sub's phase alone moves on.
  void _Idle(float& phase, unsigned int n) const;

  // Sub frequency over the oscillator's; depends only on the slot types.
  float m_ratio = 0.5f;
  // The joint run's block: engaged or not, and the current stretch.
  bool m_runEngaged = false;
  STRETCH m_run = {0.0f, 0.0f, 1.0f};
};
