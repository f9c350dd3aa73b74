#pragma once
// Common ground of the oscillator effects that process the oscillator's
// audio ("sciss", "sub", "brill", "erose", "chip"): instance, rate, the
// slot's amount record and the helpers their algorithms share.

#include <cmath>

#include "dsp/IOscEffect.h"
#include "dsp/StageCommon.h"
#include "engine/FastFloor.h"
#include "engine/IGlobalSynth.h"
#include "engine/ModulatedParam.h"
#include "engine/Simd.h"
#if defined(MORLAVINE_SSE2)
#include <emmintrin.h>
#endif

class COscAudioEffect : public IOscEffect {
 public:
  COscAudioEffect(unsigned int type, IGlobalSynth* synth);

  void SetInstance(unsigned int osc, unsigned int slot) override;
  void SetSampleRate(float rate) override { m_sampleRate = rate; }
  void SetBlockSize(unsigned int) override {}
  void UpdateParams(unsigned int n) override { m_amount.Update(n); }

  // The joint phase run of an oscillator's slots (COscEffects::ProcessSlots).
  // A scissor, sub or chip slot moves one phase by one increment per sample,
  // p = WrapPhase(p + inc), engaged or not; the run steps up to four such
  // chains in one loop (PhaseRun::FillLanes), so that their latencies
  // overlap, and hands each engaged slot the phases of its samples. It
  // takes the block in stretches of one pitch (SamePitchStretch), each cut
  // into chunks of at most OSC_FX_CHUNK samples, and per chunk takes the
  // increments that follow the signal, steps the chains, then runs the
  // engaged slots' bodies in slot order.
  struct RUN_SLOT {
    float* phase;      // the voice's phase of the slot
    bool engaged;      // the slot changes the signal: its body runs
    bool readsSignal;  // its increments follow the signal at its place
  };
  // A stretch's increments: one for every sample, one per sample from the
  // signal (RunIncrements), or exactly 1 at every sample (whole cycles,
  // which PhaseRun::FillWholeCycles steps apart).
  enum RUN_STEPS { RUN_CONSTANT, RUN_PER_SAMPLE, RUN_WHOLE_CYCLES };
  struct RUN_STRETCH {
    RUN_STEPS steps;
    float inc;  // the increment of RUN_CONSTANT
  };
  // Whether the slot can take part in this block (its phase moves alike
  // over a stretch of one pitch: an engaged or signal-led slot needs a
  // settled amount), and its record for the voice.
  virtual bool RunJoin(CVoice*, RUN_SLOT&) { return false; }
  // The stretch of samples i..end-1, at the sanitized pitch increment pinc,
  // begins; x is the block's signal at the slot's place.
  virtual RUN_STRETCH RunStretch(const float*, unsigned int, unsigned int, float) { return {RUN_CONSTANT, 0.0f}; }
  // The increments of len samples of a RUN_PER_SAMPLE stretch, from the
  // signal x at the slot's place.
  virtual void RunIncrements(const float*, float*, unsigned int) const {}
  // An engaged slot's body on len samples with their phases and increments.
  virtual void RunBody(float*, const float*, const float*, unsigned int) const {}

 protected:
  // The amount is zero and unmodulated: the effect leaves the signal alone.
  bool _Bypassed() const;
  // Counts the slots 0..own slot typed like this effect, minus one: 0 for
  // the first slot of a type, 1 for the next...
  unsigned int _SameTypeIndex() const;
  // The oscillator's phase increments of this block, one per control step
  // (cycles per oscillator sample); null before the pitch module ran.
  const float* _PitchBuffer() const;
  // The amount at oscillator sample i, 0..1 (inline: the effects read it
  // at every control step).
  float _Amount(unsigned int i) const { return ClampUnit(m_amount.GetValue(i)); }
  unsigned int _Oversampling() const;

  IGlobalSynth* m_synth;
  unsigned int m_osc = 0;
  unsigned int m_slot = 0;
  float m_sampleRate = 0.0f;
  MODULATED_PARAM m_amount;
};

