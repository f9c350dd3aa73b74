/*
 * Runs the stereo delay. Host-rate parameter records are read once per sample, or once per block
 * while all of them hold still. Each channel's input goes through its reverse ring and a
 * crossfade, then a one-pole lowpass followed by a one-pole highpass. The difference between those
 * two filters serves both as the fed-back signal and as the wet output, which is then narrowed
 * towards mono and mixed with the dry signal.
 */
#include "fx/Delay.h"

#include <cmath>

#include "engine/ParamIds.h"
#include "fx/EffectHelpers.h"

using namespace FxHelpers;

namespace {
// Parameter k (id = base + 2k + instance) of each record.
const unsigned int RECORD_PARAM_K[] = {0, 1, 3, 4, 5, 6, 2, 7, 8};
const float TWO_PI = 6.2831855f;
}  // namespace

CDelay::CDelay(IGlobalSynth* synth, unsigned int instance) : m_synth(synth), m_instance(instance) {
  // Record r reads parameter RECORD_PARAM_K[r]. For example, R_REVERSE (index 6) reads k = 2,
  // which gives id PARAM_FX_DELAY + 4 + instance.
  for (unsigned int r = 0; r < R_COUNT; ++r)
    InitHostRateParam(m_params[r], synth, PARAM_FX_DELAY + 2 * RECORD_PARAM_K[r] + instance);
}

CDelay::~CDelay() {}

void CDelay::SetSampleRate(float sr) {
  m_sampleRate = sr;
  m_size = LineLength(5.0f, sr);
  for (unsigned int c = 0; c < 2; ++c) {
    m_line[c].SetSamplesCount(m_size);
    m_line[c].Clear(m_size);
  }
}

void CDelay::SetBlockSize(unsigned int) {}

void CDelay::UpdateParams(unsigned int n) { UpdateEffectParams(m_params, R_COUNT, n); }

void CDelay::Reset() {
  for (unsigned int c = 0; c < 2; ++c) {
    m_line[c].Clear(m_size);
    m_reverse[c].Reset();
    m_feedback[c] = m_lowpass[c] = m_highpass[c] = 0.0f;
  }
}

void CDelay::ResetFreePhase() {}

void CDelay::OnKeyPress() {
  m_reverse[0].Restart();
  m_reverse[1].Restart();
}

void CDelay::Process(float* left, float* right, unsigned int n) {
  // The negated test also rejects a NaN rate. With no rate, or with either line unallocated, the
  // block passes through unchanged.
  if (!(m_sampleRate > 0.0f) || !m_line[0].GetBuffer() || !m_line[1].GetBuffer()) return;
  RunHeldOrMoving(m_params, [&](auto held) { _Run<decltype(held)::value>(left, right, n); });
}

template <bool HELD>
void CDelay::_Run(float* left, float* right, unsigned int n) {
  const float sr = m_sampleRate;
  // The synced lengths are read once per block, so a change of tempo or sync takes effect at the
  // next block.
  const float lengthL = SyncedSeconds(m_synth, PARAM_DELAY_SYNC_L + m_instance) * sr;
  const float lengthR = SyncedSeconds(m_synth, PARAM_DELAY_SYNC_R + m_instance) * sr;
  m_reverse[0].Bind(m_line[0].GetBuffer(), m_line[0].GetSamplesCount());
  m_reverse[1].Bind(m_line[1].GetBuffer(), m_line[1].GetSamplesCount());

  // The settings at sample i; while every parameter holds still, those of
  // sample 0 (with their two exponentials) serve the block.
  float w, timeL, timeR, eLP, eHP, fb, s, r, m;
  auto settings = [&](unsigned int i) {
    w = DryWetGain(ReadParam(m_params[R_MIX], i));
    timeL = ReadParam(m_params[R_TIME_L], i) * lengthL;
    timeR = ReadParam(m_params[R_TIME_R], i) * lengthR;
    // A negative or NaN time falls to 0.
    if (!(timeL > 0.0f)) timeL = 0.0f;
    if (!(timeR > 0.0f)) timeR = 0.0f;
    const float lp = ReadParam(m_params[R_LOWPASS], i);
    const float hp = ReadParam(m_params[R_HIGHPASS], i);
    // lp = 0 puts the corner at 20 Hz, giving eLP = exp(−2π·20/48000) ≈ 0.9974 at 48 kHz. lp = 1
    // gives 20020 Hz and eLP ≈ exp(−2.62) ≈ 0.073.
    eLP = std::exp(-TWO_PI * (20.0f + 20000.0f * lp * lp) / sr);
    eHP = std::exp(-TWO_PI * (20.0f + 20000.0f * hp * hp) / sr);
    fb = ReadParam(m_params[R_FEEDBACK], i);
    s = ReadParam(m_params[R_SHAPE], i);
    r = ReadParam(m_params[R_REVERSE], i);
    m = 0.5f * ReadParam(m_params[R_MONO], i);
  };
  if (HELD) settings(0);
  for (unsigned int i = 0; i < n; ++i) {
    const float xL = left[i];
    const float xR = right[i];
    if (!HELD) settings(i);
    // The reverse rings take their delays by reference.
    float dL = timeL;
    float dR = timeR;

    // At s = 0 each line is fed its own input plus its own feedback. At s = 1 the left line takes
    // the mono sum plus the left feedback, and the right line takes inL, so the right line's own
    // feedback drops out.
    float inL = fb * m_feedback[0] + s * (xL + xR) * 0.5f + (1.0f - s) * xL;
    float inR = s * inL + (1.0f - s) * (fb * m_feedback[1] + xR);

    float vL, vR;
    m_reverse[0].Process2(inL, vL, dL);
    m_reverse[1].Process2(inR, vR, dR);

    const float yL = (1.0f - r) * inL + r * vL;
    const float yR = (1.0f - r) * inR + r * vR;

    m_lowpass[0] = eLP * m_lowpass[0] + (1.0f - eLP) * yL;
    m_lowpass[1] = eLP * m_lowpass[1] + (1.0f - eLP) * yR;
    // The highpass state smooths the lowpass output. Subtracting it from the lowpass output leaves
    // the band between the two corners.
    m_highpass[0] = eHP * m_highpass[0] + (1.0f - eHP) * m_lowpass[0];
    m_highpass[1] = eHP * m_highpass[1] + (1.0f - eHP) * m_lowpass[1];
    m_feedback[0] = m_lowpass[0] - m_highpass[0];
    m_feedback[1] = m_lowpass[1] - m_highpass[1];

    // m is half the Mono setting, so Mono = 1 gives each channel equal halves of both filtered
    // signals, and the two outputs become identical.
    const float wetL = (1.0f - m) * m_feedback[0] + m * m_feedback[1];
    const float wetR = (1.0f - m) * m_feedback[1] + m * m_feedback[0];

    left[i] = wetL * w + xL * (1.0f - w);
    right[i] = wetR * w + xR * (1.0f - w);
  }
}
