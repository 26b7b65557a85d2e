// Sixteen bytes at a time as two 8-byte words: the first differing byte of
// two words is the lowest set byte of their exclusive or in memory order.

#include "common_prefix.h"

#include <stdint.h>
#include <string.h>

namespace {

inline uint64_t load(const char *p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return word;
}

// The first differing byte of two words that differ (differ = their
// exclusive or).
inline size_t firstDifference(uint64_t differ) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<size_t>(__builtin_ctzll(differ)) / 8;
#else
  return static_cast<size_t>(__builtin_clzll(differ)) / 8;
#endif
}

}  // namespace

size_t commonPrefix(const char *a, const char *b, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const uint64_t low = load(a + i) ^ load(b + i), high = load(a + i + 8) ^ load(b + i + 8);
    if ((low | high) != 0) return i + (low != 0 ? firstDifference(low) : 8 + firstDifference(high));
  }
  if (i + 8 <= count) {
    if (const uint64_t differ = load(a + i) ^ load(b + i)) return i + firstDifference(differ);
    i += 8;
  }
  if (i == count || count < 8) return i + commonPrefixPlain(a + i, b + i, count - i);
  // The last 8 bytes, of which those before i are known equal.
  const size_t last = count - 8;
  const uint64_t differ = load(a + last) ^ load(b + last);
  return differ != 0 ? last + firstDifference(differ) : count;
}
