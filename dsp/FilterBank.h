#pragma once
// The filter bank behind the oscillator and bus filters: 24 filter kernels
// selected by mode (0 = off). A filter module computes, once per control
// tick, a frequency, resonance and control value and hands them to one
// CFilterChannel per channel, which derives the active kernel's coefficients
// and then runs the kernel on every sample. The kernels keep their state in
// the voice's filter block: all kernels share the first words of the block,
// the combs use it as their delay lines.

#include <cmath>
#include <type_traits>

#include "dsp/FilterKernels.h"
#include "engine/Simd.h"
#include "tables/Tables.h"

namespace FilterBank {

enum : int {
  MODE_OFF = 0,
  MODE_ANALOG_LP1 = 1,
  MODE_ANALOG_LP2 = 2,
  MODE_LP24 = 3,
  MODE_BP24 = 4,
  MODE_HP24 = 5,
  MODE_LP12 = 6,
  MODE_BP12 = 7,
  MODE_HP12 = 8,
  MODE_ACID_LP = 9,
  MODE_ACID_BP = 10,
  MODE_BP48 = 11,
  MODE_RING_LP = 12,
  MODE_FORMANT = 13,
  MODE_ALLPASS2 = 14,
  MODE_ALLPASS4 = 15,
  MODE_ALLPASS8 = 16,
  MODE_NOTCH = 17,
  MODE_PEAK = 18,
  MODE_LOWSHELF = 19,
  MODE_HIGHSHELF = 20,
  MODE_LP6 = 21,
  MODE_COMB_NEG = 22,
  MODE_COMB_POS = 23,
  MODE_BELL_COMB = 24,
  MODE_COUNT = 25
};

// Applies X to each kernel mode, 1..24: one list for every switch that
// turns a mode number into a compile-time mode.
#define FILTER_BANK_MODES(X)                                                                   \
  X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) \
      X(18) X(19) X(20) X(21) X(22) X(23) X(24)

// Calls fn(std::integral_constant<int, M>()) for a kernel mode M (1..24) and
// returns what it returns; any other mode returns fallback. For the calls
// that pick a compile-time mode and test it with `if constexpr`.
template <class R, class FN>
inline R WithMode(int mode, R fallback, FN&& fn) {
  switch (mode) {
#define FILTER_MODE_CASE(M) \
  case M:                   \
    return fn(std::integral_constant<int, M>());
    FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
    default:
      return fallback;
  }
}

// The highest cutoff pitch a module hands on (21.1 kHz), and the lowest comb
// pitch (the period of pitch 15 sizes the comb lines).
const float MAX_CUTOFF_PITCH = 136.0f;
const float LOWEST_COMB_PITCH = 15.0f;
// Words at the start of a block that a reset clears: every kernel but the
// combs keeps its state in them.
const unsigned int RESET_WORDS = 20;
static_assert(BIQUAD_COEFS::WORDS <= RESET_WORDS, "a reset clears the biquads' outputs in double too");
// Words a block holds beyond its three comb lines.
const unsigned int EXTRA_WORDS = 39;

inline bool IsCombMode(int mode) { return mode == MODE_COMB_NEG || mode == MODE_COMB_POS || mode == MODE_BELL_COMB; }

// The mode stored as a float setting, truncated toward zero; anything that
// is not a kernel (negative, above 24, not a number) gives a value outside
// 1..24, which passes the signal unchanged.
inline int ModeFromSetting(float v) {
  if (!(v > -1.0f && v < 4096.0f)) return MODE_COUNT;
  return static_cast<int>(v);
}

// Tuning constants of the filter modules, from the tuning table.
struct TUNING {
  float tuneTableScaler;  // tuning-table entries per semitone
  float maxTime;          // the period of pitch 15 in seconds: the longest comb delay
};
// Builds the tuning table first when needed.
TUNING ComputeTuning();

// Frequency in Hz of a pitch through the tuning table; the index is clamped
// into the table, NaN reads entry 0. (Inline: the filters call it at every
// control tick whose cutoff moved.)
inline float PitchToHz(float pitch, float scaler) {
  const float f = pitch * scaler;
  if (!(f > 0.0f)) return Tables::TUNE_TABLE[0];
  if (f >= static_cast<float>(Tables::TUNE_TABLE_SIZEM1)) return Tables::TUNE_TABLE[Tables::TUNE_TABLE_SIZEM1];
  return Tables::TUNE_TABLE[static_cast<unsigned int>(f)];
}

// The pitch MODE works at for cutoff pitch P (0..136); the formant mode
// takes P / 136 as its vowel position instead.
template <int MODE>
inline float ModePitchOf(float P) {
  if constexpr (MODE == MODE_ANALOG_LP1) return P / 136.0f * 117.0f + 20.0f;
  else if constexpr (MODE == MODE_ANALOG_LP2) return P / 136.0f * 110.0f + 50.0f;
  else if constexpr (MODE == MODE_ACID_LP) return P / 136.0f * 100.0f + 50.0f;
  else if constexpr (MODE == MODE_ACID_BP) return P / 136.0f * 110.0f + 40.0f;
  else if constexpr (MODE == MODE_COMB_NEG || MODE == MODE_COMB_POS || MODE == MODE_BELL_COMB)
    return P * 125.0f / 136.0f + 15.0f;
  else return P;
}
// ModePitchOf of a mode number (P itself outside 1..24).
inline float ModePitch(int mode, float P) {
  return WithMode(mode, P, [P](auto m) { return ModePitchOf<decltype(m)::value>(P); });
}
// PitchToHz(ModePitch(mode, P[t]), scaler) of count pitches into hz: the
// table indices in one loop the compiler vectorises, then the look-ups.
void ModePitchesToHz(int mode, const float* P, unsigned int count, float scaler, float* hz);

