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

CScissor::STRETCH CScissor::_Stretch(unsigned int i, float pinc) const {
  const float a = _Amount(i);
  const float fade = FastFadeIn(a);
  return STRETCH{4.0f * pinc, a * a * a + 1.0f, fade, 1.0f - fade};
}

void CScissor::_Gates(const STRETCH& s, float* x, const float* ph, unsigned int len) const {
  GateSamples<false>(x, m_synth->GetBlImpTable(), ph, s.m, &s.inc, len, GATE_MIX{s.mix, s.dry});
}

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
  const unsigned int K = _Oversampling();
  // A settled amount holds for the block: control steps at one pitch then
  // share increment, shape and mix, and run as one stretch.
  const bool settled = m_amount.constant != 0;
  float p = phase;
  float ph[OSC_FX_CHUNK];
  RunStretches(
      pitch, K, n, settled, [&](unsigned int i, float pinc) { return _Stretch(i, pinc); },
      [&](const STRETCH& s, unsigned int i, unsigned int len) {
        p = PhaseRun::Fill(ph, len, p, s.inc);
        _Gates(s, x + i, ph, len);
      });
  phase = p;
}

bool CScissor::RunJoin(CVoice* voice, RUN_SLOT& slot) {
  // The bypassed phase moves by the pitch alone; the engaged gate's shape
  // and mix hold for a stretch while the amount is settled.
  m_runEngaged = !_Bypassed();
  if (m_runEngaged && !m_amount.constant) return false;
  slot = RUN_SLOT{&voice->GetOscFXState(m_osc)->scissorPhase[m_slot], m_runEngaged, false};
  return true;
}

COscAudioEffect::RUN_STRETCH CScissor::RunStretch(const float*, unsigned int i, unsigned int, float pinc) {
  if (m_runEngaged) {
    m_run = _Stretch(i, pinc);
  } else {
    m_run.inc = 4.0f * pinc;
  }
  return {RUN_CONSTANT, m_run.inc};
}

void CScissor::RunBody(float* x, const float* ph, const float*, unsigned int len) const { _Gates(m_run, x, ph, len); }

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
