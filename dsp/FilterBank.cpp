#include "dsp/FilterBank.h"

#include <cstring>

#include "engine/Vectorize.h"

namespace {

const float TWO_PI = 6.2831853f;
// The state-variable sections, the one-pole smoother and the peaking
// equalisers are stable only below a frequency term of 2 (a cutoff of about
// 0.32 of the rate). Oversampled rates keep every cutoff well below that;
// at low processing rates the term is held just under it.
const float MAX_SECTION_W = 1.9f;
const float MAX_EQ_FREQ = 0.3f;
const float MAX_ONE_POLE = 1.0f;
// The acid low-pass loop (three one-poles and a section with negative
// feedback) turns unstable above a frequency term of about 0.65; at the
// usual oversampled rates it stays below 0.55.
const float MAX_ACID_LP = 0.55f;
// The combs' four-point interpolation needs one newer sample than the read
// position: a delay of at least two samples keeps that sample inside the
// line (only very short combs at low processing rates come near it).
const float MIN_COMB_DELAY = 2.0f;

// The frequency term of a state-variable section: 0 unless above 0, at
// most MAX_SECTION_W. T: float, or Simd::F4 for four values.
template <class T>
inline T SectionW(T f) {
  const T w = TWO_PI * f;
  return Simd::Select(w > 0.0f, Simd::Select(w < MAX_SECTION_W, w, T(MAX_SECTION_W)), T(0.0f));
}

inline float Clamp(float v, float lo, float hi) {
  if (!(v > lo)) return lo;
  return v < hi ? v : hi;
}

// Smoothing coefficient: a second-order approximation of exp(-w).
template <class T>
inline T Smoothing(T w) {
  return 0.5f * w * w + 1.0f - w;
}

// Sine of 2 pi x through the sine table, x wrapped into 0..1.
float TableSine(float x) {
  x -= std::floor(x);
  float fi = x * static_cast<float>(Tables::SINE_TABLE_SIZEM1);
  if (!(fi >= 0.0f)) fi = 0.0f;
  unsigned int j = static_cast<unsigned int>(fi);
  if (j >= Tables::SINE_TABLE_SIZEM1) j = Tables::SINE_TABLE_SIZEM1 - 1;
  return Tables::SINE_TABLE[j] + (Tables::SINE_TABLE[j + 1] - Tables::SINE_TABLE[j]) * (fi - static_cast<float>(j));
}

}  // namespace

namespace FilterBank {

TUNING ComputeTuning() {
  TUNING t;
  t.tuneTableScaler = static_cast<float>(Tables::TUNE_TABLE_SIZEM1) / static_cast<float>(Tables::TUNE_TABLE_MAX_PITCH);
  const unsigned int lowest = static_cast<unsigned int>(LOWEST_COMB_PITCH * t.tuneTableScaler);
  t.maxTime = 1.0f / Tables::TUNE_TABLE[lowest];
  return t;
}

unsigned int LineLength(float maxTime, float rate) {
  const float l = std::ceil(maxTime * rate);
  if (!(l >= 1.0f)) return 1;
  if (l > 16777216.0f) return 16777216;
  return static_cast<unsigned int>(l);
}

}  // namespace FilterBank

namespace {

// The tuning-table index of PitchToHz(ModePitchOf<MODE>(P[t]), scaler) for
// count pitches: not above 0 (or NaN) reads entry 0, the top entry and
// beyond the top one, else the whole part.
template <int MODE>
MORLAVINE_VECTORIZE void ModePitchIndices(const float* __restrict P, unsigned int count, float scaler,
                                          int* __restrict index) {
  const float top = static_cast<float>(Tables::TUNE_TABLE_SIZEM1);
  for (unsigned int t = 0; t < count; ++t) {
    const float f = FilterBank::ModePitchOf<MODE>(P[t]) * scaler;
    index[t] = static_cast<int>(f > 0.0f ? (f < top ? f : top) : 0.0f);
  }
}

}  // namespace