// Largest phase increment an effect accepts (cycles per sample); larger
// values, NaN and negative ones come only from damaged settings.
const float OSC_FX_MAX_INCREMENT = 64.0f;
inline float SanitizeIncrement(float inc) {
  return inc > 0.0f ? (inc < OSC_FX_MAX_INCREMENT ? inc : OSC_FX_MAX_INCREMENT) : 0.0f;
}

// p - floor(p) for a phase that has passed 1; a phase of exactly 1 stays.
inline float WrapPhase(float p) {
  if (p > 1.0f) p -= FloorPastOne(p);
  return p;
}

// The end of the stretch of control steps that starts at control step
// `control` (oscillator sample i) and shares its pitch: the samples of
// these steps move a phase alike. Advances control past the stretch.
// Equal neighbours all equal the first (a NaN equals nothing), so the scan
// compares every step with the first one, eight and then four at a time with SSE2.
inline unsigned int SamePitchStretch(const float* pitch, unsigned int& control, unsigned int i, unsigned int K,
                                     unsigned int n) {
  unsigned int end = i + K;
  ++control;
  if (pitch && end < n) {
    // The steps that may join: those that start before n.
    const unsigned int left = (n - end + K - 1) / K;
    const float first = pitch[control - 1];
    const float* q = pitch + control;
    unsigned int m = 0;
    bool stopped = false;
#if defined(MORLAVINE_SSE2)
    const __m128 f = _mm_set1_ps(first);
    // Eight at a time while all match; the group of four below finds the
    // step that differs.
    for (; m + 8 <= left; m += 8) {
      const __m128 differ = _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(q + m), f), _mm_cmpneq_ps(_mm_loadu_ps(q + m + 4), f));
      if (_mm_movemask_ps(differ) != 0) break;
    }
    for (; m + 4 <= left; m += 4) {
      const int differ = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(q + m), f));
      if (differ != 0) {
        m += static_cast<unsigned int>(__builtin_ctz(static_cast<unsigned int>(differ)));
        stopped = true;
        break;
      }
    }
#endif
    if (!stopped)
      while (m < left && q[m] == first) ++m;
    end += m * K;
    control += m;
  }
  return end < n ? end : n;
}

// x - floor(x), in 0..1, for start phases.
float Frac(float x);

// The pitch increments oscillator osc's slots follow: the modulation's
// buffer when the synth has one, else the synth's own.
const float* OscPitchBuffer(IGlobalSynth* synth, unsigned int osc);

const unsigned int BL_IMP_LAST = 108000;

// A gate that is open for 0 < p m < 1 and shut for p m >= 1, with edges
// about four samples wide read from the band-limited step (BlImp); an
// increment of 0 leaves it fully open.
inline float BandLimitedGate(const float* blImp, float p, float m, float inc) {
  if (!(inc > 0.0f)) return 1.0f;
  float q = p * m;
  q = (q < 1.0f ? q : 1.0f) + 0.5f;
  if (q > 1.0f) q -= 1.0f;
  float d = 2.0f * q - 1.0f;
  float y = (d < 0.0f ? -d : d) / (8.0f * m * inc);
  if (!(y < 1.0f)) return 1.0f;
  float f = y * 108001.0f;
  unsigned int index = f > 0.0f ? static_cast<unsigned int>(f) : 0u;
  if (index > BL_IMP_LAST) index = BL_IMP_LAST;
  return blImp[index];
}

// Samples per stretch of the effects' chunked paths: the phases and
// increments of a chunk wait in arrays of this length on the stack.
const unsigned int OSC_FX_CHUNK = 64;

