// The four basic waves (modes 0 to 3) inside the oscillator's render frame.
// Morph X and Morph Y reshape each wave: the sine's phase is warped and its
// output saturated, the saw gains a compressed copy and a second saw, the
// square becomes two independent pulses, the triangle's phase is warped and
// its peaks folded. The saw and square correct their jumps with the
// band-limited saw residual; the triangle rounds its corners.

#include "engine/Simd.h"
#if defined(MORLAVINE_SSE2)
#include <emmintrin.h>
#endif

#include "engine/FastFloor.h"
#include "osc/Oscillator.h"
#include "osc/RenderFrame.h"

namespace {

using namespace OscFrame;

// Key ranges over which Morph X and Y fade out towards high notes.
const float SINE_FADE_LO_HZ = 7000.0f, SINE_FADE_HI_HZ = 10000.0f;
const float SAW_FADE_LO_HZ = 500.0f, SAW_FADE_HI_HZ = 4000.0f;
const float TRIANGLE_FADE_LO_HZ = 500.0f, TRIANGLE_FADE_HI_HZ = 3000.0f;

// Reads the table at the warped phase stored by the previous sample, then
// stores this sample's; Y drives a soft saturator normalised to peak 1.
struct SINE_WAVE {
  float x, y, gY, invSatX;
  void Control(const OSC_FRAME& f) {
    x = f.X * f.morphScale + 0.0001f;
    y = f.Y * f.morphScale + 0.0001f;
    gY = 1.0f / SoftSaturate(y);
    invSatX = 1.0f / SoftSaturate(x);
  }
  float Step(float p, const OSC_FRAME&, OSC_STATE* s) {
    float v = TableRead(Tables::SINE_TABLE, Tables::SINE_TABLE_SIZEM1, s->auxPhase1);
    s->auxPhase1 = ShapePhase(p, x, invSatX);
    return SoftSaturate(v * y) * gY;
  }
};

// The residual BandLimitedSaw subtracts near the jump, in four lanes: x is
// 2q - 1 and after says 2q > 1; lanes outside nearJump give 0. With SSE2 the
// index is worked out in the four lanes as SawResidual does it (a lane away
// from the jump reads a table end, clamped there, and drops the value).
MORLAVINE_ALWAYS_INLINE Simd::F4 SawResidual(const float* blSaw, Simd::F4 x, Simd::M4 after, Simd::M4 nearJump,
                                             Simd::F4 width) {
#if defined(MORLAVINE_SSE2)
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), last = _mm_set1_ps(static_cast<float>(BL_SAW_LAST));
  const __m128 c = _mm_or_ps(_mm_and_ps(after.v, _mm_set1_ps(54001.0f)), _mm_andnot_ps(after.v, _mm_set1_ps(53999.0f)));
  // FastFloor(x c / w) + c (x c / w below c in size near the jump), clamped
  // to the table.
  const __m128 y = _mm_div_ps(_mm_mul_ps(x.v, c), width.v);
  __m128 f = _mm_cvtepi32_ps(_mm_cvttps_epi32(y));
  f = _mm_add_ps(_mm_sub_ps(f, _mm_and_ps(_mm_cmpgt_ps(f, y), one)), c);
  f = _mm_min_ps(_mm_max_ps(f, zero), last);
  alignas(16) int index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(f));
  const __m128 residual = _mm_setr_ps(blSaw[index[0]], blSaw[index[1]], blSaw[index[2]], blSaw[index[3]]);
  return Simd::F4(_mm_and_ps(residual, nearJump.v));
#else
  Simd::F4 r;
  for (unsigned int j = 0; j < 4; ++j) r.v[j] = nearJump.v[j] ? OscFrame::SawResidual(blSaw, x.v[j], after.v[j], width.v[j]) : 0.0f;
  return r;
#endif
}