namespace FilterBank {

void ModePitchesToHz(int mode, const float* P, unsigned int count, float scaler, float* hz) {
  int index[256];
  for (unsigned int t0 = 0; t0 < count; t0 += 256) {
    const unsigned int m = count - t0 < 256 ? count - t0 : 256;
    switch (mode) {
#define FILTER_MODE_CASE(M)                           \
  case M:                                             \
    ModePitchIndices<M>(P + t0, m, scaler, index);    \
    break;
      FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
      default:
        ModePitchIndices<MODE_OFF>(P + t0, m, scaler, index);
        break;
    }
    for (unsigned int t = 0; t < m; ++t) hz[t0 + t] = Tables::TUNE_TABLE[index[t]];
  }
}

}  // namespace FilterBank

using namespace FilterBank;

bool CFilterChannel::Bind(int mode, float* block, unsigned int bytes, unsigned int* combIndex,
                          unsigned int* bellIndex, unsigned int* lap) {
  m_s = block;
  m_combIndex = combIndex;
  m_combLap = lap;
  const unsigned int words = bytes / sizeof(float);
  if (!block || words < RESET_WORDS) return false;
  if (IsBiquad(mode)) BIQUAD_COEFS::Enter(block);
  if (!IsCombMode(mode)) return true;
  BIQUAD_COEFS::Leave(block);
  // The lines must fit the block whatever rate it was sized for.
  unsigned int fit = mode == MODE_BELL_COMB ? (words - 1) / 3 : words - 2;
  m_useLen = m_len < fit ? m_len : fit;
  if (m_useLen < 4) return false;
  if (mode == MODE_BELL_COMB) {
    for (unsigned int j = 0; j < 3; ++j)
      if (bellIndex[j] >= m_useLen) bellIndex[j] = 0;
    m_bell.Bind(block, bellIndex, m_useLen, lap);
  } else {
    if (*combIndex >= m_useLen) *combIndex = 0;
    // A comb that has run no sample since it started: its damping state
    // starts from silence.
    if (lap && *lap == 0 && *combIndex == 0) block[m_useLen + 1] = 0.0f;
  }
  return true;
}

void CFilterChannel::CopyCoefficients(const CFilterChannel& o) {
  std::memcpy(m_w, o.m_w, sizeof(m_w));
  std::memcpy(m_g, o.m_g, sizeof(m_g));
  m_p = o.m_p;
  m_r = o.m_r;
  m_c = o.m_c;
  m_k = o.m_k;
  m_q = o.m_q;
  m_qn = o.m_qn;
  m_a = o.m_a;
  m_G = o.m_G;
  m_bias = o.m_bias;
  m_fb = o.m_fb;
  m_norm = o.m_norm;
  m_inc = o.m_inc;
  m_apA = o.m_apA;
  m_apB = o.m_apB;
  m_delay = o.m_delay;
  m_frac = o.m_frac;
  m_biquad = o.m_biquad;
  m_notch.coefs = o.m_notch.coefs;
  m_peak.coefs = o.m_peak.coefs;
  m_bell.CopyParams(o.m_bell);
}

