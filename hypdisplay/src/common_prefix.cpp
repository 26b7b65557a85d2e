// Eight bytes at a time: the first differing byte of two words is the lowest
// set byte of their exclusive or in memory order.

#include "common_prefix.h"

#include <stdint.h>
#include <string.h>

size_t commonPrefix(const char *a, const char *b, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (const uint64_t differ = x ^ y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return i + static_cast<size_t>(__builtin_ctzll(differ)) / 8;
#else
      return i + static_cast<size_t>(__builtin_clzll(differ)) / 8;
#endif
    }
  }
  return i + commonPrefixPlain(a + i, b + i, count - i);
}
