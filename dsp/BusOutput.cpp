/*
 * Scales a bus's stereo buffer in place by level and pan gains, holding one gain pair for each
 * control step of oversampled frames.
 */
#include "dsp/BusOutput.h"

#include "engine/ParamIds.h"
#include "engine/Vectorize.h"

namespace {

MORLAVINE_VECTORIZE void ScaleStereo(float* __restrict left, float* __restrict right, float gl, float gr,
                                     unsigned int from, unsigned int to) {
  for (unsigned int j = from; j < to; ++j) {
    left[j] *= gl;
    right[j] *= gr;
  }
}

}  // namespace

CBusOutput::CBusOutput(IGlobalSynth* synth) : m_synth(synth) {
  m_level.Init(synth, PARAM_BUS_LEVEL);
  m_pan.Init(synth, PARAM_BUS_PAN);
}

void CBusOutput::SetInstance(unsigned int bus) {
  m_bus = bus;
  m_level.SetParamId(PARAM_BUS_LEVEL + bus);
  m_pan.SetParamId(PARAM_BUS_PAN + bus);
}

void CBusOutput::UpdateParams(unsigned int n) {
  m_level.Update(n);
  m_pan.Update(n);
}

unsigned int CBusOutput::GetStep() const {
  const unsigned int k = m_synth->GetOversampling();
  // An oversampling of 0 counts as 1, so the step is never zero and Process cannot loop forever.
  return k ? k : 1;
}

void CBusOutput::Process(float* left, float* right, unsigned int n) {
  // The gains change once per control step, or not at all in a block where
  // level and pan hold still.
  const unsigned int step = IsConstant() ? n : GetStep();
  for (unsigned int i = 0; i < n; i += step) {
    float gl, gr;
    GetGains(i, gl, gr);
    // The last step is cut at n: with n = 10 and a step of 4, frames 0–4, 4–8 and 8–10 are scaled.
    ScaleStereo(left, right, gl, gr, i, i + step < n ? i + step : n);
  }
}