template <int MODE, class T>
void CFilterChannel::_TickWords(T f, T r, T c, T fOff, T* w) {
  const T w0 = SectionW(f);
  if constexpr (MODE == MODE_ANALOG_LP1) {
    w[0] = w0;
    w[1] = Damping(w0, 2.0f - 1.358f * 0.85f * r);
    const T c3 = c * c * c;
    const T d = r + 0.01f;
    const T G = 391.0f * c3 + d;
    w[2] = G;
    w[3] = 0.05f * c3;
    w[4] = (2.0f * c + d) * 0.85f * r;
    w[5] = (G + 1.0f) / G;
  } else if constexpr (MODE == MODE_ANALOG_LP2) {
    w[0] = Simd::Select(f < MAX_ONE_POLE, f, T(MAX_ONE_POLE));
    w[1] = 0.8f * r + 0.145f;
    const T q = 0.6f * r + 3.6f * c + 0.01f;
    w[2] = q;
    w[3] = (q + 1.0f) / q;
  } else if constexpr (MODE >= MODE_LP24 && MODE <= MODE_HP12) {
    constexpr unsigned int F = FrequencyWordCount<MODE>();
    w[0] = w0;
    if constexpr (MODE <= MODE_HP24) w[1] = SectionW(f + fOff);
    if constexpr (MODE == MODE_BP24 || MODE == MODE_BP12) w[F - 1] = Smoothing(w0);
    w[F] = r;
    w[F + 1] = c;
  } else if constexpr (MODE >= MODE_ALLPASS2 && MODE <= MODE_ALLPASS8) {
    const T s = 8.0f * c + 1.0f;
    w[0] = (1.0f - f * s) / (1.0f + f * s);
    w[1] = (1.0f - f / s) / (1.0f + f / s);
    w[2] = 0.95f * r;
  } else if constexpr (MODE == MODE_LP6) {
    w[0] = Smoothing(w0);
  }
}

template <int MODE>
void CFilterChannel::_ComputeTickWords(float f, float r, float c, float sr) {
  float words[MAX_TICK_WORDS];
  _TickWords<MODE, float>(f, r, c, MODE >= MODE_LP24 && MODE <= MODE_HP24 ? 20.0f / sr : 0.0f, words);
  SetTickWords<MODE>(words);
}

template <int MODE, unsigned int WORDS>
void CFilterChannel::_TickWordsRun(const float* hz, const float* r, const float* c, float rate, unsigned int count,
                                   float* const* out) {
  using Simd::F4;
  constexpr unsigned int W = TickWordCount<MODE>();
  // As Compute takes the frequency hz / rate and the rate.
  const float sr = rate > 0.0f ? rate : 1.0f;
  const float fOff = MODE >= MODE_LP24 && MODE <= MODE_HP24 ? 20.0f / sr : 0.0f;
  float* row[WORDS];
  for (unsigned int k = 0; k < WORDS; ++k) row[k] = out[k];
  unsigned int t = 0;
  for (; t + 4 <= count; t += 4) {
    F4 f = F4::Load(hz + t) / F4(rate);
    f = Simd::Select(f > 0.0f, f, F4(0.0f));
    F4 w[W];
    _TickWords<MODE, F4>(f, F4::Load(r + t), F4::Load(c + t), F4(fOff), w);
    for (unsigned int k = 0; k < WORDS; ++k) w[k].Store(row[k] + t);
  }
  for (; t < count; ++t) {
    float f = hz[t] / rate;
    if (!(f > 0.0f)) f = 0.0f;
    float w[W];
    _TickWords<MODE, float>(f, r[t], c[t], fOff, w);
    for (unsigned int k = 0; k < WORDS; ++k) row[k][t] = w[k];
  }
}

unsigned int CFilterChannel::TickWords(int mode) {
  return WithMode(mode, 0u, [](auto m) { return TickWordCount<decltype(m)::value>(); });
}

unsigned int CFilterChannel::FrequencyWords(int mode) {
  return WithMode(mode, 0u, [](auto m) { return FrequencyWordCount<decltype(m)::value>(); });
}

void CFilterChannel::ComputeTickWords(int mode, const float* hz, const float* r, const float* c, float rate,
                                      unsigned int count, unsigned int words, float* const* out) {
  WithMode(mode, 0, [&](auto m) {
    constexpr int M = decltype(m)::value;
    if constexpr (TickWordCount<M>() > 0) {
      if (words == TickWordCount<M>()) {
        _TickWordsRun<M, TickWordCount<M>()>(hz, r, c, rate, count, out);
      } else if (words == FrequencyWordCount<M>()) {
        _TickWordsRun<M, FrequencyWordCount<M>()>(hz, r, c, rate, count, out);
      }
    }
    return 0;
  });
}

