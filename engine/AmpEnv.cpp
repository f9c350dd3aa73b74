#include "engine/AmpEnv.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Simd.h"
#if defined(MORLAVINE_SSE2)
#include <emmintrin.h>
#endif

#include "dsp/BusOutput.h"
#include "engine/Buffers.h"
#include "engine/IGlobalSynth.h"
#include "engine/IModulation.h"
#include "engine/Silence.h"
#include "engine/ModulationMatrix.h"
#include "engine/Vectorize.h"
#include "engine/Voice.h"

CAmpEnv::CAmpEnv(IGlobalSynth* synth) : m_synth(synth) {}

CAmpEnv::~CAmpEnv() {}

namespace {

// Frames of the voice's gain spread out at a time by MixVoice: a multiple
// of every control step (1, 2, 4, 8 frames), small enough for the stack and
// the first-level cache.
const unsigned int GAIN_CHUNK = 512;

// The envelope times the voice switch, one value per control step, on the
// oversampled samples. The gain is formed once per control step and spread
// over its samples four at a time (SSE2, the x86-64 baseline); the products
// are the same as sample by sample.
MORLAVINE_VECTORIZE void ApplyEnvelope(float* __restrict left, float* __restrict right, const float* __restrict env,
                                       const float* __restrict sw, unsigned int shift, unsigned int n) {
  unsigned int i = 0;
#if defined(MORLAVINE_SSE2)
  if (shift == 1) {
    // Two control steps per four samples: gains g0 g0 g1 g1.
    for (; i + 4 <= n; i += 4) {
      const unsigned int k = i >> 1;
      const __m128 e = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(env + k)));
      const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(sw + k)));
      const __m128 g = _mm_mul_ps(e, v);
      const __m128 gain = _mm_unpacklo_ps(g, g);
      _mm_storeu_ps(left + i, _mm_mul_ps(_mm_loadu_ps(left + i), gain));
      _mm_storeu_ps(right + i, _mm_mul_ps(_mm_loadu_ps(right + i), gain));
    }
  } else if (shift >= 2) {
    // Four or more samples per control step: one gain, broadcast.
    const unsigned int step = 1u << shift;
    for (; i + step <= n; i += step) {
      const __m128 gain = _mm_set1_ps(env[i >> shift] * sw[i >> shift]);
      for (unsigned int j = i; j < i + step; j += 4) {
        _mm_storeu_ps(left + j, _mm_mul_ps(_mm_loadu_ps(left + j), gain));
        _mm_storeu_ps(right + j, _mm_mul_ps(_mm_loadu_ps(right + j), gain));
      }
    }
  }
#endif
  for (; i < n; ++i) {
    const float gain = env[i >> shift] * sw[i >> shift];
    left[i] *= gain;
    right[i] *= gain;
  }
}

// The voice's gain at control step j.
template <AMP_GAIN_SOURCE SOURCE>
inline float StepGain(const float* env, const float* sw, float level, unsigned int j) {
  if (SOURCE == AMP_GAIN_ENVELOPE) return env[j] * sw[j];
  if (SOURCE == AMP_GAIN_RELEASE_LEVEL) return sw[j] * level;
  return 1.0f;
}

// What StepGainRun found out about the gains of a stretch.
struct STEP_GAINS {
  bool held;    // all have the same bits (+0 and -0 count as two values)
  bool finite;  // none is infinite or NaN
};

// The voice's gain of control steps first .. first + count - 1 (count at
// least 1). Finite: an exponent field of all ones (infinity, NaN) plus one
// carries into the sign bit; any other stays below it.
template <AMP_GAIN_SOURCE SOURCE>
MORLAVINE_VECTORIZE STEP_GAINS StepGainRun(float* __restrict out, const float* __restrict env,
                                           const float* __restrict sw, float level, unsigned int first,
                                           unsigned int count) {
  if (SOURCE != AMP_GAIN_NONE) {
    if (SOURCE == AMP_GAIN_ENVELOPE) env += first;
    sw += first;
  }
  const float g0 = StepGain<SOURCE>(env, sw, level, 0);
  uint32_t first0;
  std::memcpy(&first0, &g0, sizeof(first0));
  uint32_t differ = 0;
  uint32_t carry = 0;
  for (unsigned int j = 0; j < count; ++j) {
    const float g = StepGain<SOURCE>(env, sw, level, j);
    out[j] = g;
    uint32_t b;
    std::memcpy(&b, &g, sizeof(b));
    differ |= b ^ first0;
    carry |= (b & 0x7F800000u) + 0x00800000u;
  }
  return {differ == 0, (carry & 0x80000000u) == 0};
}