// Comb line length for a rate: ceil(maxTime x rate), at least 1.
unsigned int LineLength(float maxTime, float rate);

}  // namespace FilterBank
// The coefficients and gains of a kernel that keeps its state in the first
// words of the block, as values of T: float for one channel, Simd::F4 for
// four channels side by side (each lane one channel). Each kernel reads its
// own subset; the rest stay 0.
template <class T>
struct FILTER_COEFS {
  T w[4], g[4];
  T p, r, c, k, q, qn, a;
  T G, bias, fb, norm;  // analog lp1
  T inc;                // ring carrier increment
  T apA, apB;           // all-pass coefficients
  T inGain, outGain;
  Simd::Mask<T> gainOn{};
};

// How a run applies the kernel gains: not at all, on every channel, or per
// lane as each channel's flag says (the loops for the first two test no
// flag per sample).
enum FILTER_GAINS : int { GAINS_OFF = 0, GAINS_ON = 1, GAINS_MASK = 2 };

// The damping of the state-variable sections of the 24 dB and 12 dB modes
// when it is held for a run (see CFilterChannel::FixedDamping).
template <class T>
struct FILTER_DAMPING {
  T g1, g2;
};

// One channel of a filter module: the coefficients of the active kernel, the
// kernel gains and the binding to the voice's state block.
class CFilterChannel {
 public:
  // Gains around every kernel but "lp 6db": input scaled before the
  // recursion, output after it, when the flag is on.
  void SetGains(float in, float out, bool on) {
    m_inGain = in;
    m_outGain = out;
    m_gainOn = on;
  }
  bool GainsOn() const { return m_gainOn; }
  // Comb line length at the module's rate.
  void SetLineLength(unsigned int len) { m_len = len; }

  // Points the kernels at a state block of bytes bytes and at the voice's
  // comb write indices (one) and bell-comb write indices (three). Returns
  // whether the block can serve mode: a block too small for the comb lines
  // shortens them, and one too small for anything serves nothing.
  // lap: the voice's record of whether the comb lines have been written all
  // the way round since the comb started (0: not yet, see COMB_LAP below);
  // null when the lines hold samples throughout (a cleared block).
  bool Bind(int mode, float* block, unsigned int bytes, unsigned int* combIndex, unsigned int* bellIndex,
            unsigned int* lap = nullptr);

  // Coefficients of mode from the frequency f (cycles per sample at rate sr;
  // the acid modes also use it in Hz), the vowel position v (formant), the
  // resonance r, the control value c and, for "ring lp", the carrier's phase
  // increment.
  void Compute(int mode, float f, float v, float r, float c, float sr, float carrierInc);
  // Takes another channel's coefficients (same mode, same settings).
  void CopyCoefficients(const CFilterChannel& other);

  // Tick words: the coefficients the kernel of a mode reads that a control
  // tick sets, for the modes whose coefficients are plain arithmetic on the
  // tick's frequency, resonance and control (no table, no libm call). A
  // filter pass can compute them for many ticks at once, four ticks per
  // SIMD step, and hand each tick's words to the channel instead of calling
  // Compute: both run one body (_TickWords), so the coefficients are the
  // same bits. The words that depend on the frequency come first; the rest
  // (the setting words) follow the resonance and control alone, so a pass
  // whose resonance and control hold still sets them once
  // (SetSettingWords) and takes only the frequency words tick by tick.
  static constexpr unsigned int MAX_TICK_WORDS = 6;
  // How many tick words MODE has (0: its ticks go through Compute).
  template <int MODE>
  static constexpr unsigned int TickWordCount() {
    using namespace FilterBank;
    if constexpr (MODE == MODE_ANALOG_LP1) return 6;
    else if constexpr (MODE == MODE_ANALOG_LP2 || MODE == MODE_LP24 || MODE == MODE_HP24 || MODE == MODE_BP12)
      return 4;
    else if constexpr (MODE == MODE_BP24) return 5;
    else if constexpr (MODE == MODE_LP12 || MODE == MODE_HP12) return 3;
    else if constexpr (MODE >= MODE_ALLPASS2 && MODE <= MODE_ALLPASS8) return 3;
    else if constexpr (MODE == MODE_LP6) return 1;
    else return 0;
  }
  // How many of them depend on the frequency (the first ones).
  template <int MODE>
  static constexpr unsigned int FrequencyWordCount() {
    using namespace FilterBank;
    if constexpr (MODE == MODE_ANALOG_LP2 || MODE == MODE_LP12 || MODE == MODE_HP12 || MODE == MODE_LP6) return 1;
    else if constexpr (MODE == MODE_BP24) return 3;
    else if constexpr (TickWordCount<MODE>() > 0) return 2;
    else return 0;
  }
  // TickWordCount and FrequencyWordCount of a mode number (0 outside 1..24).
  static unsigned int TickWords(int mode);
  static unsigned int FrequencyWords(int mode);
  // The first words tick words of count ticks (TickWords(mode) or
  // FrequencyWords(mode) of them) into out[0 .. words - 1][t]: tick t's
  // frequency is hz[t] / rate (cycles per sample at rate), its resonance
  // r[t] and its control c[t]; exactly what Compute(mode, hz[t] / rate, v,
  // r[t], c[t], rate, carrier) sets. Nothing for a mode without tick words.
  static void ComputeTickWords(int mode, const float* hz, const float* r, const float* c, float rate,
                               unsigned int count, unsigned int words, float* const* out);
  // Sets the setting words of mode for resonance r and control c (what
  // Compute sets of them).
  void SetSettingWords(int mode, float r, float c);
  // Takes tick words FROM .. TO - 1 of MODE from w[FROM .. TO - 1] into the
  // coefficients.
  template <int MODE, unsigned int FROM = 0, unsigned int TO = TickWordCount<MODE>()>
  void SetTickWords(const float* w) {
    using namespace FilterBank;
    static_assert(FROM <= TO && TO <= TickWordCount<MODE>(), "a mode's words");
    auto put = [w](unsigned int k, float& field) {
      if (k >= FROM && k < TO) field = w[k];
    };
    if constexpr (MODE == MODE_ANALOG_LP1) {
      put(0, m_w[0]);
      put(1, m_g[0]);
      put(2, m_G);
      put(3, m_bias);
      put(4, m_fb);
      put(5, m_norm);
    } else if constexpr (MODE == MODE_ANALOG_LP2) {
      put(0, m_p);
      put(1, m_k);
      put(2, m_q);
      put(3, m_qn);
    } else if constexpr (MODE >= MODE_LP24 && MODE <= MODE_HP12) {
      constexpr unsigned int F = FrequencyWordCount<MODE>();
      put(0, m_w[0]);
      if constexpr (MODE <= MODE_HP24) put(1, m_w[1]);
      if constexpr (MODE == MODE_BP24 || MODE == MODE_BP12) put(F - 1, m_a);
      put(F, m_r);
      put(F + 1, m_c);
    } else if constexpr (MODE >= MODE_ALLPASS2 && MODE <= MODE_ALLPASS8) {
      put(0, m_apA);
      put(1, m_apB);
      put(2, m_k);
    } else if constexpr (MODE == MODE_LP6) {
      put(0, m_a);
    }
  }

