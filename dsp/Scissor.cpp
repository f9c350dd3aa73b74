#include "dsp/Scissor.h"

#include "dsp/StageCommon.h"
#include "engine/Voice.h"
#include "osc/PhaseRun.h"

void CScissor::Reset(CVoice* voice) {
  // Several scissor slots start a quarter cycle apart.
  const float k = static_cast<float>(_SameTypeIndex());
  voice->GetOscFXState(m_osc)->scissorPhase[m_slot] = Frac(k * 0.25f + 4.0f * voice->GetOscState(m_osc)->phase);
}

namespace {

// g x mix + (1 - mix) x: the gate faded in by the amount.
struct GATE_MIX {
  float mix, dry;
  float operator()(float g, float x) const { return g * x * mix + dry * x; }
#if defined(MORLAVINE_SSE2)
  __m128 operator()(__m128 g, __m128 x) const {
    return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(g, x), _mm_set1_ps(mix)), _mm_mul_ps(_mm_set1_ps(dry), x));
  }
#endif
};

}  // namespace

void CScissor::_Idle(float& phase, unsigned int n) const {
  // The signal stays as it is; only the gate's phase moves on.
  const float* pitch = _PitchBuffer();
  const unsigned int K = _Oversampling();
  float p = phase;
  unsigned int control = 0;
  for (unsigned int i = 0; i < n;) {
    const float inc = 4.0f * SanitizeIncrement(pitch ? pitch[control] : 0.0f);
    const unsigned int end = SamePitchStretch(pitch, control, i, K, n);
    p = PhaseRun::Advance(p, inc, end - i);
    i = end;
  }
  phase = p;
}

void CScissor::Process(CVoice* voice, float* x, unsigned int n) {
  float& phase = voice->GetOscFXState(m_osc)->scissorPhase[m_slot];
  if (_Bypassed()) {
    _Idle(phase, n);
    return;
  }
  const float* pitch = _PitchBuffer();
  const float* blImp = m_synth->GetBlImpTable();
  const unsigned int K = _Oversampling();
  // A settled amount holds for the block: control steps at one pitch then
  // share increment, shape and mix, and run as one stretch.
  const bool settled = m_amount.constant != 0;
  float p = phase;
  float ph[OSC_FX_CHUNK];
  struct STRETCH {
    float inc, m;
    GATE_MIX mix;
  };
  RunStretches(
      pitch, K, n, settled,
      [&](unsigned int i, float pinc) {
        const float a = _Amount(i);
        const float fade = FastFadeIn(a);
        return STRETCH{4.0f * pinc, a * a * a + 1.0f, GATE_MIX{fade, 1.0f - fade}};
      },
      [&](const STRETCH& s, unsigned int i, unsigned int len) {
        p = PhaseRun::Fill(ph, len, p, s.inc);
        GateSamples<false>(x + i, blImp, ph, s.m, &s.inc, len, s.mix);
      });
  phase = p;
}

void CScissor::ProcessPerSample(CVoice* voice, float* x, unsigned int n) {
  float& phase = voice->GetOscFXState(m_osc)->scissorPhase[m_slot];
  if (_Bypassed()) {
    _Idle(phase, n);
    return;
  }
  const float* pitch = _PitchBuffer();
  const float* blImp = m_synth->GetBlImpTable();
  const unsigned int K = _Oversampling();
  float p = phase;
  float inc = 0.0f, mix = 0.0f, m = 1.0f;
  unsigned int step = 0, control = 0;
  for (unsigned int i = 0; i < n; ++i) {
    if (step == 0) {
      step = K;
      inc = 4.0f * SanitizeIncrement(pitch ? pitch[control] : 0.0f);
      ++control;
      const float a = _Amount(i);
      mix = FastFadeIn(a);
      m = a * a * a + 1.0f;
    }
    --step;
    x[i] = BandLimitedGate(blImp, p, m, inc) * x[i] * mix + (1.0f - mix) * x[i];
    p = WrapPhase(p + inc);
  }
  phase = p;
}
