#pragma once
// Whether the vectorised fast paths are compiled: with SSE2 (every x86-64
// target), unless the build asks for the plain bodies alone
// (-DMORLAVINE_NO_SIMD=ON in CMake, which CI builds and tests so that the
// plain code stays compiled and correct on every other target). Each fast
// path sits beside its plain loop and gives its results bit for bit; code
// tests it with `#if defined(MORLAVINE_SSE2)`.
#if defined(__SSE2__) && !defined(MORLAVINE_NO_SIMD)
#define MORLAVINE_SSE2 1
#endif

// Simd::F4: four floats that take every operation lane by lane, for code
// written once over a value type (float, or F4 for four independent
// channels side by side). Each operation rounds as the same float operation
// does on one lane (IEEE add, subtract, multiply, divide; compares false on
// NaN; Select, Abs and negation touch no other bits), so a lane of F4 code
// gives the bits of the float code. The SSE2 body and the plain body (the
// one -DMORLAVINE_NO_SIMD builds) give the same bits.

#include <cmath>

// A small step of a per-sample loop that must be inlined whatever the
// compiler's size estimate says: an outlined step keeps the loop's state
// in memory.
#if defined(__GNUC__)
#define MORLAVINE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define MORLAVINE_ALWAYS_INLINE inline
#endif

#if defined(MORLAVINE_SSE2)
#include <emmintrin.h>
#endif

