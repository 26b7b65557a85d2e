// Counting and finding one byte value in a large text, 32 bytes at a time
// where the processor has SSE2 (every x86-64 does): the whole-file line list
// (SfreadList) counts and then finds every newline of a file, one line in
// perhaps 30 bytes, and a call of the C library's memchr per line takes a
// third longer over the whole read (bench/slib/lists_bench).  The plain
// forms in whole_text.h, built on memchr, say what these must return; the
// tests hold the one to the other.  Internal to the library.
#ifndef SLIB_BYTE_SCAN_H
#define SLIB_BYTE_SCAN_H

#include <stddef.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "whole_text.h"

namespace slib {

// countByte's result (whole_text.h).
inline size_t countByteFast(const char *p, size_t n, char c) {
#if defined(__SSE2__)
  size_t count = 0, i = 0;
  const __m128i wanted = _mm_set1_epi8(c);
  while (n - i >= 16) {
    // Each lane counts to at most 255 before the lanes are summed.
    size_t blocks = (n - i) / 16;
    if (blocks > 255) blocks = 255;
    __m128i lanes = _mm_setzero_si128();
    for (size_t b = 0; b < blocks; b++, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, wanted));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
  return count + countByte(p + i, n - i, c);
#else
  return countByte(p, n, c);
#endif
}

// forEachByte's calls and result (whole_text.h).
template <typename Found>
inline bool forEachByteFast(const char *p, size_t n, char c, Found found) {
#if defined(__SSE2__)
  size_t i = 0;
  const __m128i wanted = _mm_set1_epi8(c);
  for (; n - i >= 32; i += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
    const unsigned lowMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted)));
    const unsigned highMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted)));
    for (unsigned mask = lowMask | highMask << 16; mask != 0; mask &= mask - 1)
      if (!found(i + static_cast<size_t>(__builtin_ctz(mask)))) return false;
  }
  return forEachByte(p + i, n - i, c, [&](size_t at) { return found(i + at); });
#else
  return forEachByte(p, n, c, found);
#endif
}

}  // namespace slib

#endif