// A rising saw from the half-shifted phase, its cycle compressed by r into
// the part of the period that starts at p = 0.5, plus v times a saw at the
// unshifted phase.
struct SAW_WAVE {
  const float* blSaw;
  float r, v, w, wr;
  void Control(const OSC_FRAME& f) {
    r = 1.0f / (1.0f - 0.9f * f.X * f.morphScale);
    v = 0.6f * f.Y;
    w = 4.0f * f.inc;
    wr = w * r;
  }
  float Step(float p, const OSC_FRAME&, OSC_STATE*) {
    float q = Wrap1(p + 0.5f) * r;
    float T = q <= 1.0f ? BandLimitedSaw(blSaw, q, wr) : 0.0f;
    // Without Morph Y the first saw adds nothing (it is always finite).
    if (v == 0.0f) return T;
    return T + v * BandLimitedSaw(blSaw, p, w);
  }
  // Step for phases 0..1 in order, four at a time: near the jump the
  // residual's index is worked out in the four lanes as BandLimitedSaw does
  // it, and the four table values read one by one.
  void StepMany(const float* p, float* out, unsigned int count, OSC_STATE* s) {
    unsigned int j = 0;
#if defined(MORLAVINE_SSE2)
    if (v == 0.0f) j = r == 1.0f ? _StepFour<false>(p, out, count, s) : _StepFour<true>(p, out, count, s);
#endif
    for (; j < count; ++j) out[j] = Step(p[j], OSC_FRAME(), s);
  }

#if defined(MORLAVINE_SSE2)
  // The four-lane body of StepMany for whole groups of four; returns how
  // many it stepped. COMPRESSED: Morph X squeezes the cycle (r above 1).
  // Without it q = Wrap1(p + 0.5) times 1 stays at most 1: no silent part.
  template <bool COMPRESSED>
  unsigned int _StepFour(const float* p, float* out, unsigned int count, OSC_STATE* s) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 rr = _mm_set1_ps(r), width = _mm_set1_ps(wr);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    unsigned int j = 0;
    for (; j + 4 <= count; j += 4) {
      // Wrap1(p + 0.5) for p + 0.5 below 2: minus 1 past 1 (NaN and 2 up
      // are stepped one by one).
      const __m128 t = _mm_add_ps(_mm_loadu_ps(p + j), half);
      const __m128 wide = _mm_cmpnlt_ps(t, two);
      __m128 q = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, one), one));
      if (COMPRESSED) q = _mm_mul_ps(q, rr);
      // BandLimitedSaw(q, wr), 0 past q = 1.
      const __m128 s2 = _mm_mul_ps(two, q);
      const __m128 afterJump = _mm_cmpgt_ps(s2, one);
      __m128 saw = _mm_sub_ps(s2, _mm_and_ps(afterJump, two));
      const __m128 x = _mm_sub_ps(s2, one);
      __m128 nearJump = _mm_cmplt_ps(_mm_and_ps(x, absMask), width);
      const __m128 inside = COMPRESSED ? _mm_cmple_ps(q, one) : zero;
      if (COMPRESSED) nearJump = _mm_and_ps(nearJump, inside);
      if (_mm_movemask_ps(_mm_or_ps(nearJump, wide)) != 0) {
        if (_mm_movemask_ps(wide) != 0) {
          for (unsigned int m = j; m < j + 4; ++m) out[m] = Step(p[m], OSC_FRAME(), s);
          continue;
        }
        const Simd::F4 residual = SawResidual(blSaw, Simd::F4(x), Simd::M4{afterJump}, Simd::M4{nearJump}, Simd::F4(width));
        saw = _mm_sub_ps(saw, residual.v);
      }
      _mm_storeu_ps(out + j, COMPRESSED ? _mm_and_ps(saw, inside) : saw);
    }
    return j;
  }
#endif
};

