#include "engine/Envelope.h"

#include <cmath>

#include "engine/IGlobalSynth.h"
#include "engine/Vectorize.h"
#include "engine/Voice.h"
#include "tables/EnvTables.h"
#include "tables/TimeScale.h"

namespace {

// Plain settings come from presets and the host; a value that is not finite
// counts as 0 so the envelope stays finite.
inline float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

const float DECLICK_TIME = 0.010000001f;

// Fall curve at position p: the decay table in exp mode; in var mode
// (1 - p)^3, bent by the slope unless it is exactly 0.5.
inline float ExpCurve(float p) {
  float u = p * static_cast<float>(Tables::ENV_DECAY_TABLE_SIZEM1);
  unsigned int k = u > 0.0f ? static_cast<unsigned int>(u) : 0;
  if (k > Tables::ENV_DECAY_TABLE_SIZEM1) k = Tables::ENV_DECAY_TABLE_SIZEM1;
  return Tables::ENV_DECAY_TABLE[k];
}
template <bool BENT>
inline float VarCurve(float p, float slope) {
  float y = 1.0f - p;
  if (BENT) y = slope * 3.0f * p * y + y * y * y;
  return y * y * y;
}
inline float FallCurve(bool expMode, float p, float slope) {
  if (expMode) return ExpCurve(p);
  return slope != 0.5f ? VarCurve<true>(p, slope) : VarCurve<false>(p, slope);
}

// n samples of one value.
MORLAVINE_VECTORIZE void FillRun(float* __restrict out, float v, unsigned int n) {
#pragma GCC unroll 4
  for (unsigned int k = 0; k < n; ++k) out[k] = v;
}

// x[k] = f(x[k]) over a stretch; element-wise, so it vectorises where f
// has no table look-up.
template <class F>
MORLAVINE_VECTORIZE void MapRun(float* __restrict x, unsigned int n, F f) {
  for (unsigned int k = 0; k < n; ++k) x[k] = f(x[k]);
}

// x[k] = shape(FallCurve(x[k])) over a stretch of positions, the curve's
// mode and bend chosen once for the stretch.
template <class SHAPE>
void CurveRun(bool expMode, float slope, float* x, unsigned int n, SHAPE shape) {
  if (expMode)
    MapRun(x, n, [shape](float p) { return shape(ExpCurve(p)); });
  else if (slope != 0.5f)
    MapRun(x, n, [shape, slope](float p) { return shape(VarCurve<true>(p, slope)); });
  else
    MapRun(x, n, [shape, slope](float p) { return shape(VarCurve<false>(p, slope)); });
}

// A settled stage's positions: position advances by inc per sample and is
// written to out[i..] while it stays at or below 1 (or is NaN). Returns the
// sample at which it passed 1 (position then holds that value), or n.
inline unsigned int PositionRun(float& position, float inc, float* out, unsigned int i, unsigned int n) {
  float p = position;
  for (; i < n; ++i) {
    p += inc;
    if (p > 1.0f) break;
    out[i] = p;
  }
  position = p;
  return i;
}

// What a block's stages need besides the five controls: the time scale in
// seconds, the per-sample step, the peak level, the declick time and the
// curve mode.
struct STAGE_SETTINGS {
  float r;
  float step;
  float peak;
  float declick;
  bool expMode;
};

// Each stage's position step per sample for the settings A, D, R; the
// attack and release last twice as long in exp mode.
inline float AttackIncrement(float a, const STAGE_SETTINGS& k) {
  float t = a * a * a * k.r + 0.0005f;
  if (k.expMode) t = t * 2.0f;
  return k.step / t;
}
inline float DecayIncrement(float d, const STAGE_SETTINGS& k) { return k.step / (d * d * k.r + 0.004f); }
inline float ReleaseIncrement(float rel, const STAGE_SETTINGS& k) {
  float t = rel * rel * k.r + 0.0005f + k.declick;
  if (k.expMode) t = t * 2.0f;
  return k.step / t;
}

// The controls of a block whose settings hold still: every step is one
// division per block instead of one per sample (the same quotient), and a
// held sustain fills the rest of the block at once.
class CSettledControls {
 public:
  static const bool SETTLED = true;
  CSettledControls(float a, float d, float s, float rel, float slope, const STAGE_SETTINGS& k)
      : m_incA(AttackIncrement(a, k)),
        m_incD(DecayIncrement(d, k)),
        m_incR(ReleaseIncrement(rel, k)),
        m_sustain(k.peak * s * s),
        m_slope(slope) {}
  float Attack(unsigned int) const { return m_incA; }
  float Decay(unsigned int) const { return m_incD; }
  float Release(unsigned int) const { return m_incR; }
  float Sustain(unsigned int) const { return m_sustain; }
  float Slope(unsigned int) const { return m_slope; }

