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
#include "engine/ModulationMatrix.h"
#include "engine/Silence.h"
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

// The voice's gain of control steps first .. first + count - 1 (count
// at least 1); true when they all have the same bits (+0 and -0 count as
// two values).
template <AMP_GAIN_SOURCE SOURCE>
MORLAVINE_VECTORIZE bool StepGainRun(float* __restrict out, const float* __restrict env, const float* __restrict sw,
                                     float level, unsigned int first, unsigned int count) {
  if (SOURCE != AMP_GAIN_NONE) {
    if (SOURCE == AMP_GAIN_ENVELOPE) env += first;
    sw += first;
  }
  const float g0 = StepGain<SOURCE>(env, sw, level, 0);
  uint32_t first0;
  std::memcpy(&first0, &g0, sizeof(first0));
  uint32_t differ = 0;
  for (unsigned int j = 0; j < count; ++j) {
    const float g = StepGain<SOURCE>(env, sw, level, j);
    out[j] = g;
    uint32_t b;
    std::memcpy(&b, &g, sizeof(b));
    differ |= b ^ first0;
  }
  return differ == 0;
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
// over the stretch, only out[0] is written and the answer is true.
template <AMP_GAIN_SOURCE SOURCE>
bool SpreadGainRun(float* __restrict out, const float* env, const float* sw, float level, unsigned int shift,
                   unsigned int from, unsigned int n) {
  float steps[GAIN_CHUNK];
  const unsigned int count = (n + (1u << shift) - 1) >> shift;
  if (StepGainRun<SOURCE>(steps, env, sw, level, from >> shift, count)) {
    out[0] = steps[0];
    return true;
  }
  SpreadSteps(out, steps, shift, count, n);
  return false;
}

// Whether the voice's gain is finite at every control step of n frames.
template <AMP_GAIN_SOURCE SOURCE>
bool GainFiniteRun(const float* env, const float* sw, float level, unsigned int shift, unsigned int n) {
  const unsigned int steps = (n + (1u << shift) - 1) >> shift;
  bool finite = true;
  for (unsigned int j = 0; j < steps; ++j) finite &= std::isfinite(StepGain<SOURCE>(env, sw, level, j));
  return finite;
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

// Whether a bus adds nothing to the mix and stores +0 into it: its input is
// +0 throughout and its gains are finite, so every product is +0 or -0,
// which leaves a sum unchanged (a mix never holds -0: its first sub-voice
// stores x + 0) and stores as +0.
template <AMP_GAIN_SOURCE SOURCE>
bool SilentBus(float* l, float* r, const CBusOutput* output, const float* env, const float* sw, float level,
               unsigned int shift, unsigned int n, int& gainFinite) {
  if (!IsPositiveZeroBlock(l, n) || !IsPositiveZeroBlock(r, n)) return false;
  if (output) {
    if (!output->IsConstant()) return false;
    float gl, gr;
    output->GetGains(0, gl, gr);
    if (!std::isfinite(gl) || !std::isfinite(gr)) return false;
  }
  if (gainFinite < 0) gainFinite = GainFiniteRun<SOURCE>(env, sw, level, shift, n) ? 1 : 0;
  return gainFinite == 1;
}

// MixVoice for one gain source and one mix rule: the silent buses first,
// then the others a chunk of frames at a time, the voice's gain spread once
// per chunk for both.
template <AMP_GAIN_SOURCE SOURCE, bool STORE>
void MixVoiceRun(CStereoBuffer* busIn, CStereoBuffer* busMix, const CBusOutput* const* outputs, const float* env,
                 const float* sw, float level, unsigned int shift, unsigned int n) {
  bool active[2];
  int gainFinite = -1;  // not looked at yet
  for (unsigned int b = 0; b < 2; ++b) {
    const CBusOutput* output = outputs ? outputs[b] : nullptr;
    active[b] = !SilentBus<SOURCE>(busIn[b].GetLeftBuffer(), busIn[b].GetRightBuffer(), output, env, sw, level,
                                   shift, n, gainFinite);
    if (!active[b] && STORE) {
      std::memset(busMix[b].GetLeftBuffer(), 0, n * sizeof(float));
      std::memset(busMix[b].GetRightBuffer(), 0, n * sizeof(float));
    }
  }
  if (!active[0] && !active[1]) return;
  float gain[GAIN_CHUNK];
  for (unsigned int from = 0; from < n; from += GAIN_CHUNK) {
    const unsigned int len = n - from < GAIN_CHUNK ? n - from : GAIN_CHUNK;
    const bool held = SpreadGainRun<SOURCE>(gain, env, sw, level, shift, from, len);
    for (unsigned int b = 0; b < 2; ++b) {
      if (!active[b]) continue;
      (held ? MixBus<STORE, true> : MixBus<STORE, false>)(busMix[b].GetLeftBuffer(), busMix[b].GetRightBuffer(),
                                                          busIn[b].GetLeftBuffer(), busIn[b].GetRightBuffer(), gain,
                                                          outputs ? outputs[b] : nullptr, from, len);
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
