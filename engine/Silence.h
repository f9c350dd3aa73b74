#pragma once
// Tests for blocks of exact silence, which stages use to skip work whose
// result they know: +0.0 into a filter whose memories are all +0.0 gives
// +0.0 and leaves the memories as they were; and for runs of one value.
#include <cstdint>
#include <cstring>

#include "engine/Simd.h"
#include "engine/Vectorize.h"
#if defined(MORLAVINE_SSE2)
#include <emmintrin.h>
#endif

// Every sample of the block is +0.0 (all bits clear).
inline bool IsPositiveZeroBlock(const float* x, unsigned int n) {
  unsigned int i = 0;
#if defined(MORLAVINE_SSE2)
  // Sixteen samples a step, OR-ed together; a block with sound usually
  // answers after its first step.
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 4)));
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 8)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 12)));
    const __m128i zero = _mm_cmpeq_epi32(_mm_or_si128(a, b), _mm_setzero_si128());
    if (_mm_movemask_epi8(zero) != 0xFFFF) return false;
  }
#endif
  uint32_t bits = 0;
  for (; i < n; ++i) {
    uint32_t b;
    std::memcpy(&b, &x[i], sizeof(b));
    bits |= b;
  }
  return bits == 0;
}

// Every sample of the block is +0 or -0 (a bus the router gives none of an
// oscillator holds x times 0: -0 where x is negative). Sixty-four samples
// a step, so that a block with sound answers after its first step.
MORLAVINE_VECTORIZE inline bool IsZeroBlock(const float* __restrict x, unsigned int n) {
  const unsigned int run = 64;
  unsigned int i = 0;
  for (; i + run <= n; i += run) {
    uint32_t bits = 0;
#pragma GCC unroll 4
    for (unsigned int k = 0; k < run; ++k) {
      uint32_t b;
      std::memcpy(&b, x + i + k, sizeof(b));
      bits |= b;
    }
    if (bits << 1) return false;
  }
  uint32_t bits = 0;
  for (; i < n; ++i) {
    uint32_t b;
    std::memcpy(&b, x + i, sizeof(b));
    bits |= b;
  }
  return (bits << 1) == 0;
}

// The first index in from..to-1 whose value is not == v (NaN never is),
// or to when there is none.
inline unsigned int EndOfRun(const float* x, unsigned int from, unsigned int to, float v) {
  unsigned int i = from;
#if defined(MORLAVINE_SSE2)
  // Four values a step; the step holding a change is searched one by one.
  const __m128 value = _mm_set1_ps(v);
  for (; i + 4 <= to; i += 4)
    if (_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(x + i), value)) != 15) break;
#endif
  for (; i < to; ++i)
    if (!(x[i] == v)) break;
  return i;
}