 private:
  float m_incA, m_incD, m_incR, m_sustain, m_slope;
};

// The controls of a block in which a setting moves: each read at its sample.
class CMovingControls {
 public:
  static const bool SETTLED = false;
  CMovingControls(const MODULATED_PARAM& a, const MODULATED_PARAM& d, const MODULATED_PARAM& s,
                  const MODULATED_PARAM& rel, const MODULATED_PARAM& slope, const STAGE_SETTINGS& k)
      : m_a(a), m_d(d), m_s(s), m_rel(rel), m_slope(slope), m_k(k) {}
  float Attack(unsigned int i) const { return AttackIncrement(m_a.GetValue(i), m_k); }
  float Decay(unsigned int i) const { return DecayIncrement(m_d.GetValue(i), m_k); }
  float Release(unsigned int i) const { return ReleaseIncrement(m_rel.GetValue(i), m_k); }
  float Sustain(unsigned int i) const {
    const float s = m_s.GetValue(i);
    return m_k.peak * s * s;
  }
  float Slope(unsigned int i) const { return m_slope.GetValue(i); }

 private:
  const MODULATED_PARAM &m_a, &m_d, &m_s, &m_rel, &m_slope;
  const STAGE_SETTINGS& m_k;
};

// From sample i, a settled attack or decay (gate held) or release: the
// stage's positions, then its levels in one element-wise pass, then the
// sample that ends the stage, with the statements of RunStages' per-sample
// cases. Returns the last sample written.
template <class CONTROLS>
unsigned int SettledStretch(const CONTROLS& c, const STAGE_SETTINGS& k, unsigned int& stage, float& position,
                            float& level, float* out, unsigned int i, unsigned int n) {
  const float peak = k.peak;
  const float slope = c.Slope(i);
  switch (stage) {
    case ENV_STAGE_ATTACK: {
      const unsigned int end = PositionRun(position, c.Attack(i), out, i, n);
      MapRun(out + i, end - i, [peak](float p) { return p * peak; });
      if (end > i) level = out[end - 1];
      if (end == n) return n - 1;
      level = peak;
      stage = ENV_STAGE_DECAY;
      position = 0.0f;
      out[end] = peak;
      return end;
    }
    case ENV_STAGE_DECAY: {
      const float sustain = c.Sustain(i);
      const unsigned int end = PositionRun(position, c.Decay(i), out, i, n);
      CurveRun(k.expMode, slope, out + i, end - i,
               [sustain, peak](float y) { return sustain + (peak - sustain) * y; });
      if (end > i) level = out[end - 1];
      if (end == n) return n - 1;
      level = sustain;
      stage = ENV_STAGE_SUSTAIN;
      out[end] = sustain;
      return end;
    }
    default: {  // release: the level it started from stays
      const unsigned int end = PositionRun(position, c.Release(i), out, i, n);
      const float from = level;
      CurveRun(k.expMode, slope, out + i, end - i, [from](float y) { return y * from; });
      if (end == n) return n - 1;
      out[end] = 0.0f;
      stage = ENV_STAGE_DONE;
      return end;
    }
  }
}

// The state machine, once for both kinds of controls: n samples of the
// voice's envelope from its stored state, written back at the end.
template <class CONTROLS>
void RunStages(const CONTROLS& c, const STAGE_SETTINGS& k, bool gate, ENV_STATE* st, float* out, unsigned int n) {
  const float peak = k.peak;
  float position = st->position;
  float level = st->level;
  unsigned int stage = st->stage;
  for (unsigned int i = 0; i < n; ++i) {
    if (stage >= ENV_STAGE_DONE) {
      FillRun(out + i, 0.0f, n - i);
      break;
    }
    if (CONTROLS::SETTLED && stage != ENV_STAGE_SUSTAIN && (gate || stage == ENV_STAGE_RELEASE)) {
      // A stage that runs on with steady controls: its positions first,
      // then its levels in one element-wise pass, then the sample that
      // ends the stage, as sample by sample below.
      i = SettledStretch(c, k, stage, position, level, out, i, n);
      continue;
    }
    switch (stage) {
      case ENV_STAGE_ATTACK:
        position += c.Attack(i);
        if (position > 1.0f) {
          level = peak;
          stage = ENV_STAGE_DECAY;
          position = 0.0f;
          out[i] = peak;
        } else {
          level = position * peak;
          out[i] = level;
        }
        break;
      case ENV_STAGE_DECAY: {
        position += c.Decay(i);
        const float sustain = c.Sustain(i);
        if (position > 1.0f) {
          level = sustain;
          stage = ENV_STAGE_SUSTAIN;
          out[i] = sustain;
        } else {
          level = sustain + (peak - sustain) * FallCurve(k.expMode, position, c.Slope(i));
          out[i] = level;
        }
        break;
      }
      case ENV_STAGE_SUSTAIN: {
        const float sustain = c.Sustain(i);
        level = sustain;
        if (CONTROLS::SETTLED && gate) {
          FillRun(out + i, sustain, n - i);
          i = n;
          continue;
        }
        out[i] = sustain;
        break;
      }
      default:  // release
        position += c.Release(i);
        if (!(position > 1.0f)) {
          out[i] = FallCurve(k.expMode, position, c.Slope(i)) * level;
        } else {
          out[i] = 0.0f;
          stage = ENV_STAGE_DONE;
        }
        break;
    }
    if (stage < ENV_STAGE_RELEASE && !gate) {
      stage = ENV_STAGE_RELEASE;
      position = 0.0f;
    }
  }
  st->position = position;
  st->level = level;
  st->stage = stage;
  if (stage == ENV_STAGE_DONE) st->finished = 1;
}

}  // namespace

