#include "dsp/Chip.h"

#include "dsp/StageCommon.h"
#include "engine/Simd.h"
#include "engine/Voice.h"
#if defined(MORLAVINE_SSE2)
#include <emmintrin.h>
#endif

void CChip::Reset(CVoice* voice) {
  // Independent of the oscillator's phase.
  voice->GetOscFXState(m_osc)->chipPhase[m_slot] = Frac(static_cast<float>(_SameTypeIndex()) * 0.25f);
}

namespace {

// Whether k0 x + base, clamped to 0..1 as the gate's increment, is 1 at
// every sample: the sums grow with x, so the smallest x decides (a NaN
// sample would give 0).
bool AllIncrementsOne(const float* x, unsigned int n, float k0, float base) {
  if (n == 0) return false;
  float least = x[0];
  bool nan = false;
  unsigned int i = 0;
#if defined(MORLAVINE_SSE2)
  // Four running minimums and NaN marks; a zero's sign does not change the
  // sum below.
  __m128 low = _mm_set1_ps(x[0]), unordered = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(x + i);
    low = _mm_min_ps(low, v);
    unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
  }
  alignas(16) float lows[4];
  _mm_store_ps(lows, low);
  for (float v : lows) least = v < least ? v : least;
  nan = _mm_movemask_ps(unordered) != 0;
#endif
  for (; i < n; ++i) {
    least = x[i] < least ? x[i] : least;
    nan |= x[i] != x[i];
  }
  return !nan && k0 * least + base >= 1.0f;
}

// The gate's increments k0 x + base, clamped to 0..1 (NaN as 0), of n
// samples.
void ClampedIncrements(float* __restrict out, const float* __restrict x, unsigned int n, float k0, float base) {
  unsigned int i = 0;
#if defined(MORLAVINE_SSE2)
  const __m128 k = _mm_set1_ps(k0), b = _mm_set1_ps(base), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  for (; i + 4 <= n; i += 4) {
    const __m128 inc = _mm_add_ps(_mm_mul_ps(k, _mm_loadu_ps(x + i)), b);
    // max(inc, 0) takes 0 for NaN and for negative increments, as below.
    _mm_storeu_ps(out + i, _mm_min_ps(_mm_max_ps(inc, zero), one));
  }
#endif
  for (; i < n; ++i) {
    const float inc = k0 * x[i] + base;
    out[i] = inc > 0.0f ? (inc < 1.0f ? inc : 1.0f) : 0.0f;
  }
}

// (1 - d)(x + 1) g + d x: the gated signal, lifted by one, mixed with the
// dry one.
struct GATE_MIX {
  float wet, d;
  float operator()(float g, float x) const { return wet * (x + 1.0f) * g + d * x; }
#if defined(MORLAVINE_SSE2)
  __m128 operator()(__m128 g, __m128 x) const {
    const __m128 lifted = _mm_mul_ps(_mm_set1_ps(wet), _mm_add_ps(x, _mm_set1_ps(1.0f)));
    return _mm_add_ps(_mm_mul_ps(lifted, g), _mm_mul_ps(_mm_set1_ps(d), x));
  }
#endif
};

// The chip's rate from the amount's distance d to 1.
inline float GateRate(float d) { return 128.0f * d * d + 0.0001f; }

}  // namespace

float CChip::_SignalPush() const {
  const unsigned int K = _Oversampling();
  const unsigned int half = K / 2 ? K / 2 : 1;
  return 0.01f / static_cast<float>(half);
}

CChip::STRETCH CChip::_Stretch(unsigned int i, float pinc) const {
  const float a = _Amount(i);
  const float d = 1.0f - a;
  return STRETCH{d, GateRate(d) * pinc, a * a * a + 1.0f};
}

void CChip::_Gates(const STRETCH& s, float* x, const float* ph, const float* inc, unsigned int len) const {
  GateSamples<true>(x, m_synth->GetBlImpTable(), ph, s.m, inc, len, GATE_MIX{1.0f - s.d, s.d});
}

void CChip::_Idle(float& phase, const float* x, unsigned int n) const {
  const float* pitch = _PitchBuffer();
  const unsigned int K = _Oversampling();
  const float k0 = _SignalPush();
  float p = phase;
  // The signal stays as it is; the gate's phase moves on at the rate the
  // signal and the amount give it. A settled amount is read once for the
  // block, and control steps at one pitch then run as one stretch.
  const bool settled = m_amount.constant != 0;
  float d = 1.0f - (settled ? ClampUnit(m_amount.GetConstantValue()) : 0.0f);
  float rate = GateRate(d);
  unsigned int control = 0;
  for (unsigned int i = 0; i < n;) {
    const float pinc = SanitizeIncrement(pitch ? pitch[control] : 0.0f);
    unsigned int end;
    if (settled) {
      end = SamePitchStretch(pitch, control, i, K, n);
    } else {
      d = 1.0f - _Amount(i);
      rate = GateRate(d);
      end = i + K < n ? i + K : n;
      ++control;
    }
    const float base = rate * pinc;
    if (base >= 1.0f && AllIncrementsOne(x + i, end - i, k0, base)) {
      // Every increment is a whole cycle: the phase settles on the grid
      // of 1 + p after one step and stays, or (at 0 and 1) alternates.
      unsigned int left = end - i;
      for (unsigned int s = 0; s < 2 && left > 0; ++s, --left) p = WrapPhase(p + 1.0f);
      if (left > 0 && WrapPhase(p + 1.0f) != p && (left & 1)) p = WrapPhase(p + 1.0f);
      i = end;
      continue;
    }
    // The increments do not wait for the phase: take them a chunk at a
    // time, so that only the sums are left in the phase's chain.
    float incs[OSC_FX_CHUNK];
    while (i < end) {
      const unsigned int len = end - i < OSC_FX_CHUNK ? end - i : OSC_FX_CHUNK;
      ClampedIncrements(incs, x + i, len, k0, base);
      for (unsigned int j = 0; j < len; ++j) p = WrapPhase(p + incs[j]);
      i += len;
    }
  }
  phase = p;
}

