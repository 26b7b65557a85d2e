// Finding where a line ends: the first newline or NUL byte, 32 bytes at a
// time where the processor has SSE2 (every x86-64 does).  Internal to the
// library, and shared with the programs of this kit that take lines where
// their input's buffer holds them (readln_internal.h).
#ifndef SLIB_LINE_END_H
#define SLIB_LINE_END_H

#include <stddef.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slib {

#if defined(__SSE2__)
// Bit i set when byte i of the 16 is a newline or a NUL byte: the smaller of
// a byte and the byte xor newline is 0 for just those two.
inline unsigned lineEndBits(__m128i bytes) {
  const __m128i zero = _mm_min_epu8(_mm_xor_si128(bytes, _mm_set1_epi8('\n')), bytes);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(zero, _mm_setzero_si128())));
}
#endif

// The first newline or NUL byte of the span, or null.
inline const char *lineEnd(const char *start, size_t span) {
#if defined(__SSE2__)
  // 32 bytes at a time while they lie in the span, then 16, then singly.
  size_t i = 0;
  for (; i + 32 <= span; i += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start + i + 16));
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i either =
        _mm_min_epu8(_mm_min_epu8(_mm_xor_si128(low, nl), low), _mm_min_epu8(_mm_xor_si128(high, nl), high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(either, _mm_setzero_si128())) != 0) {
      const unsigned found = lineEndBits(low) | lineEndBits(high) << 16;
      return start + i + __builtin_ctz(found);
    }
  }
  if (i + 16 <= span) {
    const unsigned found = lineEndBits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(start + i)));
    if (found != 0) return start + i + __builtin_ctz(found);
    i += 16;
  }
  for (; i < span; i++)
    if (start[i] == '\n' || start[i] == '\0') return start + i;
  return nullptr;
#else
  const char *end = static_cast<const char *>(memchr(start, '\n', span));
  if (end != nullptr) span = static_cast<size_t>(end - start);
  const char *nul = static_cast<const char *>(memchr(start, '\0', span));
  return nul != nullptr ? nul : end;
#endif
}

}  // namespace slib

#endif  // SLIB_LINE_END_H