  // One sample through the kernel of MODE; MODE outside 1..24 passes it.
  template <int MODE>
  inline float Step(float x);
  // n samples of x through the kernel of MODE, in place.
  template <int MODE>
  inline void Run(float* __restrict x, unsigned int n);

  // Named state words of the kernels that keep their whole state in the
  // first words of the block. A state-variable section takes three words
  // (previous input, band, low), a one-pole two (previous input, previous
  // output), a first-order all-pass one.
  enum : unsigned int {
    SVF_WORDS = 3,
    POLE_WORDS = 2,
    LP6_Y = 0,
    // analog lp1: two sections, then the last two outputs (the feedback)
    ALP1_SVF1 = 0, ALP1_SVF2 = 3, ALP1_Y1 = 6, ALP1_Y2 = 7,
    // analog lp2: four one-poles, then the output fed back
    ALP2_POLE1 = 0, ALP2_POLE2 = 2, ALP2_POLE3 = 4, ALP2_POLE4 = 6, ALP2_FEEDBACK = 8,
    // 24 dB: section, smoothed band, section, smoothed band, compensation
    F24_SVF1 = 0, F24_BAND1 = 3, F24_SVF2 = 4, F24_BAND2 = 7, F24_COMPENSATION = 8,
    // 12 dB: section, smoothed band, compensation
    F12_SVF = 0, F12_BAND = 3, F12_COMPENSATION = 4,
    // acid lp: feedback, three one-poles, section, output one-pole
    ACIDLP_FEEDBACK = 0, ACIDLP_POLE1 = 1, ACIDLP_SVF = 7, ACIDLP_OUT_POLE = 10,
    // acid bp: feedback, four one-poles, section
    ACIDBP_FEEDBACK = 0, ACIDBP_POLE1 = 1, ACIDBP_SVF = 9,
    // bp 48: four sections, then the outputs of the first three
    BP48_SVF1 = 0, BP48_E1 = 12, BP48_E2 = 13, BP48_E3 = 14,
    // ring lp: section, smoothed output, carrier phase
    RING_SVF = 0, RING_Y = 3, RING_PHASE = 4,
    // formant: four sections
    FORMANT_SVF1 = 0,
    // all-pass: feedback, then the stages
    AP_FEEDBACK = 0, AP_STAGE1 = 1
  };

  // How many words at the start of the bound block make up the whole state
  // of MODE's kernel; 0 for the kernels that work on the block itself (the
  // biquads, the combs and their lines). A run of such a kernel can hold
  // its state in locals: loaded once, kept in registers through the
  // samples, stored once.
  template <int MODE>
  static constexpr unsigned int StateWords() {
    using namespace FilterBank;
    if constexpr (MODE == MODE_LP6) return 1;
    else if constexpr (MODE == MODE_ANALOG_LP1) return 8;
    else if constexpr (MODE == MODE_ANALOG_LP2 || (MODE >= MODE_LP24 && MODE <= MODE_HP24)) return 9;
    else if constexpr ((MODE >= MODE_LP12 && MODE <= MODE_HP12) || MODE == MODE_RING_LP) return 5;
    else if constexpr (MODE == MODE_ACID_LP || MODE == MODE_ACID_BP || MODE == MODE_FORMANT) return 12;
    else if constexpr (MODE == MODE_BP48) return 15;
    else if constexpr (MODE >= MODE_ALLPASS2 && MODE <= MODE_ALLPASS8) return 7;
    else return 0;
  }
  // The state words of a kernel with StateWords<MODE>() > 0 out of the
  // bound block into st, and back.
  template <int MODE>
  void LoadState(float* st) const {
    for (unsigned int k = 0; k < StateWords<MODE>(); ++k) st[k] = m_s[k];
  }
  template <int MODE>
  void StoreState(const float* st) const {
    for (unsigned int k = 0; k < StateWords<MODE>(); ++k) m_s[k] = st[k];
  }
  // The bound state block.
  float* State() const { return m_s; }
  // n samples of x through MODE with the state words held in st (see
  // StateWords), in place.
  template <int MODE>
  MORLAVINE_ALWAYS_INLINE void RunState(float* st, float* __restrict x, unsigned int n) {
    if (FixedDamping<MODE>()) {
      _RunState<MODE, true>(st, x, n);
    } else {
      _RunState<MODE, false>(st, x, n);
    }
  }
  // Two channels with their own state words in one pass: their recursions
  // do not depend on each other, so the processor runs them side by side.
  template <int MODE>
  static MORLAVINE_ALWAYS_INLINE void RunStatePair(CFilterChannel& c0, CFilterChannel& c1, float* s0, float* s1,
                                  float* __restrict x0, float* __restrict x1, unsigned int n) {
    if (c0.FixedDamping<MODE>() && c1.FixedDamping<MODE>()) {
      _RunStatePair<MODE, true>(c0, c1, s0, s1, x0, x1, n);
    } else {
      _RunStatePair<MODE, false>(c0, c1, s0, s1, x0, x1, n);
    }
  }