// The mean of two zero-mean pulses, each the difference of two saws: width
// w1 from X, and width w2 = w1 - 0.49 Y advanced by Y / 2 of a cycle.
struct SQUARE_WAVE {
  const float* blSaw;
  float w1, w2, shift, w;
  void Control(const OSC_FRAME& f) {
    w1 = 0.5f + 0.49f * f.X;
    w2 = w1 - 0.49f * f.Y;
    shift = 0.5f * f.Y;
    w = 4.0f * f.inc;
  }
  float Step(float p, const OSC_FRAME&, OSC_STATE*) {
    float A = BandLimitedSaw(blSaw, p, w) - BandLimitedSaw(blSaw, Wrap1(p + w1), w);
    float p2 = Wrap1(p + shift);
    float B = BandLimitedSaw(blSaw, p2, w) - BandLimitedSaw(blSaw, Wrap1(p2 + w2), w);
    return (A + B) * 0.5f;
  }
  // Step for phases in order, four at a time. Without Morph Y (shift and
  // the width change both zero) the second pulse is the first one again:
  // p2 = p for every phase in (0, 1], so B = A and (A + A) / 2 = A exactly.
  void StepMany(const float* p, float* out, unsigned int count, OSC_STATE* s) {
    if (shift == 0.0f && w2 == w1)
      _StepMany<true>(p, out, count, s);
    else
      _StepMany<false>(p, out, count, s);
  }
  // The four saws of each sample run lane by lane as BandLimitedSaw does; a
  // group with a phase sum at 2 or above (where Wrap1 floors) is stepped
  // sample by sample. TWIN: the second pulse equals the first (see above);
  // a group with a phase outside (0, 1] takes the sample-by-sample step.
  template <bool TWIN>
  void _StepMany(const float* p, float* out, unsigned int count, OSC_STATE* s) {
    using Simd::F4;
    const F4 zero(0.0f), one(1.0f), two(2.0f), half(0.5f), width(w), A1(w1), A2(w2), S(shift);
    unsigned int j = 0;
    for (; j + 4 <= count; j += 4) {
      const F4 p0 = F4::Load(p + j);
      const F4 t1 = p0 + A1;
      if (TWIN) {
        if (Simd::Any(t1 >= two) || Simd::Any(p0 <= zero) || Simd::Any(p0 > one)) {
          for (unsigned int m = j; m < j + 4; ++m) out[m] = Step(p[m], OSC_FRAME(), s);
          continue;
        }
        const F4 q1 = Simd::Select(t1 > one, t1 - one, t1);
        (_Saw(p0, one, two, width) - _Saw(q1, one, two, width)).Store(out + j);
        continue;
      }
      const F4 t2 = p0 + S;
      if (Simd::Any(t1 >= two) || Simd::Any(t2 >= two)) {
        for (unsigned int m = j; m < j + 4; ++m) out[m] = Step(p[m], OSC_FRAME(), s);
        continue;
      }
      const F4 q1 = Simd::Select(t1 > one, t1 - one, t1);
      const F4 p2 = Simd::Select(t2 > one, t2 - one, t2);
      const F4 t3 = p2 + A2;
      if (Simd::Any(t3 >= two)) {
        for (unsigned int m = j; m < j + 4; ++m) out[m] = Step(p[m], OSC_FRAME(), s);
        continue;
      }
      const F4 q3 = Simd::Select(t3 > one, t3 - one, t3);
      const F4 A = _Saw(p0, one, two, width) - _Saw(q1, one, two, width);
      const F4 B = _Saw(p2, one, two, width) - _Saw(q3, one, two, width);
      ((A + B) * half).Store(out + j);
    }
    for (; j < count; ++j) out[j] = Step(p[j], OSC_FRAME(), s);
  }
  // BandLimitedSaw(q, w) in four lanes: the plain saw, less the residual in
  // the lanes that lie within w of the jump.
  MORLAVINE_ALWAYS_INLINE Simd::F4 _Saw(Simd::F4 q, Simd::F4 one, Simd::F4 two, Simd::F4 width) const {
    const Simd::F4 s2 = two * q;
    const Simd::F4 x = s2 - one;
    const Simd::M4 after = s2 > one;
    const Simd::F4 saw = Simd::Select(after, s2 - two, s2);
    const Simd::M4 nearJump = Simd::Abs(x) < width;
    if (!Simd::Any(nearJump)) return saw;
    return saw - SawResidual(blSaw, x, after, nearJump, width);
  }
};

// A triangle from the warped phase of the previous sample, shifted a
// quarter cycle so that it rises from 0 like the sine; its corners are
// rounded over 2 inc and its peaks folded back by Y.
struct TRIANGLE_WAVE {
  float yk, x, invSatX, d;
  void Control(const OSC_FRAME& f) {
    yk = f.Y * f.morphScale;
    x = 2.0f * f.X * f.morphScale + 0.0001f;
    invSatX = 1.0f / SoftSaturate(x);
    d = 2.0f * f.inc;
  }
  float Step(float p, const OSC_FRAME&, OSC_STATE* s) {
    float a = s->auxPhase1 + 0.75f;
    float r = a - FastFloor(a);
    float t = 2.0f * std::fabs(2.0f * r - 1.0f) - 1.0f;
    float e;
    bool round = true;
    if (t + d > 1.0f)
      e = 1.0f - d;
    else if (t - d <= -1.0f)
      e = d - 1.0f;
    else
      round = false;
    if (round) t = t + std::fabs(e - t) * (e - t) / (2.0f * d);
    s->auxPhase1 = ShapePhase(p, x, invSatX);
    return FoldBack(t, yk);
  }
};

}  // namespace

void COscillator::GenerateSine(CVoice* voice, float* out, unsigned int n) {
  m_morphFade.SetLimits(SINE_FADE_LO_HZ, SINE_FADE_HI_HZ);
  SINE_WAVE wave = {};
  _RenderFrame(voice, out, n, wave);
}

void COscillator::GenerateSaw(CVoice* voice, float* out, unsigned int n) {
  m_morphFade.SetLimits(SAW_FADE_LO_HZ, SAW_FADE_HI_HZ);
  SAW_WAVE wave = {};
  wave.blSaw = m_blSaw;
  if (!wave.blSaw) {
    for (unsigned int i = 0; i < n; ++i) out[i] = 0.0f;
    return;
  }
  _RenderFrame(voice, out, n, wave);
}

void COscillator::GenerateSquare(CVoice* voice, float* out, unsigned int n) {
  SQUARE_WAVE wave = {};
  wave.blSaw = m_blSaw;
  if (!wave.blSaw) {
    for (unsigned int i = 0; i < n; ++i) out[i] = 0.0f;
    return;
  }
  _RenderFrame(voice, out, n, wave);
}

void COscillator::GenerateTriangle(CVoice* voice, float* out, unsigned int n) {
  m_morphFade.SetLimits(TRIANGLE_FADE_LO_HZ, TRIANGLE_FADE_HI_HZ);
  TRIANGLE_WAVE wave = {};
  _RenderFrame(voice, out, n, wave);
}
