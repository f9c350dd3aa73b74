#pragma once
// Output stage of a bus: level and pan, gains held for one oversampling step.

#include "engine/ModulatedParam.h"

class CBusOutput {
 public:
  explicit CBusOutput(IGlobalSynth* synth);
  void SetInstance(unsigned int bus);
  void UpdateParams(unsigned int n);
  // In place; n oversampled frames. g = 4 x level^2, left x (1 - pan) x g,
  // right x pan x g.
  void Process(float* left, float* right, unsigned int n);

  // Frames per control step: the gains hold for this many frames.
  unsigned int GetStep() const;
  // Level and pan hold still for the whole block: GetGains(0) serves it all.
  bool IsConstant() const { return m_level.constant && m_pan.constant; }
  // The left and right gains of the control step that starts at frame i.
  void GetGains(unsigned int i, float& gl, float& gr) const {
    const float l = m_level.GetValue(i);
    const float p = m_pan.GetValue(i);
    const float g = 4.0f * l * l;
    gl = (1.0f - p) * g;
    gr = p * g;
  }

 private:
  IGlobalSynth* m_synth;
  unsigned int m_bus = 0;
  MODULATED_PARAM m_level;
  MODULATED_PARAM m_pan;
};