  // The kernels of StateWords<MODE>() > 0 as one body over the value type
  // T: float runs this channel, Simd::F4 four channels in its lanes with
  // the same operations in the same order, so each lane gives the bits of
  // its channel run alone (dsp/FilterLanes.h).
  //
  // The coefficients of MODE gathered from ch[0] (float) or ch[0..3] (F4).
  template <int MODE, class T>
  static FILTER_COEFS<T> Coefs(const CFilterChannel* const* ch) {
    FILTER_COEFS<T> k{};
    GatherCoefs<MODE, T, GAINS_MASK>(ch, k);
    return k;
  }
  // The same into k, writing only the words the kernel of MODE reads when
  // it applies the gains as GAINS says (FILTER_GAINS).
  template <int MODE, class T, int GAINS>
  static void GatherCoefs(const CFilterChannel* const* ch, FILTER_COEFS<T>& k);
  // The damping of the state-variable sections of the 24 dB and 12 dB
  // modes. It follows the resonance compensation from sample to sample
  // through 0.2 x control x compensation; with the control at 0 that term
  // is 0 whatever the compensation (which is finite), so the damping is
  // the same on every sample of a run and is computed once for it.
  template <int MODE>
  bool FixedDamping() const {
    using namespace FilterBank;
    return MODE >= MODE_LP24 && MODE <= MODE_HP12 && m_c == 0.0f;
  }
  // The damping at a compensation of 1: the damping of every sample when
  // it is held, and of every sample whose carried compensation is at most
  // 1 otherwise (zeros for the other modes).
  template <int MODE, class T>
  static FILTER_DAMPING<T> HeldDamping(const FILTER_COEFS<T>& k) {
    using namespace FilterBank;
    const float m = 1.0f;
    if constexpr (MODE < MODE_LP24 || MODE > MODE_HP12) {
      return FILTER_DAMPING<T>{T(0.0f), T(0.0f)};
    } else if constexpr (MODE >= MODE_LP24 && MODE <= MODE_HP24) {
      const T q = 2.0f - 1.94f * (k.r - 0.2f * k.c * m);
      return FILTER_DAMPING<T>{Damping(k.w[0], q), Damping(k.w[1], q)};
    } else {
      T q = 2.0f * (1.0f - (k.r - 0.2f * k.c * m));
      q = Simd::Select(q < 0.02f, T(0.02f), q);
      return FILTER_DAMPING<T>{Damping(k.w[0], q), T(0.0f)};
    }
  }
  // One sample through the kernel of MODE on the state words s; d: the
  // damping at a compensation of 1 (HeldDamping), which FIXED takes for
  // every sample (see FixedDamping); GAINS: how the gains apply
  // (GAINS_MASK: as k.gainOn says).
  template <int MODE, bool FIXED, int GAINS, class T>
  static MORLAVINE_ALWAYS_INLINE T Kernel(const FILTER_COEFS<T>& k, T* s, T x, const FILTER_DAMPING<T>& d);

