#pragma once
// The signal toolkit every test measures with: test tones and noise, level
// (RMS, peak, dB), the amplitude of one frequency component (one window for
// all), the strongest frequency in a range, and the likeness of two signals.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Signals {

const double TWO_PI = 2.0 * M_PI;

// n samples of a sine of amplitude amp at freq Hz, starting at phase 0.
inline std::vector<float> Sine(double freq, double rate, size_t n, double amp = 1.0) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amp * std::sin(TWO_PI * freq * static_cast<double>(i) / rate));
  return x;
}

// Deterministic white noise in -amp..amp.
inline std::vector<float> Noise(size_t n, double amp = 1.0, unsigned int seed = 12345) {
  std::vector<float> x(n);
  unsigned int s = seed;
  for (size_t i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    x[i] = static_cast<float>(amp * (static_cast<double>(s >> 8) / 8388608.0 - 1.0));
  }
  return x;
}

// Level in dB of an amplitude ratio; 0 and below read -600 dB, not -inf.
inline double Db(double ratio) { return 20.0 * std::log10(ratio > 1e-30 ? ratio : 1e-30); }

inline double Rms(const float* x, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i];
  return n ? std::sqrt(s / static_cast<double>(n)) : 0.0;
}

// RMS of x[from, to), to clamped to the end.
inline double Rms(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  return to > from ? Rms(x.data() + from, to - from) : 0.0;
}

inline float PeakAbs(const float* x, size_t n) {
  float p = 0.0f;
  for (size_t i = 0; i < n; ++i) p = std::fmax(p, std::fabs(x[i]));
  return p;
}

// Largest magnitude in x[from, to), to clamped to the end.
inline float PeakAbs(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  return to > from ? PeakAbs(x.data() + from, to - from) : 0.0f;
}

// Index of the largest magnitude in x[from, to).
inline size_t PeakIndex(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  size_t best = from;
  for (size_t i = from; i < to; ++i)
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  return best;
}

inline bool AllFinite(const std::vector<float>& x) {
  for (float v : x)
    if (!std::isfinite(v)) return false;
  return true;
}

// Amplitude of the component at freq in x[0..len): a Hann-windowed single
// DFT bin, scaled so that a sine of amplitude a reads a.
inline double ToneAmplitude(const float* x, size_t len, double freq, double rate) {
  // Phasors of the tone and of the window advanced by rotation.
  const double dt = TWO_PI * freq / rate, dw = TWO_PI / static_cast<double>(len);
  const double ct = std::cos(dt), st = std::sin(dt), cw = std::cos(dw), sw = std::sin(dw);
  double pc = 1.0, ps = 0.0, wc = 1.0, ws = 0.0;
  double re = 0.0, im = 0.0, wsum = 0.0;
  for (size_t i = 0; i < len; ++i) {
    const double w = 0.5 - 0.5 * wc;
    re += w * x[i] * pc;
    im += w * x[i] * ps;
    wsum += w;
    const double npc = pc * ct - ps * st;
    ps = ps * ct + pc * st;
    pc = npc;
    const double nwc = wc * cw - ws * sw;
    ws = ws * cw + wc * sw;
    wc = nwc;
  }
  return wsum > 0.0 ? 2.0 * std::sqrt(re * re + im * im) / wsum : 0.0;
}

// The frequency between lo and hi (in steps of step Hz) with the largest
// component in x.
inline double PeakFrequency(const float* x, size_t len, double rate, double lo, double hi, double step) {
  double best = lo, bestAmp = -1.0;
  for (double f = lo; f <= hi; f += step) {
    const double a = ToneAmplitude(x, len, f, rate);
    if (a > bestAmp) {
      bestAmp = a;
      best = f;
    }
  }
  return best;
}

// Normalised correlation of two signals (1 for equal shapes).
inline double Correlation(const float* a, const float* b, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return (aa > 0 && bb > 0) ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace Signals
