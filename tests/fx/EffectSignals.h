#pragma once
// Helpers for the effect tests: stereo test signals, drivers that run an
// effect over a long buffer in blocks as the effects matrix does, the
// reverberation time of an impulse response, and the signal toolkit
// (tests/support/Signals.h) brought into this namespace.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../support/Signals.h"
#include "fx/IEffectModule.h"

namespace EffectSignals {

using namespace Signals;

const float kRate = 44100.0f;

// Two channels of one length.
struct STEREO {
  std::vector<float> l, r;
  explicit STEREO(size_t n = 0, float v = 0.0f) : l(n, v), r(n, v) {}
  size_t size() const { return l.size(); }
};

inline STEREO Impulse(size_t n, size_t at = 0, float level = 1.0f) {
  STEREO s(n);
  s.l[at] = level;
  s.r[at] = level;
  return s;
}

// The same sine on both channels.
inline STEREO StereoSine(size_t n, float hz, float amp = 0.5f) {
  STEREO s;
  s.l = Sine(hz, kRate, n, amp);
  s.r = s.l;
  return s;
}

// Independent noise in -amp..amp on each channel.
inline STEREO StereoNoise(size_t n, double amp = 0.5) {
  STEREO s;
  s.l = Noise(n, amp, 7);
  s.r = Noise(n, amp, 8);
  return s;
}

// Finite and within bound on both channels.
inline bool AllFinite(const STEREO& s, float bound = 1.0e6f) {
  for (size_t i = 0; i < s.size(); ++i)
    if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i]) || std::fabs(s.l[i]) > bound || std::fabs(s.r[i]) > bound)
      return false;
  return true;
}

// Runs the signal through the effect in place, UpdateParams before each
// block, as the effects matrix does.
inline void RunFx(IEffectModule& fx, STEREO& s, unsigned int block = 256) {
  for (size_t pos = 0; pos < s.size(); pos += block) {
    unsigned int n = static_cast<unsigned int>(std::min<size_t>(block, s.size() - pos));
    fx.UpdateParams(n);
    fx.Process(s.l.data() + pos, s.r.data() + pos, n);
  }
}

// Runs the effect over n samples in blocks: UpdateParams, then Process.
inline void RunBlocks(IEffectModule& fx, float* left, float* right, unsigned int n, unsigned int block = 256) {
  for (unsigned int i = 0; i < n; i += block) {
    const unsigned int m = (n - i < block) ? n - i : block;
    fx.UpdateParams(m);
    fx.Process(left + i, right + i, m);
  }
}

// Reverberation time from an impulse response: the Schroeder energy decay
// curve, a straight line fitted between fromDb and toDb below its start,
// extrapolated to -60 dB. Returns seconds, or -1 when the curve never falls
// to toDb.
inline double Rt60(const std::vector<float>& h, double sr, double fromDb = -5.0, double toDb = -35.0) {
  std::vector<double> edc(h.size() + 1, 0.0);
  for (size_t i = h.size(); i-- > 0;) edc[i] = edc[i + 1] + static_cast<double>(h[i]) * h[i];
  const double total = edc[0];
  if (!(total > 0.0)) return -1.0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  unsigned int count = 0;
  bool reached = false;
  for (size_t i = 0; i < h.size(); ++i) {
    const double db = 10.0 * std::log10(edc[i] / total + 1e-300);
    if (db > fromDb) continue;
    if (db < toDb) {
      reached = true;
      break;
    }
    const double t = i / sr;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    ++count;
  }
  if (!reached || count < 2) return -1.0;
  const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
  return -60.0 / slope;
}

// Creates an effect as the effects matrix does: the synth's oversampling
// factor, sample rate, block size, reset.
template <class T, class SYNTH>
std::unique_ptr<T> MakeEffect(SYNTH& synth, unsigned int instance, float sr = 44100.0f, unsigned int block = 256) {
  std::unique_ptr<T> fx(new T(&synth, instance));
  fx->SetOversampling(synth.GetOversampling());
  fx->SetSampleRate(sr);
  fx->SetBlockSize(block);
  fx->Reset();
  return fx;
}

}  // namespace EffectSignals