// Each of count step values repeated over its K frames.
template <unsigned int K>
MORLAVINE_VECTORIZE void SpreadRun(float* __restrict out, const float* __restrict steps, unsigned int count) {
  unsigned int j = 0;
#if defined(MORLAVINE_SSE2)
  if (K == 2) {
    // Four steps to eight frames: s0 s0 s1 s1, s2 s2 s3 s3.
    for (; j + 4 <= count; j += 4) {
      const __m128 s = _mm_loadu_ps(steps + j);
      _mm_storeu_ps(out + 2 * j, _mm_unpacklo_ps(s, s));
      _mm_storeu_ps(out + 2 * j + 4, _mm_unpackhi_ps(s, s));
    }
  }
#endif
  for (; j < count; ++j)
    for (unsigned int k = 0; k < K; ++k) out[j * K + k] = steps[j];
}

// Each step value over its 1 << shift frames, n frames in all.
void SpreadSteps(float* __restrict out, const float* __restrict steps, unsigned int shift, unsigned int count,
                 unsigned int n) {
  switch (shift) {
    case 0:
      std::memcpy(out, steps, n * sizeof(float));
      return;
    case 1:
      if (!(n & 1)) return SpreadRun<2>(out, steps, count);
      break;
    case 2:
      if (!(n & 3)) return SpreadRun<4>(out, steps, count);
      break;
    case 3:
      if (!(n & 7)) return SpreadRun<8>(out, steps, count);
      break;
    default:
      break;
  }
  for (unsigned int i = 0; i < n; ++i) out[i] = steps[i >> shift];
}

// The voice's gain at frames from .. from + n - 1, one value per frame;
// from is a multiple of the control step. When the gain holds one value
// over the stretch, only out[0] is written.
template <AMP_GAIN_SOURCE SOURCE>
STEP_GAINS SpreadGainRun(float* __restrict out, const float* env, const float* sw, float level, unsigned int shift,
                         unsigned int from, unsigned int n) {
  float steps[GAIN_CHUNK];
  const unsigned int count = (n + (1u << shift) - 1) >> shift;
  const STEP_GAINS gains = StepGainRun<SOURCE>(steps, env, sw, level, from >> shift, count);
  if (gains.held)
    out[0] = steps[0];
  else
    SpreadSteps(out, steps, shift, count, n);
  return gains;
}

// One stretch of one bus: the input times its output gains (OUTPUT), times
// the voice's gain per frame, stored (x + 0) into or added to the mix.
// The voice's gain is gain[i], or gain[0] throughout when HELD.
template <bool STORE, bool OUTPUT, bool HELD>
MORLAVINE_VECTORIZE void MixRun(float* __restrict ml, float* __restrict mr, const float* __restrict l,
                                const float* __restrict r, const float* __restrict gain, float gl, float gr,
                                unsigned int n) {
  const float held = gain[0];
#pragma GCC unroll 2
  for (unsigned int i = 0; i < n; ++i) {
    const float g = HELD ? held : gain[i];
    const float xl = (OUTPUT ? l[i] * gl : l[i]) * g;
    const float xr = (OUTPUT ? r[i] * gr : r[i]) * g;
    if (STORE) {
      ml[i] = xl + 0.0f;
      mr[i] = xr + 0.0f;
    } else {
      ml[i] += xl;
      mr[i] += xr;
    }
  }
}

// Frames from .. from + n - 1 of one bus, its gains as CBusOutput::Process
// holds them: for the block when they hold still, else per control step.
template <bool STORE, bool HELD>
void MixBus(float* ml, float* mr, const float* l, const float* r, const float* gain, const CBusOutput* output,
            unsigned int from, unsigned int n) {
  ml += from;
  mr += from;
  l += from;
  r += from;
  if (!output) {
    MixRun<STORE, false, HELD>(ml, mr, l, r, gain, 1.0f, 1.0f, n);
    return;
  }
  float gl, gr;
  if (output->IsConstant()) {
    output->GetGains(0, gl, gr);
    MixRun<STORE, true, HELD>(ml, mr, l, r, gain, gl, gr, n);
    return;
  }
  const unsigned int step = output->GetStep();
  for (unsigned int i = 0; i < n; i += step) {
    output->GetGains(from + i, gl, gr);
    MixRun<STORE, true, HELD>(ml + i, mr + i, l + i, r + i, HELD ? gain : gain + i, gl, gr,
                              step < n - i ? step : n - i);
  }
}


// Whether a bus's output gains are finite for the whole block (held still
// and finite, or no output stage).
bool OutputFinite(const CBusOutput* output) {
  if (!output) return true;
  if (!output->IsConstant()) return false;
  float gl, gr;
  output->GetGains(0, gl, gr);
  return std::isfinite(gl) && std::isfinite(gr);
}