CEnvelope::CEnvelope(IGlobalSynth* synth) : m_synth(synth) {
  m_attack.Init(synth);
  m_decay.Init(synth);
  m_sustain.Init(synth);
  m_release.Init(synth);
  m_slope.Init(synth);
}

void CEnvelope::SetInstance(unsigned int instance) {
  m_instance = instance;
  m_attack.SetParamId(PARAM_ENV_ATTACK + instance);
  m_decay.SetParamId(PARAM_ENV_DECAY + instance);
  m_sustain.SetParamId(PARAM_ENV_SUSTAIN + instance);
  m_release.SetParamId(PARAM_ENV_RELEASE + instance);
  m_slope.SetParamId(PARAM_ENV_SLOPE + instance);
  m_attack.SetUseOversamplingShift(false);
  m_decay.SetUseOversamplingShift(false);
  m_sustain.SetUseOversamplingShift(false);
  m_release.SetUseOversamplingShift(false);
  m_slope.SetUseOversamplingShift(false);
}

void CEnvelope::SetSampleRate(float rate) { m_sampleRate = rate; }

void CEnvelope::UpdateParams(unsigned int n) {
  m_attack.Update(n);
  m_decay.Update(n);
  m_sustain.Update(n);
  m_release.Update(n);
  m_slope.Update(n);
}

void CEnvelope::Reset(CVoice* voice) {
  ENV_STATE* st = voice->GetEnvState(m_instance);
  st->finished = 0;
  st->position = 0.0f;
  st->level = 0.0f;
  st->stage = ENV_STAGE_ATTACK;
}

void CEnvelope::Generate(CVoice* voice, float* out, unsigned int n) {
  const unsigned int inst = m_instance;
  if (m_synth->GetParam(PARAM_ENV_ON + inst) == 0.0f) {
    FillRun(out, 0.0f, n);
    return;
  }

  const bool expMode = TruncateSetting(m_synth->GetParam(PARAM_ENV_MODE + inst)) == 0;
  const unsigned int sync = TimeScale::ClampIndex(m_synth->GetParam(PARAM_ENV_SYNC + inst));
  const float r = TimeScale::ToSeconds(sync, m_synth->GetHostTempo());
  const float keyscale = Finite(m_synth->GetParam(PARAM_ENV_KEYSCALE + inst));
  const float transpose = Finite(m_synth->GetParam(PARAM_TRANSPOSE));
  const float note = static_cast<float>(*voice->GetPitch());
  const float m = std::pow(2.0f, keyscale * ((transpose + note) / -63.0f + 1.0f) * 4.0f);
  const float step = 1.0f / (m * m_sampleRate);
  const float velscale = Finite(m_synth->GetParam(PARAM_ENV_VELSCALE + inst));
  const float peak = velscale * (*voice->GetVelocity() - 1.0f) + 1.0f;
  const float declick = m_synth->GetParam(PARAM_DECLICK) != 0.0f ? DECLICK_TIME : 0.0f;
  const bool gate = *voice->GetGate() != 0;

  ENV_STATE* st = voice->GetEnvState(inst);
  if (n == 0) {
    if (st->stage == ENV_STAGE_DONE) st->finished = 1;
    return;
  }

  const STAGE_SETTINGS k = {r, step, peak, declick, expMode};
  if (m_attack.constant && m_decay.constant && m_sustain.constant && m_release.constant && m_slope.constant) {
    const CSettledControls controls(m_attack.GetConstantValue(), m_decay.GetConstantValue(),
                                    m_sustain.GetConstantValue(), m_release.GetConstantValue(),
                                    m_slope.GetConstantValue(), k);
    RunStages(controls, k, gate, st, out, n);
  } else {
    const CMovingControls controls(m_attack, m_decay, m_sustain, m_release, m_slope, k);
    RunStages(controls, k, gate, st, out, n);
  }
}