 private:
  // State-variable section on words s[0..2] (previous input, band, low).
  template <class T>
  struct SVF {
    T low, band, damp;  // damp = g * band' + l + l': the high output is x - damp
  };
  template <class T>
  static MORLAVINE_ALWAYS_INLINE SVF<T> Svf(T* s, T w, T g, T x) {
    const T u = s[0], b = s[1], l = s[2];
    const T h = (u + x) * 0.25f - (g * b + l);
    const T b2 = b + w * h;
    const T l2 = l + w * b2;
    s[0] = x;
    s[1] = b2;
    s[2] = l2;
    return SVF<T>{l + l2, b2, g * b2 + l + l2};
  }
  // One-pole section on words s[0..1] (previous input, previous output).
  template <class T>
  static MORLAVINE_ALWAYS_INLINE T OnePole(T* s, T p, T x) {
    const T y = p * (x + 0.3f * s[0]) + (1.0f - p) * s[1];
    s[0] = x;
    s[1] = y;
    return y;
  }
  // First-order all-pass section on word *s.
  template <class T>
  static MORLAVINE_ALWAYS_INLINE T AllPass(T* s, T k, T x) {
    const T y = *s - k * x;
    *s = k * y + x;
    return y;
  }
  // Damping of a section from its frequency term and quality.
  template <class T>
  static MORLAVINE_ALWAYS_INLINE T Damping(T w, T q) {
    return (w + 2.0f) * (2.0f - w) * q / (2.0f * (q * w + 2.0f - w));
  }
  // Resonance compensation carried from the previous sample, bounded.
  template <class T>
  static MORLAVINE_ALWAYS_INLINE T Compensation(T m) {
    return Simd::Select(m > 1.0f, Simd::Select(m < 1e8f, m, T(1e8f)), T(1.0f));
  }
  // The ring carrier's cosine at phase ph (0..1) from the sine table.
  static inline float RingCosine(float ph) {
    ph += 0.25f;
    ph -= std::floor(ph);
    float fi = ph * static_cast<float>(Tables::SINE_TABLE_SIZEM1);
    if (!(fi >= 0.0f)) fi = 0.0f;
    unsigned int j = static_cast<unsigned int>(fi);
    if (j >= Tables::SINE_TABLE_SIZEM1) j = Tables::SINE_TABLE_SIZEM1 - 1;
    return Tables::SINE_TABLE[j] + (Tables::SINE_TABLE[j + 1] - Tables::SINE_TABLE[j]) * (fi - static_cast<float>(j));
  }
  inline float _Comb(float x) const;
  // The tick words of MODE in the order SetTickWords takes them, from the
  // frequency f (0 where it is not above 0), the resonance r, the control c
  // and fOff = 20 / rate (the offset of the 24 dB modes' second section);
  // T: float for one tick, Simd::F4 for four (FilterBank.cpp).
  template <int MODE, class T>
  static void _TickWords(T f, T r, T c, T fOff, T* w);
  // Compute of a mode with tick words (f and sr as Compute has made them).
  template <int MODE>
  void _ComputeTickWords(float f, float r, float c, float sr);
  // ComputeTickWords of MODE, the first WORDS words.
  template <int MODE, unsigned int WORDS>
  static void _TickWordsRun(const float* hz, const float* r, const float* c, float rate, unsigned int count,
                            float* const* out);
  // The sample loops over state words in locals; FIXED: the damping is
  // computed once for the run (see FixedDamping).
  template <int MODE, bool FIXED>
  MORLAVINE_ALWAYS_INLINE void _RunState(float* st, float* __restrict x, unsigned int n) {
    const CFilterChannel* self = this;
    const FILTER_COEFS<float> k = Coefs<MODE, float>(&self);
    if (m_gainOn) {
      _RunLoop<MODE, FIXED, GAINS_ON>(k, st, x, n);
    } else {
      _RunLoop<MODE, FIXED, GAINS_OFF>(k, st, x, n);
    }
  }
  template <int MODE, bool FIXED>
  static MORLAVINE_ALWAYS_INLINE void _RunStatePair(CFilterChannel& c0, CFilterChannel& c1, float* s0, float* s1,
                                   float* __restrict x0, float* __restrict x1, unsigned int n) {
    const CFilterChannel* p0 = &c0;
    const CFilterChannel* p1 = &c1;
    const FILTER_COEFS<float> k0 = Coefs<MODE, float>(&p0);
    const FILTER_COEFS<float> k1 = Coefs<MODE, float>(&p1);
    if (c0.m_gainOn && c1.m_gainOn) {
      _RunPairLoop<MODE, FIXED, GAINS_ON>(k0, k1, s0, s1, x0, x1, n);
    } else if (!c0.m_gainOn && !c1.m_gainOn) {
      _RunPairLoop<MODE, FIXED, GAINS_OFF>(k0, k1, s0, s1, x0, x1, n);
    } else {
      _RunPairLoop<MODE, FIXED, GAINS_MASK>(k0, k1, s0, s1, x0, x1, n);
    }
  }
  // The loops themselves, inlined into the caller so that the state words
  // it holds in locals (see StateWords) stay in registers across runs.
  template <int MODE, bool FIXED, int GAINS>
  static MORLAVINE_ALWAYS_INLINE void _RunLoop(const FILTER_COEFS<float>& coefs, float* st, float* __restrict x,
                                               unsigned int n) {
    const FILTER_COEFS<float>& k = coefs;
    const FILTER_DAMPING<float> d = HeldDamping<MODE>(k);
    for (unsigned int i = 0; i < n; ++i) x[i] = Kernel<MODE, FIXED, GAINS>(k, st, x[i], d);
  }
  template <int MODE, bool FIXED, int GAINS>
  static MORLAVINE_ALWAYS_INLINE void _RunPairLoop(const FILTER_COEFS<float>& coefs0,
                                                   const FILTER_COEFS<float>& coefs1, float* st0, float* st1,
                                                   float* __restrict x0, float* __restrict x1, unsigned int n) {
    const FILTER_COEFS<float>& k0 = coefs0;
    const FILTER_COEFS<float>& k1 = coefs1;
    const FILTER_DAMPING<float> d0 = HeldDamping<MODE>(k0), d1 = HeldDamping<MODE>(k1);
    for (unsigned int i = 0; i < n; ++i) {
      x0[i] = Kernel<MODE, FIXED, GAINS>(k0, st0, x0[i], d0);
      x1[i] = Kernel<MODE, FIXED, GAINS>(k1, st1, x1[i], d1);
    }
  }
  // One sample of a kernel that works on the block itself (the biquads and
  // the combs), gains included.
  template <int MODE>
  inline float _BlockStep(float x);
  // The biquad of a biquad mode (notch, peak, the shelves).
  static constexpr bool IsBiquad(int mode) {
    return mode == FilterBank::MODE_NOTCH || mode == FilterBank::MODE_PEAK || mode == FilterBank::MODE_LOWSHELF ||
           mode == FilterBank::MODE_HIGHSHELF;
  }
  template <int MODE>
  const BIQUAD_COEFS& _Biquad() const {
    if constexpr (MODE == FilterBank::MODE_NOTCH) {
      return m_notch.coefs;
    } else if constexpr (MODE == FilterBank::MODE_PEAK) {
      return m_peak.coefs;
    } else {
      return m_biquad;
    }
  }

  float* m_s = nullptr;
  unsigned int* m_combIndex = nullptr;
  unsigned int* m_combLap = nullptr;
  unsigned int m_len = 1;      // line length at the module's rate
  unsigned int m_useLen = 1;   // line length the bound block holds
  float m_inGain = 1.0f;
  float m_outGain = 1.0f;
  bool m_gainOn = false;