// The engaged chunked path of an effect over n samples: stretch by stretch
// (one control step, or with a settled amount every step that shares its
// pitch, see SamePitchStretch), each cut into chunks of at most
// OSC_FX_CHUNK samples. stretch(i, pinc) makes the set-up of the stretch
// that starts at sample i from its sanitized pitch increment; chunk(setup,
// i, len) then processes samples i..i+len-1 with it. Inline, so that the
// effect's loop compiles as if written out.
template <class STRETCH, class CHUNK>
inline void RunStretches(const float* pitch, unsigned int K, unsigned int n, bool settled, const STRETCH& stretch,
                         const CHUNK& chunk) {
  unsigned int control = 0;
  for (unsigned int i = 0; i < n;) {
    const auto setup = stretch(i, SanitizeIncrement(pitch ? pitch[control] : 0.0f));
    unsigned int end;
    if (settled) {
      end = SamePitchStretch(pitch, control, i, K, n);
    } else {
      end = i + K < n ? i + K : n;
      ++control;
    }
    while (i < end) {
      const unsigned int len = end - i < OSC_FX_CHUNK ? end - i : OSC_FX_CHUNK;
      chunk(setup, i, len);
      i += len;
    }
  }
}

// The gate of n samples at phases p with one m, applied in place: x[j]
// becomes mix(BandLimitedGate(blImp, p[j], m, inc[j]), x[j]) bit for bit,
// with one increment for every sample (INC_PER_SAMPLE false: inc[0]) or one
// each. MIX gives the effect's blend of gate and signal for one float and,
// with SSE2, for four lanes (the same operations in the same order). The
// gates do not wait for each other: four at a time with SSE2, the table
// reads last.
template <bool INC_PER_SAMPLE, class MIX>
inline void GateSamples(float* __restrict x, const float* blImp, const float* __restrict p, float m,
                        const float* __restrict inc, unsigned int n, const MIX& mix) {
  unsigned int j = 0;
#if defined(MORLAVINE_SSE2)
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
  const __m128 zero = _mm_setzero_ps(), lastIndex = _mm_set1_ps(static_cast<float>(BL_IMP_LAST));
  const __m128 scale = _mm_set1_ps(108001.0f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 mm = _mm_set1_ps(m), m8 = _mm_mul_ps(_mm_set1_ps(8.0f), mm);
  const __m128 inc0 = _mm_set1_ps(inc[0]);
  for (; j + 4 <= n; j += 4) {
    const __m128 in = INC_PER_SAMPLE ? _mm_loadu_ps(inc + j) : inc0;
    // (q < 1 ? q : 1) + 0.5, less 1 past 1.
    __m128 q = _mm_add_ps(_mm_min_ps(_mm_mul_ps(_mm_loadu_ps(p + j), mm), one), half);
    q = _mm_sub_ps(q, _mm_and_ps(_mm_cmpgt_ps(q, one), one));
    const __m128 d = _mm_and_ps(_mm_sub_ps(_mm_mul_ps(two, q), one), absMask);
    const __m128 y = _mm_div_ps(d, _mm_mul_ps(m8, in));
    // The lanes that read the table: inc > 0 and y < 1 (NaN fails both).
    const __m128 read = _mm_and_ps(_mm_cmpgt_ps(in, zero), _mm_cmplt_ps(y, one));
    __m128 g = one;
    // With one increment for every sample the gate is open (1) but near its
    // edges and in its shut span, so most groups read nothing.
    if (INC_PER_SAMPLE || _mm_movemask_ps(read) != 0) {
      const __m128 f = _mm_and_ps(read, _mm_max_ps(_mm_min_ps(_mm_mul_ps(y, scale), lastIndex), zero));
      alignas(16) int index[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(f));
      const __m128 t = _mm_setr_ps(blImp[index[0]], blImp[index[1]], blImp[index[2]], blImp[index[3]]);
      g = _mm_or_ps(_mm_and_ps(read, t), _mm_andnot_ps(read, one));
    }
    _mm_storeu_ps(x + j, mix(g, _mm_loadu_ps(x + j)));
  }
#endif
  for (; j < n; ++j) x[j] = mix(BandLimitedGate(blImp, p[j], m, INC_PER_SAMPLE ? inc[j] : inc[0]), x[j]);
}
