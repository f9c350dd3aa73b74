/*
 * Runs the chorus over a stereo block. The parameter records are read once per sample, or once per
 * block while all of them hold still. For each sample the input passes the shelf, then a Hermite
 * read from each channel's line at base + depth × LFO, then a write, and the result is added onto
 * the dry input, scaled by mix.
 */
#include "fx/Chorus.h"

#include "engine/ParamIds.h"

using namespace FxHelpers;

CChorus::CChorus(IGlobalSynth* synth, unsigned int instance) : CSweptDelay(synth, instance, 0.03f) {
  InitEffectParams(m_params, P_COUNT, synth, PARAM_FX_CHORUS, instance);
}

CChorus::~CChorus() {}

void CChorus::UpdateParams(unsigned int n) { UpdateEffectParams(m_params, P_COUNT, n); }

void CChorus::Process(float* left, float* right, unsigned int n) {
  if (!_BeginBlock()) return;
  RunHeldOrMoving(m_params, [&](auto held) { _Run<decltype(held)::value>(left, right, n); });
}

template <bool HELD>
void CChorus::_Run(float* left, float* right, unsigned int n) {
  const float sr = m_sampleRate;
  // The LFO steps only when the rate parameter is non-zero or modulated. Otherwise lfoL and lfoR
  // stay 0 and both lines read at exactly base.
  const bool lfoRuns = !IsZeroAndUnmodulated(m_synth, PARAM_FX_CHORUS + 2 * P_RATE + m_instance);
  float lfoL = 0.0f;
  float lfoR = 0.0f;
  // The settings at sample i; while every parameter holds still, those of
  // sample 0 (with the shelf, the LFO step and the sweep) serve the block.
  float dl, rt, dp, hp, st, m, lfoStep, lfoOffset, base, depth;
  auto settings = [&](unsigned int i) {
    dl = ReadParam(m_params[P_DELAY], i);
    rt = ReadParam(m_params[P_RATE], i);
    dp = ReadParam(m_params[P_DEPTH], i);
    hp = ReadParam(m_params[P_HIGHPASS], i);
    st = ReadParam(m_params[P_STEREO], i);
    m = ReadParam(m_params[P_MIX], i);
    lfoStep = _LfoStep(rt);
    lfoOffset = _LfoOffset(st, 0.25f);
    // With dl = 1 at 48 kHz, base = 0.017 × 48000 = 816 samples. With dp = 1, depth = 0.003 ×
    // 48000 = 144, so an LFO value of ±1 moves the read between 672 and 960 samples.
    base = (0.002f + 0.015f * dl) * sr;
    depth = (0.0005f + 0.0025f * dl) * dp * sr;
    _SetShelf(hp);
  };
  if (HELD) settings(0);
  for (unsigned int i = 0; i < n; ++i) {
    const float xL = left[i];
    const float xR = right[i];
    if (!HELD) settings(i);

    if (lfoRuns) _StepLfo(lfoStep, lfoOffset, lfoL, lfoR);
    float fL, fR;
    _ShelfStep(xL, xR, fL, fR);

    // Each line is read before it is written, with fL or fR passed as the delay-0 value. This
    // keeps a read at delay 0 from returning the sample written one step earlier.
    const float cL = m_line[0].ReadHermite(base + depth * lfoL, fL);
    m_line[0].Write(fL);
    const float cR = m_line[1].ReadHermite(base + depth * lfoR, fR);
    m_line[1].Write(fR);

    left[i] = xL + m * cL;
    right[i] = xR + m * cR;
  }
}
