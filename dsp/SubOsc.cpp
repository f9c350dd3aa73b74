#include "dsp/SubOsc.h"

#include "engine/Voice.h"
#include "osc/PhaseRun.h"
#include "osc/RenderFrame.h"

void CSubOsc::UpdateRatio() { m_ratio = 1.0f / static_cast<float>(2u << _SameTypeIndex()); }

void CSubOsc::Reset(CVoice* voice) {
  UpdateRatio();
  // Not wrapped: at most 0.51.
  voice->GetOscFXState(m_osc)->subPhase[m_slot] = m_ratio * voice->GetOscState(m_osc)->phase + 0.01f;
}

namespace {

// One sample of the sub: two saws half a cycle apart make a band-limited
// +-1 square, added at a and scaled by norm.
inline float SubSample(const float* blSaw, float x, float p, float w, float a, float norm) {
  const float p2 = WrapPhase(p + 0.5f);
  const float square = OscFrame::BandLimitedSaw(blSaw, p, w) - OscFrame::BandLimitedSaw(blSaw, p2, w);
  return (a * square + x) * norm;
}

// SubSample of n samples at phases p. Four at a time with SSE2 while the
// phases lie in 0..1 and neither saw is within w of its jump (there the
// band-limited residual is read): such a group is taken sample by sample.
void SubSamples(float* __restrict x, const float* __restrict p, const float* blSaw, float w, float a, float norm,
                unsigned int n) {
  unsigned int j = 0;
#if defined(MORLAVINE_SSE2)
  const __m128 zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 ww = _mm_set1_ps(w), aa = _mm_set1_ps(a), nn = _mm_set1_ps(norm);
  for (; j + 4 <= n; j += 4) {
    const __m128 q1 = _mm_loadu_ps(p + j);
    // Phases in 0..1 move by half a cycle with at most one wrap.
    __m128 q2 = _mm_add_ps(q1, half);
    q2 = _mm_sub_ps(q2, _mm_and_ps(_mm_cmpgt_ps(q2, one), one));
    const __m128 t1 = _mm_mul_ps(two, q1), t2 = _mm_mul_ps(two, q2);
    const __m128 near = _mm_or_ps(_mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(t1, one), absMask), ww),
                                  _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(t2, one), absMask), ww));
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(q1, zero), _mm_cmple_ps(q1, one));
    if (_mm_movemask_ps(_mm_andnot_ps(near, inside)) != 0xF) {
      for (unsigned int k = j; k < j + 4; ++k) x[k] = SubSample(blSaw, x[k], p[k], w, a, norm);
      continue;
    }
    const __m128 s1 = _mm_sub_ps(t1, _mm_and_ps(_mm_cmpgt_ps(t1, one), two));
    const __m128 s2 = _mm_sub_ps(t2, _mm_and_ps(_mm_cmpgt_ps(t2, one), two));
    const __m128 square = _mm_sub_ps(s1, s2);
    _mm_storeu_ps(x + j, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(aa, square), _mm_loadu_ps(x + j)), nn));
  }
#endif
  for (; j < n; ++j) x[j] = SubSample(blSaw, x[j], p[j], w, a, norm);
}

}  // namespace

CSubOsc::STRETCH CSubOsc::_Stretch(unsigned int i, float pinc) const {
  const float a = _Amount(i);
  return STRETCH{m_ratio * pinc, a, 1.0f / (1.0f + a)};
}

void CSubOsc::_Squares(const STRETCH& s, float* x, const float* ph, unsigned int len) const {
  SubSamples(x, ph, m_synth->GetBlSawTable(), 4.0f * s.inc, s.a, s.norm, len);
}

void CSubOsc::_Idle(float& phase, unsigned int n) const {
  // The signal stays as it is; only the sub's phase moves on.
  const float* pitch = _PitchBuffer();
  const unsigned int K = _Oversampling();
  float p = phase;
  unsigned int control = 0;
  for (unsigned int i = 0; i < n;) {
    const float inc = m_ratio * SanitizeIncrement(pitch ? pitch[control] : 0.0f);
    const unsigned int end = SamePitchStretch(pitch, control, i, K, n);
    p = PhaseRun::Advance(p, inc, end - i);
    i = end;
  }
  phase = p;
}

void CSubOsc::Process(CVoice* voice, float* x, unsigned int n) {
  float& phase = voice->GetOscFXState(m_osc)->subPhase[m_slot];
  if (_Bypassed()) {
    _Idle(phase, n);
    return;
  }
  const float* pitch = _PitchBuffer();
  const unsigned int K = _Oversampling();
  // A settled amount holds for the block: control steps at one pitch then
  // share increment, amount and scale, and run as one stretch.
  const bool settled = m_amount.constant != 0;
  float p = phase;
  float ph[OSC_FX_CHUNK];
  RunStretches(
      pitch, K, n, settled, [&](unsigned int i, float pinc) { return _Stretch(i, pinc); },
      [&](const STRETCH& s, unsigned int i, unsigned int len) {
        p = PhaseRun::Fill(ph, len, p, s.inc);
        _Squares(s, x + i, ph, len);
      });
  phase = p;
}

bool CSubOsc::RunJoin(CVoice* voice, RUN_SLOT& slot) {
  // The bypassed phase moves by the pitch alone; the engaged amount and
  // scale hold for a stretch while the amount is settled.
  m_runEngaged = !_Bypassed();
  if (m_runEngaged && !m_amount.constant) return false;
  slot = RUN_SLOT{&voice->GetOscFXState(m_osc)->subPhase[m_slot], m_runEngaged, false};
  return true;
}

COscAudioEffect::RUN_STRETCH CSubOsc::RunStretch(const float*, unsigned int i, unsigned int, float pinc) {
  if (m_runEngaged) {
    m_run = _Stretch(i, pinc);
  } else {
    m_run.inc = m_ratio * pinc;
  }
  return {RUN_CONSTANT, m_run.inc};
}

void CSubOsc::RunBody(float* x, const float* ph, const float*, unsigned int len) const { _Squares(m_run, x, ph, len); }

void CSubOsc::ProcessPerSample(CVoice* voice, float* x, unsigned int n) {
  float& phase = voice->GetOscFXState(m_osc)->subPhase[m_slot];
  if (_Bypassed()) {
    _Idle(phase, n);
    return;
  }
  const float* pitch = _PitchBuffer();
  const float* blSaw = m_synth->GetBlSawTable();
  const unsigned int K = _Oversampling();
  float p = phase;
  float inc = 0.0f, a = 0.0f, norm = 1.0f;
  unsigned int step = 0, control = 0;
  for (unsigned int i = 0; i < n; ++i) {
    if (step == 0) {
      step = K;
      inc = m_ratio * SanitizeIncrement(pitch ? pitch[control] : 0.0f);
      ++control;
      a = _Amount(i);
      norm = 1.0f / (1.0f + a);
    }
    --step;
    const float w = 4.0f * inc;
    const float p2 = WrapPhase(p + 0.5f);
    // Two saws half a cycle apart make a band-limited +-1 square.
    const float square = OscFrame::BandLimitedSaw(blSaw, p, w) - OscFrame::BandLimitedSaw(blSaw, p2, w);
    x[i] = (a * square + x[i]) * norm;
    p = WrapPhase(p + inc);
  }
  phase = p;
}