void CFilterChannel::SetSettingWords(int mode, float r, float c) {
  // The setting words do not depend on the frequency: any will do.
  WithMode(mode, 0, [&](auto m) {
    constexpr int M = decltype(m)::value;
    if constexpr (TickWordCount<M>() > 0) {
      float words[MAX_TICK_WORDS];
      _TickWords<M, float>(0.0f, r, c, 0.0f, words);
      SetTickWords<M, FrequencyWordCount<M>(), TickWordCount<M>()>(words);
    }
    return 0;
  });
}

void CFilterChannel::Compute(int mode, float f, float v, float r, float c, float sr, float carrierInc) {
  if (!(f > 0.0f)) f = 0.0f;
  if (!(sr > 0.0f)) sr = 1.0f;
  // The modes with tick words.
  const bool tickWords = WithMode(mode, false, [&](auto m) {
    constexpr int M = decltype(m)::value;
    if constexpr (TickWordCount<M>() > 0) {
      _ComputeTickWords<M>(f, r, c, sr);
      return true;
    }
    return false;
  });
  if (tickWords) return;
  const float w = SectionW(f);
  switch (mode) {
    case MODE_ACID_LP: {
      const float e = (f * sr - 2000.0f) / 8000.0f;
      float h;
      if (e < 0.0f) {
        h = 0.5f - 0.5f * c;
      } else if (e <= 1.0f) {
        const float u = 1.0f - e;
        h = 1.0f - (0.5f * c + 0.5f) * u * u * u;
      } else {
        h = 1.0f;
      }
      m_k = 0.63f * r * h;
      m_p = f < MAX_ACID_LP ? f : MAX_ACID_LP;
      m_g[0] = Damping(m_p, Clamp(2.0f * (1.0f - m_k), 0.02f, 1e30f));
      m_q = 3.5f * c + 0.01f;
      m_qn = (m_q + 1.0f) / m_q;
      break;
    }
    case MODE_ACID_BP: {
      const float e = (f * sr - 1000.0f) / 3000.0f;
      float h;
      if (e < 0.0f) {
        h = 0.5f;
      } else if (e <= 1.0f) {
        const float u = 1.0f - e;
        h = 1.0f - 0.5f * u * u * u;
      } else {
        h = 1.0f;
      }
      m_k = r * h;
      m_p = f < MAX_ONE_POLE ? f : MAX_ONE_POLE;
      m_g[0] = Damping(m_p, Clamp(2.0f * (1.0f - 0.93f * m_k), 0.02f, 1e30f));
      m_q = c + 0.01f;
      m_qn = (m_q + 1.0f) / m_q;
      break;
    }
    case MODE_BP48: {
      const float hi = (2.0f * c + 2.0f) * f;
      const float top = 22000.0f / sr;
      const float fH = hi < top ? hi : top;
      const float fL = f / (2.0f * c + 1.0f);
      const float q = 1.03f - 0.776f * r;
      m_w[0] = SectionW(fL);
      m_w[1] = SectionW(fL + 20.0f / sr);
      m_w[2] = SectionW(fH);
      m_w[3] = SectionW(fH + 20.0f / sr);
      for (unsigned int j = 0; j < 4; ++j) m_g[j] = Damping(m_w[j], q);
      break;
    }
    case MODE_RING_LP:
      m_w[0] = w;
      m_g[0] = Damping(w, Clamp(2.0f * (1.0f - 0.99f * r), 0.02f, 1e30f));
      m_a = Smoothing(w);
      m_c = c;
      m_inc = carrierInc;
      break;
    case MODE_FORMANT: {
      float F1, F2, F4;
      const float F3 = (c + 1.0f) * v * 3000.0f + 1600.0f;
      if (v >= 0.5f) {
        const float u = 2.0f * (v - 0.5f);
        F1 = 200.0f * u + 300.0f * c + 200.0f;
        F2 = -1350.0f * u + 1500.0f * c + 2250.0f;
        F4 = 600.0f * u - 500.0f * c + 1200.0f;
      } else {
        const float u = 2.0f * v;
        F1 = 500.0f + 300.0f * c - 300.0f * u;
        F2 = 1500.0f * u + 1500.0f * c + 750.0f;
        F4 = 3200.0f - 500.0f * c - 2000.0f * u;
      }
      const float q = Clamp(1.0f - r, 0.02f, 1.0f);
      const float F[4] = {F1, F2, F3, F4};
      for (unsigned int j = 0; j < 4; ++j) {
        m_w[j] = SectionW(F[j] / sr);
        m_g[j] = Damping(m_w[j], q);
      }
      break;
    }
    case MODE_NOTCH:
      m_notch.SetParams(f < MAX_EQ_FREQ ? f : MAX_EQ_FREQ, r, c);
      break;
    case MODE_PEAK:
      m_peak.SetParams(f < MAX_EQ_FREQ ? f : MAX_EQ_FREQ, r, c);
      break;
    case MODE_LOWSHELF:
    case MODE_HIGHSHELF: {
      float A;
      if (r <= 0.5f) {
        A = 3.0f * r * r + 0.25f;
      } else {
        const float d = r - 0.5f;
        A = (mode == MODE_LOWSHELF ? 5.0f : 7.0f) * d * d + 1.0f;
      }
      // The sine of w and d = 1 - cos w = 2 sin^2(w / 2), both from the
      // sine table: d written out keeps its digits at cutoffs of a few
      // hertz at the highest rates, where cos w rounds to 1.
      const float sn = TableSine(f);
      const float h = TableSine(0.5f * f);
      const double d = 2.0 * static_cast<double>(h) * static_cast<double>(h);
      const float prod = 2.0f * A * (1.0f - 0.9999f * c);
      const double beta = prod > 0.0f ? static_cast<double>(sn * std::sqrt(prod)) : 0.0;
      const double a = static_cast<double>(A);
      // With cos w = 1 - d: A + 1 + (A - 1) cos w = 2A - (A - 1) d,
      // A + 1 - (A - 1) cos w = 2 + (A - 1) d, A - 1 + (A + 1) cos w =
      // 2A - (A + 1) d and A - 1 - (A + 1) cos w = -2 + (A + 1) d.
      const double lowSum = 2.0 * a - (a - 1.0) * d;
      const double highSum = 2.0 + (a - 1.0) * d;
      const double lowMix = 2.0 * a - (a + 1.0) * d;
      const double highMix = -2.0 + (a + 1.0) * d;
      BIQUAD_COEFS& k = m_biquad;
      if (mode == MODE_LOWSHELF) {
        const double n = 1.0 / (lowSum + beta);
        k.a1 = -2.0 * lowMix * n;
        k.a2 = (lowSum - beta) * n;
        k.b0 = a * (highSum + beta) * n;
        k.b1 = 2.0 * a * highMix * n;
        k.b2 = a * (highSum - beta) * n;
      } else {
        const double n = 1.0 / (highSum + beta);
        k.a1 = 2.0 * highMix * n;
        k.a2 = (highSum - beta) * n;
        k.b0 = a * (lowSum + beta) * n;
        k.b1 = -2.0 * a * lowMix * n;
        k.b2 = a * (lowSum - beta) * n;
      }
      break;
    }
    case MODE_COMB_NEG:
    case MODE_COMB_POS: {
      float D = f > 0.0f ? 1.0f / f : static_cast<float>(m_useLen);
      if (D > static_cast<float>(m_useLen)) D = static_cast<float>(m_useLen);
      if (!(D >= MIN_COMB_DELAY)) D = MIN_COMB_DELAY;
      m_delay = static_cast<unsigned int>(D);
      m_frac = D - static_cast<float>(m_delay);
      if (m_delay >= m_useLen) m_delay = 0;  // a full line reads the oldest sample
      m_k = mode == MODE_COMB_NEG ? r : -r;
      m_a = 0.8f * c * c + 0.2f;
      break;
    }
    case MODE_BELL_COMB:
      m_bell.SetParams(f, r, c);
      break;
    default:
      break;
  }
}