namespace Simd {

#if defined(MORLAVINE_SSE2)

// Four lane conditions: all bits set where true.
struct M4 {
  __m128 v;
};

struct F4 {
  __m128 v;
  F4() : v(_mm_setzero_ps()) {}
  F4(float a) : v(_mm_set1_ps(a)) {}  // every lane a
  explicit F4(__m128 a) : v(a) {}
  static F4 Set(float a, float b, float c, float d) { return F4(_mm_setr_ps(a, b, c, d)); }
  static F4 Load(const float* p) { return F4(_mm_loadu_ps(p)); }
  void Store(float* p) const { _mm_storeu_ps(p, v); }
};

inline F4 operator+(F4 a, F4 b) { return F4(_mm_add_ps(a.v, b.v)); }
inline F4 operator-(F4 a, F4 b) { return F4(_mm_sub_ps(a.v, b.v)); }
inline F4 operator*(F4 a, F4 b) { return F4(_mm_mul_ps(a.v, b.v)); }
inline F4 operator/(F4 a, F4 b) { return F4(_mm_div_ps(a.v, b.v)); }
inline F4 operator-(F4 a) { return F4(_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))); }
inline M4 operator<(F4 a, F4 b) { return M4{_mm_cmplt_ps(a.v, b.v)}; }
inline M4 operator>(F4 a, F4 b) { return M4{_mm_cmpgt_ps(a.v, b.v)}; }
inline M4 operator>=(F4 a, F4 b) { return M4{_mm_cmpge_ps(a.v, b.v)}; }
inline M4 operator<=(F4 a, F4 b) { return M4{_mm_cmple_ps(a.v, b.v)}; }
// m ? a : b in each lane.
inline F4 Select(M4 m, F4 a, F4 b) { return F4(_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))); }
inline F4 Abs(F4 a) { return F4(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)); }
// Whether any lane is true.
inline bool Any(M4 m) { return _mm_movemask_ps(m.v) != 0; }
// Lanes from four conditions.
inline M4 MaskOf(bool a, bool b, bool c, bool d) {
  return M4{_mm_castsi128_ps(_mm_setr_epi32(a ? -1 : 0, b ? -1 : 0, c ? -1 : 0, d ? -1 : 0))};
}
// Rows a, b, c, d become the columns: lane j of the results holds element j
// of each input in turn.
inline void Transpose4(F4& a, F4& b, F4& c, F4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

#else

struct M4 {
  bool v[4];
};

struct F4 {
  float v[4];
  F4() : v{0.0f, 0.0f, 0.0f, 0.0f} {}
  F4(float a) : v{a, a, a, a} {}  // every lane a
  static F4 Set(float a, float b, float c, float d) {
    F4 r;
    r.v[0] = a;
    r.v[1] = b;
    r.v[2] = c;
    r.v[3] = d;
    return r;
  }
  static F4 Load(const float* p) { return Set(p[0], p[1], p[2], p[3]); }
  void Store(float* p) const {
    for (unsigned int j = 0; j < 4; ++j) p[j] = v[j];
  }
};

#define MORLAVINE_F4_BINARY(OP)                                   \
  inline F4 operator OP(F4 a, F4 b) {                             \
    for (unsigned int j = 0; j < 4; ++j) a.v[j] = a.v[j] OP b.v[j]; \
    return a;                                                     \
  }
MORLAVINE_F4_BINARY(+)
MORLAVINE_F4_BINARY(-)
MORLAVINE_F4_BINARY(*)
MORLAVINE_F4_BINARY(/)
#undef MORLAVINE_F4_BINARY
#define MORLAVINE_F4_COMPARE(OP)                                  \
  inline M4 operator OP(F4 a, F4 b) {                             \
    M4 m;                                                         \
    for (unsigned int j = 0; j < 4; ++j) m.v[j] = a.v[j] OP b.v[j]; \
    return m;                                                     \
  }
MORLAVINE_F4_COMPARE(<)
MORLAVINE_F4_COMPARE(>)
MORLAVINE_F4_COMPARE(>=)
MORLAVINE_F4_COMPARE(<=)
#undef MORLAVINE_F4_COMPARE
inline F4 operator-(F4 a) {
  for (unsigned int j = 0; j < 4; ++j) a.v[j] = -a.v[j];
  return a;
}
inline F4 Select(M4 m, F4 a, F4 b) {
  for (unsigned int j = 0; j < 4; ++j) a.v[j] = m.v[j] ? a.v[j] : b.v[j];
  return a;
}
inline F4 Abs(F4 a) {
  for (unsigned int j = 0; j < 4; ++j) a.v[j] = std::fabs(a.v[j]);
  return a;
}
inline bool Any(M4 m) { return m.v[0] || m.v[1] || m.v[2] || m.v[3]; }
inline M4 MaskOf(bool a, bool b, bool c, bool d) { return M4{{a, b, c, d}}; }
inline void Transpose4(F4& a, F4& b, F4& c, F4& d) {
  F4* r[4] = {&a, &b, &c, &d};
  for (unsigned int i = 0; i < 4; ++i)
    for (unsigned int j = i + 1; j < 4; ++j) {
      const float t = r[i]->v[j];
      r[i]->v[j] = r[j]->v[i];
      r[j]->v[i] = t;
    }
}

#endif

// Every lane through a float function f (for steps that only exist per
// value, such as a table look-up).
template <class FN>
inline F4 Map(F4 a, FN f) {
  float t[4];
  a.Store(t);
  for (unsigned int j = 0; j < 4; ++j) t[j] = f(t[j]);
  return F4::Load(t);
}
// std::floor in each lane.
inline F4 Floor(F4 a) {
  return Map(a, [](float x) { return std::floor(x); });
}

// The same operations on one float, so that code over a value type reads
// alike for both.
inline float Select(bool m, float a, float b) { return m ? a : b; }
inline bool Any(bool m) { return m; }
inline float Abs(float a) { return std::fabs(a); }
inline float Floor(float a) { return std::floor(a); }
template <class FN>
inline float Map(float a, FN f) {
  return f(a);
}

// The condition type of a value type: bool for float, M4 for F4.
template <class T>
struct MASK_OF {
  using Type = bool;
};
template <>
struct MASK_OF<F4> {
  using Type = M4;
};
template <class T>
using Mask = typename MASK_OF<T>::Type;

}  // namespace Simd
