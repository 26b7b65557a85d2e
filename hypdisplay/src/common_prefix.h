// How many leading bytes two texts share: the one-line display's first look
// at a new line, which mostly repeats the hypothesis on display up to its
// last words.  The fast form compares eight bytes at a time; the plain form
// is the byte loop that says what it must return, and the tests and the fuzz
// target hold the one to the other.
#ifndef HYPDISPLAY_COMMON_PREFIX_H
#define HYPDISPLAY_COMMON_PREFIX_H

#include <stddef.h>

// The number of leading bytes that a and b have in common, up to count (of
// each, every one of which may be read).
size_t commonPrefix(const char *a, const char *b, size_t count);

// The same, a byte at a time.
inline size_t commonPrefixPlain(const char *a, const char *b, size_t count) {
  size_t i = 0;
  while (i < count && a[i] == b[i]) i++;
  return i;
}

#endif
