// What the readers that turn a whole text into one block share: counting
// and finding given byte values in a run of bytes, 16 bytes at a time where
// the processor has SSE2 (every x86-64 does), byte by byte elsewhere; and
// asking for large pages for a large new block.  Internal to the library.
#ifndef SLIB_WHOLE_TEXT_H
#define SLIB_WHOLE_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slib {

// The number of bytes equal to c among the n bytes at p.
inline size_t countByte(const char *p, size_t n, char c) {
  size_t count = 0, i = 0;
#if defined(__SSE2__)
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
#endif
  for (; i < n; i++) count += p[i] == c;
  return count;
}

// Calls found(i) for every i below n, in increasing order, at which the byte
// p[i] is a or b; stops as soon as found returns false.  Returns false when
// it was stopped.  found may change the bytes it is called for (and those
// before them), never those after.
template <typename Found>
inline bool forEachOf(const char *p, size_t n, char a, char b, Found found) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i wantedA = _mm_set1_epi8(a), wantedB = _mm_set1_epi8(b);
  for (; n - i >= 32; i += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
    const unsigned lowMask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(low, wantedA), _mm_cmpeq_epi8(low, wantedB))));
    const unsigned highMask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(high, wantedA), _mm_cmpeq_epi8(high, wantedB))));
    for (unsigned mask = lowMask | highMask << 16; mask != 0; mask &= mask - 1)
      if (!found(i + static_cast<size_t>(__builtin_ctz(mask)))) return false;
  }
#endif
  for (; i < n; i++)
    if ((p[i] == a || p[i] == b) && !found(i)) return false;
  return true;
}

// Writes a pointer that is not going to be read again soon: past the
// caches where the processor can, so that writing a large block of them does
// not first read every line of it.  storesDone() orders them before what
// follows.
inline void storeOnce(void *place, const void *value) {
#if defined(__SSE2__) && defined(__x86_64__)
  _mm_stream_si64(static_cast<long long *>(place), reinterpret_cast<long long>(value));
#else
  *static_cast<const void **>(place) = value;
#endif
}

inline void storesDone() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Asks the system to back a new block of size bytes with large pages,
// before anything is written there: a block of hundreds of megabytes then
// costs hundreds of page faults instead of tens of thousands.  The request
// covers every page that the block touches, so that a block that has its
// own mapping stays one mapping, which the allocator can still extend in
// place.  Only a hint: where it is not taken, nothing changes.
inline void preferLargePages(void *block, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t page = 4096, large = 2u << 20;
  if (size < 4 * large) return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

// The line list of the length bytes of a regular file from offset start,
// read once through stream straight into their place after the pointer
// table, given the number of newlines counted among them beforehand and
// whether the last of them is a newline.  Should the bytes read not match
// what was counted (the file changed meanwhile), they are listed afresh.
char **listOfCountedFile(FILE *stream, int start, int length, size_t newlines, bool ended, int *count);

}  // namespace slib

#endif  // SLIB_WHOLE_TEXT_H