void CChip::Process(CVoice* voice, float* x, unsigned int n) {
  float& phase = voice->GetOscFXState(m_osc)->chipPhase[m_slot];
  if (_Bypassed()) {
    _Idle(phase, x, n);
    return;
  }
  const float* pitch = _PitchBuffer();
  const unsigned int K = _Oversampling();
  const float k0 = _SignalPush();
  // A settled amount holds for the block: control steps at one pitch then
  // share rate and shape, and run as one stretch.
  const bool settled = m_amount.constant != 0;
  float p = phase;
  float incs[OSC_FX_CHUNK], ph[OSC_FX_CHUNK];
  RunStretches(
      pitch, K, n, settled, [&](unsigned int i, float pinc) { return _Stretch(i, pinc); },
      [&](const STRETCH& s, unsigned int i, unsigned int len) {
        // The increments do not wait for the phase, nor the gates for each
        // other: only the sums are left in the phase's chain.
        ClampedIncrements(incs, x + i, len, k0, s.base);
        for (unsigned int j = 0; j < len; ++j) {
          ph[j] = p;
          p = WrapPhase(p + incs[j]);
        }
        _Gates(s, x + i, ph, incs, len);
      });
  phase = p;
}

bool CChip::RunJoin(CVoice* voice, RUN_SLOT& slot) {
  // The increments follow the amount: a stretch of one pitch shares them
  // only while the amount is settled.
  if (!m_amount.constant) return false;
  m_runEngaged = !_Bypassed();
  m_runPush = _SignalPush();
  slot = RUN_SLOT{&voice->GetOscFXState(m_osc)->chipPhase[m_slot], m_runEngaged, true};
  return true;
}

COscAudioEffect::RUN_STRETCH CChip::RunStretch(const float* x, unsigned int i, unsigned int end, float pinc) {
  if (m_runEngaged) {
    m_run = _Stretch(i, pinc);
  } else {
    // As _Idle: the settled amount read once (zero when bypassed).
    const float d = 1.0f - ClampUnit(m_amount.GetConstantValue());
    const float rate = GateRate(d);
    m_run = STRETCH{d, rate * pinc, 1.0f};
  }
  // At high pitches every increment is a whole cycle (see _Idle).
  const bool whole = m_run.base >= 1.0f && AllIncrementsOne(x + i, end - i, m_runPush, m_run.base);
  return {whole ? RUN_WHOLE_CYCLES : RUN_PER_SAMPLE, 0.0f};
}

void CChip::RunIncrements(const float* x, float* inc, unsigned int len) const {
  ClampedIncrements(inc, x, len, m_runPush, m_run.base);
}

void CChip::RunBody(float* x, const float* ph, const float* inc, unsigned int len) const {
  _Gates(m_run, x, ph, inc, len);
}

void CChip::ProcessPerSample(CVoice* voice, float* x, unsigned int n) {
  float& phase = voice->GetOscFXState(m_osc)->chipPhase[m_slot];
  if (_Bypassed()) {
    _Idle(phase, x, n);
    return;
  }
  const float* pitch = _PitchBuffer();
  const float* blImp = m_synth->GetBlImpTable();
  const unsigned int K = _Oversampling();
  const unsigned int half = K / 2 ? K / 2 : 1;
  const float k0 = 0.01f / static_cast<float>(half);
  float p = phase;
  float d = 1.0f, base = 0.0f, m = 1.0f;
  unsigned int step = 0, control = 0;
  for (unsigned int i = 0; i < n; ++i) {
    if (step == 0) {
      step = K;
      const float pinc = SanitizeIncrement(pitch ? pitch[control] : 0.0f);
      ++control;
      const float a = _Amount(i);
      d = 1.0f - a;
      base = (128.0f * d * d + 0.0001f) * pinc;
      m = a * a * a + 1.0f;
    }
    --step;
    float inc = k0 * x[i] + base;
    inc = inc > 0.0f ? (inc < 1.0f ? inc : 1.0f) : 0.0f;
    x[i] = (1.0f - d) * (x[i] + 1.0f) * BandLimitedGate(blImp, p, m, inc) + d * x[i];
    p = WrapPhase(p + inc);
  }
  phase = p;
}