  // Coefficients of the active kernel (each kernel uses its own subset).
  float m_w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_g[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_p = 0.0f;       // one-pole coefficient
  float m_r = 0.0f;       // resonance
  float m_c = 0.0f;       // control
  float m_k = 0.0f;       // feedback
  float m_q = 0.0f;       // saturation drive
  float m_qn = 1.0f;      // saturation normaliser
  float m_a = 0.0f;       // smoothing coefficient
  float m_G = 0.0f;       // analog lp1 input gain
  float m_bias = 0.0f;    // analog lp1 input offset
  float m_fb = 0.0f;      // analog lp1 feedback
  float m_norm = 1.0f;    // analog lp1 post-clip gain
  float m_inc = 0.0f;     // ring carrier increment
  float m_apA = 0.0f, m_apB = 0.0f;
  unsigned int m_delay = 0;  // comb delay, whole samples
  float m_frac = 0.0f;       // comb delay, fraction
  BIQUAD_COEFS m_biquad = {1.0, 0.0, 0.0, 0.0, 0.0};
  CEqNotch m_notch;
  CEqPeak m_peak;
  CBellComb m_bell;
};

inline float CFilterChannel::_Comb(float x) const {
  float* line = m_s;
  const int len = static_cast<int>(m_useLen);
  const int w = static_cast<int>(*m_combIndex);
  int i = w - static_cast<int>(m_delay);
  if (i < 0) i += len;
  const int im1 = i == 0 ? len - 1 : i - 1;
  const int im2 = im1 == 0 ? len - 1 : im1 - 1;
  const int ip1 = i + 1 == len ? 0 : i + 1;
  float y0, y1, y2, ym1;
  if (!m_combLap || *m_combLap) {
    y0 = line[i], y1 = line[im1], y2 = line[im2], ym1 = line[ip1];
  } else {
    // First lap: only the positions before the write index hold samples.
    y0 = CombTap(line, i, w), y1 = CombTap(line, im1, w), y2 = CombTap(line, im2, w), ym1 = CombTap(line, ip1, w);
  }
  const float c1 = (y1 - ym1) * 0.5f;
  const float v = y0 - y1;
  const float s = c1 + v;
  const float t = s + v + (y2 - y0) * 0.5f;
  const float fr = m_frac;
  const float out = ((t * fr - (s + t)) * fr + c1) * fr + y0;
  float* damp = line + len + 1;
  const float z = (1.0f - m_a) * out + m_a * *damp;
  *damp = z;
  line[w] = x - 0.999f * m_k * z;
  if (w + 1 >= len) {
    *m_combIndex = 0;
    if (m_combLap) *m_combLap = 1;
  } else {
    *m_combIndex = static_cast<unsigned int>(w + 1);
  }
  return out;
}

template <int MODE, class T, int GAINS>
void CFilterChannel::GatherCoefs(const CFilterChannel* const* ch, FILTER_COEFS<T>& k) {
  using namespace FilterBank;
  // One coefficient of every channel (f reads it from a channel).
  auto get = [ch](auto f) -> T {
    if constexpr (std::is_same<T, float>::value) {
      return f(*ch[0]);
    } else {
      return T::Set(f(*ch[0]), f(*ch[1]), f(*ch[2]), f(*ch[3]));
    }
  };
  constexpr bool SVF_MODE = MODE == MODE_ANALOG_LP1 || (MODE >= MODE_LP24 && MODE <= MODE_HP12) ||
                            MODE == MODE_BP48 || MODE == MODE_RING_LP || MODE == MODE_FORMANT;
  constexpr unsigned int SECTIONS = MODE == MODE_BP48 || MODE == MODE_FORMANT ? 4 : MODE >= MODE_LP24 && MODE <= MODE_HP24 ? 2 : 1;
  if constexpr (SVF_MODE) {
    k.w[0] = get([](const CFilterChannel& c) { return c.m_w[0]; });
    if constexpr (SECTIONS > 1) k.w[1] = get([](const CFilterChannel& c) { return c.m_w[1]; });
    if constexpr (SECTIONS > 2) {
      k.w[2] = get([](const CFilterChannel& c) { return c.m_w[2]; });
      k.w[3] = get([](const CFilterChannel& c) { return c.m_w[3]; });
    }
  }
  if constexpr (MODE == MODE_ANALOG_LP1 || MODE == MODE_ACID_LP || MODE == MODE_ACID_BP || MODE == MODE_BP48 ||
                MODE == MODE_RING_LP || MODE == MODE_FORMANT) {
    k.g[0] = get([](const CFilterChannel& c) { return c.m_g[0]; });
    if constexpr (SECTIONS > 2) {
      k.g[1] = get([](const CFilterChannel& c) { return c.m_g[1]; });
      k.g[2] = get([](const CFilterChannel& c) { return c.m_g[2]; });
      k.g[3] = get([](const CFilterChannel& c) { return c.m_g[3]; });
    }
  }
  if constexpr (MODE == MODE_ANALOG_LP2 || MODE == MODE_ACID_LP || MODE == MODE_ACID_BP) {
    k.p = get([](const CFilterChannel& c) { return c.m_p; });
    k.k = get([](const CFilterChannel& c) { return c.m_k; });
    k.q = get([](const CFilterChannel& c) { return c.m_q; });
    k.qn = get([](const CFilterChannel& c) { return c.m_qn; });
  }
  if constexpr (MODE >= MODE_LP24 && MODE <= MODE_HP12) {
    k.r = get([](const CFilterChannel& c) { return c.m_r; });
  }
  if constexpr ((MODE >= MODE_LP24 && MODE <= MODE_HP12) || MODE == MODE_RING_LP) {
    k.c = get([](const CFilterChannel& c) { return c.m_c; });
  }
  if constexpr (MODE == MODE_LP6 || MODE == MODE_BP24 || MODE == MODE_BP12 || MODE == MODE_RING_LP) {
    k.a = get([](const CFilterChannel& c) { return c.m_a; });
  }
  if constexpr (MODE == MODE_ANALOG_LP1) {
    k.G = get([](const CFilterChannel& c) { return c.m_G; });
    k.bias = get([](const CFilterChannel& c) { return c.m_bias; });
    k.fb = get([](const CFilterChannel& c) { return c.m_fb; });
    k.norm = get([](const CFilterChannel& c) { return c.m_norm; });
  }
  if constexpr (MODE == MODE_RING_LP) k.inc = get([](const CFilterChannel& c) { return c.m_inc; });
  if constexpr (MODE >= MODE_ALLPASS2 && MODE <= MODE_ALLPASS8) {
    k.k = get([](const CFilterChannel& c) { return c.m_k; });
    k.apA = get([](const CFilterChannel& c) { return c.m_apA; });
    k.apB = get([](const CFilterChannel& c) { return c.m_apB; });
  }
  if constexpr (MODE != MODE_LP6 && GAINS != GAINS_OFF) {
    k.inGain = get([](const CFilterChannel& c) { return c.m_inGain; });
    k.outGain = get([](const CFilterChannel& c) { return c.m_outGain; });
  }
  if constexpr (MODE != MODE_LP6 && GAINS == GAINS_MASK) {
    if constexpr (std::is_same<T, float>::value) {
      k.gainOn = ch[0]->m_gainOn;
    } else {
      k.gainOn = Simd::MaskOf(ch[0]->m_gainOn, ch[1]->m_gainOn, ch[2]->m_gainOn, ch[3]->m_gainOn);
    }
  }
}

template <int MODE, bool FIXED, int GAINS, class T>
MORLAVINE_ALWAYS_INLINE T CFilterChannel::Kernel(const FILTER_COEFS<T>& k, T* s, T x, const FILTER_DAMPING<T>& d) {
  using namespace FilterBank;
  static_assert(StateWords<MODE>() > 0, "a kernel with its state in the first words of the block");
  if constexpr (MODE == MODE_LP6) {
    const T y = (1.0f - k.a) * x + k.a * s[LP6_Y];
    s[LP6_Y] = y;
    return y;
  } else {
    if constexpr (GAINS == GAINS_ON) {
      x = x * k.inGain;
    } else if constexpr (GAINS == GAINS_MASK) {
      x = Simd::Select(k.gainOn, x * k.inGain, x);
    }
    T y;
    if constexpr (MODE == MODE_ANALOG_LP1) {
      const T u = (x + k.bias) * k.G - k.fb * (s[ALP1_Y1] + 0.5f * s[ALP1_Y2]);
      T a = Simd::Abs(u);
      a = Simd::Select(a > 2.0f, T(2.0f), a);
      T sat = a * (1.0f - 0.25f * a);
      sat = Simd::Select(u < 0.0f, -sat, sat);
      const T v = sat * k.norm;
      const SVF<T> s1 = Svf(s + ALP1_SVF1, k.w[0], k.g[0], v);
      const SVF<T> s2 = Svf(s + ALP1_SVF2, k.w[0], k.g[0], s1.low);
      y = s2.low;
      s[ALP1_Y2] = s[ALP1_Y1];
      s[ALP1_Y1] = y;
    } else if constexpr (MODE == MODE_ANALOG_LP2) {
      const T xin = x - k.k * s[ALP2_FEEDBACK];
      const T y1 = OnePole(s + ALP2_POLE1, k.p, xin);
      const T y2 = OnePole(s + ALP2_POLE2, k.p, y1);
      const T t = k.q * y2;
      const T at = Simd::Abs(t);
      const T sat = t * k.qn / (1.0f / (t * t + at + 1.0f) + at);
      const T y3 = OnePole(s + ALP2_POLE3, k.p, sat);
      const T y4 = OnePole(s + ALP2_POLE4, k.p, y3);
      s[ALP2_FEEDBACK] = y4;
      y = 0.4f * y4;
    } else if constexpr (MODE >= MODE_LP24 && MODE <= MODE_HP24) {
      T g1 = d.g1, g2 = d.g2;
      if constexpr (!FIXED) {
        // A compensation of 1 (in every lane) gives the damping d holds.
        if (Simd::Any(s[F24_COMPENSATION] > 1.0f)) {
          const T m = Compensation(s[F24_COMPENSATION]);
          const T q = 2.0f - 1.94f * (k.r - 0.2f * k.c * m);
          g1 = Damping(k.w[0], q);
          g2 = Damping(k.w[1], q);
        }
      }
      const SVF<T> s1 = Svf(s + F24_SVF1, k.w[0], g1, x);
      if constexpr (MODE == MODE_LP24) {
        y = Svf(s + F24_SVF2, k.w[1], g2, s1.low).low;
      } else if constexpr (MODE == MODE_BP24) {
        const T b1 = (1.0f - k.a) * 2.0f * s1.band + k.a * s[F24_BAND1];
        s[F24_BAND1] = b1;
        const SVF<T> s2 = Svf(s + F24_SVF2, k.w[1], g2, b1);
        y = (1.0f - k.a) * 2.0f * s2.band + k.a * s[F24_BAND2];
        s[F24_BAND2] = y;
      } else {
        const T h1 = x - s1.damp;
        const SVF<T> s2 = Svf(s + F24_SVF2, k.w[1], g2, h1);
        y = h1 - s2.damp;
      }
      s[F24_COMPENSATION] = 16.0f * s1.band;
    } else if constexpr (MODE >= MODE_LP12 && MODE <= MODE_HP12) {
      T g = d.g1;
      if constexpr (!FIXED) {
        if (Simd::Any(s[F12_COMPENSATION] > 1.0f)) {
          const T m = Compensation(s[F12_COMPENSATION]);
          T q = 2.0f * (1.0f - (k.r - 0.2f * k.c * m));
          q = Simd::Select(q < 0.02f, T(0.02f), q);
          g = Damping(k.w[0], q);
        }
      }
      const SVF<T> s1 = Svf(s + F12_SVF, k.w[0], g, x);
      if constexpr (MODE == MODE_LP12) {
        y = s1.low;
      } else if constexpr (MODE == MODE_BP12) {
        y = (1.0f - k.a) * 2.0f * s1.band + k.a * s[F12_BAND];
        s[F12_BAND] = y;
      } else {
        y = x - s1.damp;
      }
      s[F12_COMPENSATION] = 16.0f * s1.band;
    } else if constexpr (MODE == MODE_ACID_LP) {
      T v = x - k.k * s[ACIDLP_FEEDBACK];
      v = OnePole(s + ACIDLP_POLE1, k.p, v);
      v = OnePole(s + ACIDLP_POLE1 + POLE_WORDS, k.p, v);
      v = OnePole(s + ACIDLP_POLE1 + 2 * POLE_WORDS, k.p, v);
      const T z = Svf(s + ACIDLP_SVF, k.p, k.g[0], v).low;
      s[ACIDLP_FEEDBACK] = z;
      const T t = k.q * z;
      const T at = Simd::Abs(t);
      const T R = ((at + 3.0f) * at + 6.0f) * at + 12.0f;
      const T sat = t * k.qn * R / (R * at + 24.0f);
      y = OnePole(s + ACIDLP_OUT_POLE, k.p, sat);
    } else if constexpr (MODE == MODE_ACID_BP) {
      T v = x - k.k * s[ACIDBP_FEEDBACK];
      v = OnePole(s + ACIDBP_POLE1, k.p, v);
      v = OnePole(s + ACIDBP_POLE1 + POLE_WORDS, k.p, v);
      v = OnePole(s + ACIDBP_POLE1 + 2 * POLE_WORDS, k.p, v);
      v = OnePole(s + ACIDBP_POLE1 + 3 * POLE_WORDS, k.p, v);
      s[ACIDBP_FEEDBACK] = v;
      const T t = k.q * v;
      const T t2 = t * t;
      const T sat = t * k.qn / (1.0f + t + t2 + t2 * t * 0.5f + t2 * t2 * (1.0f / 6.0f));
      y = 0.6f * (sat - Svf(s + ACIDBP_SVF, k.p, k.g[0], sat).damp);
    } else if constexpr (MODE == MODE_BP48) {
      const T e1 = x - Svf(s + BP48_SVF1, k.w[0], k.g[0], x).damp;
      const T e2 = e1 - Svf(s + BP48_SVF1 + SVF_WORDS, k.w[1], k.g[1], s[BP48_E1]).damp;
      const T e3 = Svf(s + BP48_SVF1 + 2 * SVF_WORDS, k.w[2], k.g[2], s[BP48_E2]).low;
      y = Svf(s + BP48_SVF1 + 3 * SVF_WORDS, k.w[3], k.g[3], s[BP48_E3]).low;
      s[BP48_E1] = e1;
      s[BP48_E2] = e2;
      s[BP48_E3] = e3;
    } else if constexpr (MODE == MODE_RING_LP) {
      const T lp = Svf(s + RING_SVF, k.w[0], k.g[0], x).low;
      const T m = Simd::Abs(lp + 1.0f) + lp;
      const T cosv = Simd::Map(s[RING_PHASE], RingCosine);
      T phase = s[RING_PHASE] + k.inc;
      phase = phase - Simd::Floor(phase);
      s[RING_PHASE] = phase;
      const T r = cosv * m * k.c + lp * m * (1.0f - k.c);
      y = (1.0f - k.a) * r + k.a * s[RING_Y];
      s[RING_Y] = y;
    } else if constexpr (MODE == MODE_FORMANT) {
      y = 2.0f * (Svf(s + FORMANT_SVF1, k.w[0], k.g[0], x).band +
                  Svf(s + FORMANT_SVF1 + SVF_WORDS, k.w[1], k.g[1], x).band +
                  Svf(s + FORMANT_SVF1 + 2 * SVF_WORDS, k.w[2], k.g[2], x).band +
                  Svf(s + FORMANT_SVF1 + 3 * SVF_WORDS, k.w[3], k.g[3], x).band);
    } else if constexpr (MODE >= MODE_ALLPASS2 && MODE <= MODE_ALLPASS8) {
      // Two, four or six stages: the first half on apA, the rest on apB.
      T v = x - k.k * s[AP_FEEDBACK];
      T* st = s + AP_STAGE1;
      if constexpr (MODE == MODE_ALLPASS2) {
        v = AllPass(st, k.apA, v);
        v = AllPass(st + 1, k.apB, v);
      } else if constexpr (MODE == MODE_ALLPASS4) {
        v = AllPass(st, k.apA, v);
        v = AllPass(st + 1, k.apA, v);
        v = AllPass(st + 2, k.apB, v);
        v = AllPass(st + 3, k.apB, v);
      } else {
        v = AllPass(st, k.apA, v);
        v = AllPass(st + 1, k.apA, v);
        v = AllPass(st + 2, k.apA, v);
        v = AllPass(st + 3, k.apB, v);
        v = AllPass(st + 4, k.apB, v);
        v = AllPass(st + 5, k.apB, v);
      }
      s[AP_FEEDBACK] = v;
      y = x - v;
    }
    if constexpr (GAINS == GAINS_ON) {
      y = y * k.outGain;
    } else if constexpr (GAINS == GAINS_MASK) {
      y = Simd::Select(k.gainOn, y * k.outGain, y);
    }
    return y;
  }
}

template <int MODE>
inline float CFilterChannel::_BlockStep(float x) {
  using namespace FilterBank;
  if (m_gainOn) x *= m_inGain;
  float y;
  if constexpr (IsBiquad(MODE)) {
    _Biquad<MODE>().Run(m_s, &x, 1, 1.0f, 1.0f);
    y = x;
  } else if constexpr (MODE == MODE_COMB_NEG || MODE == MODE_COMB_POS) {
    y = _Comb(x);
  } else {
    m_bell.Filter(x);
    y = x;
  }
  if (m_gainOn) y *= m_outGain;
  return y;
}

template <int MODE>
inline float CFilterChannel::Step(float x) {
  if constexpr (MODE < 1 || MODE > 24) {
    return x;
  } else if constexpr (StateWords<MODE>() > 0) {
    const CFilterChannel* self = this;
    const FILTER_COEFS<float> k = Coefs<MODE, float>(&self);
    return Kernel<MODE, false, GAINS_MASK>(k, m_s, x, HeldDamping<MODE>(k));
  } else {
    return _BlockStep<MODE>(x);
  }
}

template <int MODE>
inline void CFilterChannel::Run(float* __restrict x, unsigned int n) {
  if constexpr (MODE < 1 || MODE > 24) {
    return;
  } else if constexpr (StateWords<MODE>() > 0) {
    float st[StateWords<MODE>()];
    LoadState<MODE>(st);
    RunState<MODE>(st, x, n);
    StoreState<MODE>(st);
  } else if constexpr (IsBiquad(MODE)) {
    _Biquad<MODE>().Run(m_s, x, n, m_gainOn ? m_inGain : 1.0f, m_gainOn ? m_outGain : 1.0f);
  } else {
    for (unsigned int i = 0; i < n; ++i) x[i] = _BlockStep<MODE>(x[i]);
  }
}