// MixVoice for one gain source and one mix rule, a chunk of frames at a
// time, the voice's gain spread once per chunk for both buses. A bus whose
// input is +0 or -0 throughout the chunk, with finite gains, adds nothing
// to the mix and stores +0 into it: every product is +0 or -0, which
// leaves a sum unchanged (a mix never holds -0: its first sub-voice stores
// x + 0, and a sum is -0 only when both terms are) and stores as +0.
template <AMP_GAIN_SOURCE SOURCE, bool STORE>
void MixVoiceRun(CStereoBuffer* busIn, CStereoBuffer* busMix, const CBusOutput* const* outputs, const float* env,
                 const float* sw, float level, unsigned int shift, unsigned int n) {
  const CBusOutput* output[2] = {outputs ? outputs[0] : nullptr, outputs ? outputs[1] : nullptr};
  const bool outputFinite[2] = {OutputFinite(output[0]), OutputFinite(output[1])};
  float gain[GAIN_CHUNK];
  for (unsigned int from = 0; from < n; from += GAIN_CHUNK) {
    const unsigned int len = n - from < GAIN_CHUNK ? n - from : GAIN_CHUNK;
    const STEP_GAINS gains = SpreadGainRun<SOURCE>(gain, env, sw, level, shift, from, len);
    for (unsigned int b = 0; b < 2; ++b) {
      float* ml = busMix[b].GetLeftBuffer();
      float* mr = busMix[b].GetRightBuffer();
      const float* l = busIn[b].GetLeftBuffer();
      const float* r = busIn[b].GetRightBuffer();
      if (gains.finite && outputFinite[b] && IsZeroBlock(l + from, len) && IsZeroBlock(r + from, len)) {
        if (STORE) {
          std::memset(ml + from, 0, len * sizeof(float));
          std::memset(mr + from, 0, len * sizeof(float));
        }
        continue;
      }
      (gains.held ? MixBus<STORE, true> : MixBus<STORE, false>)(ml, mr, l, r, gain, output[b], from, len);
    }
  }
}

template <AMP_GAIN_SOURCE SOURCE>
void MixVoiceFrom(CStereoBuffer* busIn, CStereoBuffer* busMix, const CBusOutput* const* outputs, bool store,
                  const float* env, const float* sw, float level, unsigned int shift, unsigned int n) {
  if (store)
    MixVoiceRun<SOURCE, true>(busIn, busMix, outputs, env, sw, level, shift, n);
  else
    MixVoiceRun<SOURCE, false>(busIn, busMix, outputs, env, sw, level, shift, n);
}

}  // namespace

CAmpEnv::GAIN CAmpEnv::_Gain(CVoice* voice) {
  GAIN g = {AMP_GAIN_NONE, nullptr, nullptr, 0.0f, 0};
  IModulation* mod = m_synth->GetIModulation();
  if (!mod) return g;
  g.shift = m_synth->GetOversamplingShift();
  g.env = mod->GetAmpEnv();
  g.sw = mod->GetVoiceSwitch();
  if (!g.env || !g.sw) return g;

  const VOICE_SWITCH_STATE* vs = voice->GetVoiceSwitchState();
  if (vs->state == VOICE_SWITCH_RELEASE &&
      TruncateSetting(m_synth->GetParam(PARAM_VOICE_MODE)) == VOICE_MODE_LEGATO &&
      m_synth->GetParam(PARAM_ARP_ON) == 0.0f) {
    // Legato release fade: the shared envelope belongs to the newest note,
    // so this voice fades from the level it was released at.
    g.source = AMP_GAIN_RELEASE_LEVEL;
    g.level = vs->releaseLevel;
    return g;
  }
  g.source = AMP_GAIN_ENVELOPE;
  return g;
}

void CAmpEnv::Process(CVoice* voice, float* left, float* right, unsigned int n) {
  const GAIN g = _Gain(voice);
  if (g.source == AMP_GAIN_NONE) return;
  if (g.source == AMP_GAIN_RELEASE_LEVEL) {
    for (unsigned int i = 0; i < n; ++i) {
      float gain = g.sw[i >> g.shift] * g.level;
      left[i] *= gain;
      right[i] *= gain;
    }
    return;
  }
  ApplyEnvelope(left, right, g.env, g.sw, g.shift, n);
}

void CAmpEnv::MixVoice(CVoice* voice, CStereoBuffer* busIn, CStereoBuffer* busMix, const CBusOutput* const* outputs,
                       bool store, unsigned int n) {
  if (n == 0) return;
  const GAIN g = _Gain(voice);
  // Without a gain the products are x times 1, exactly x.
  switch (g.source) {
    case AMP_GAIN_ENVELOPE:
      MixVoiceFrom<AMP_GAIN_ENVELOPE>(busIn, busMix, outputs, store, g.env, g.sw, g.level, g.shift, n);
      break;
    case AMP_GAIN_RELEASE_LEVEL:
      MixVoiceFrom<AMP_GAIN_RELEASE_LEVEL>(busIn, busMix, outputs, store, g.env, g.sw, g.level, g.shift, n);
      break;
    default:
      MixVoiceFrom<AMP_GAIN_NONE>(busIn, busMix, outputs, store, g.env, g.sw, g.level, g.shift, n);
      break;
  }
}
