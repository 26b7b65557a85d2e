// Shown forms and column counts.  Only words with a byte outside printable
// ASCII come here: the display takes the others as they are.

#include "words.h"

#include <stdint.h>
#include <string.h>
#include <wchar.h>

namespace {

inline bool printableAscii(unsigned char c) {
  return c >= 0x20 && c < 0x7f;
}

// The bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069): the C library gives them no columns, as marks that do
// not print, but a terminal that honours them reorders what follows, so one
// word could rearrange the whole screen line.
inline bool bidiControl(uint32_t code) {
  return (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

// The length of the valid UTF-8 character at p (at most avail bytes) and its
// code point, or 0 when p does not begin one: a stray continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF, or a sequence cut
// short.
size_t decode(const unsigned char *p, size_t avail, uint32_t *code) {
  const unsigned char c = p[0];
  size_t length;
  uint32_t value, least;
  if (c < 0x80) {
    *code = c;
    return 1;
  } else if (c >= 0xc2 && c <= 0xdf) {
    length = 2, value = c & 0x1f, least = 0x80;
  } else if (c >= 0xe0 && c <= 0xef) {
    length = 3, value = c & 0x0f, least = 0x800;
  } else if (c >= 0xf0 && c <= 0xf4) {
    length = 4, value = c & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (length > avail) return 0;
  for (size_t i = 1; i < length; i++) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    value = value << 6 | (p[i] & 0x3f);
  }
  if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  *code = value;
  return length;
}

size_t showUtf8(const unsigned char *word, size_t bytes, unsigned char *shown) {
  size_t from = 0, to = 0;
  while (from < bytes) {
    const unsigned char c = word[from];
    if (printableAscii(c)) {
      shown[to++] = c;
      from++;
      continue;
    }
    uint32_t code;
    const size_t length = c < 0x80 ? 0 : decode(word + from, bytes - from, &code);
    if (length == 0) {  // a control byte, or a byte that begins no character
      shown[to++] = '?';
      from++;
    } else if (wcwidth(static_cast<wchar_t>(code)) < 0 || bidiControl(code)) {  // not printable, or reordering
      shown[to++] = '?';
      from += length;
    } else {
      memcpy(shown + to, word + from, length);
      to += length;
      from += length;
    }
  }
  return to;
}

}  // namespace

size_t showWord(const char *word, size_t bytes, char *shown, bool utf8) {
  const unsigned char *w = reinterpret_cast<const unsigned char *>(word);
  if (utf8) return showUtf8(w, bytes, reinterpret_cast<unsigned char *>(shown));
  for (size_t i = 0; i < bytes; i++) shown[i] = w[i] < 0x20 || (w[i] >= 0x7f && w[i] < 0xa0) ? '?' : word[i];
  return bytes;
}

int wordColumns(const char *word, size_t bytes, bool utf8) {
  if (!utf8) return static_cast<int>(bytes);
  const unsigned char *w = reinterpret_cast<const unsigned char *>(word);
  int columns = 0;
  for (size_t i = 0; i < bytes;) {
    uint32_t code;
    const size_t length = decode(w + i, bytes - i, &code);
    if (length == 0) {  // not a shown form; counted as "?" would be
      columns++;
      i++;
      continue;
    }
    if (code >= 0x80) {
      const int width = wcwidth(static_cast<wchar_t>(code));
      columns += width > 0 ? width : 0;
    } else {
      columns++;
    }
    i += length;
  }
  return columns;
}

size_t fitColumns(const char *shown, size_t bytes, bool utf8, int limit, int *columns) {
  if (!utf8) {
    const size_t take =
        bytes < static_cast<size_t>(limit > 1 ? limit : 1) ? bytes : static_cast<size_t>(limit > 1 ? limit : 1);
    *columns = static_cast<int>(take);
    return take;
  }
  const unsigned char *w = reinterpret_cast<const unsigned char *>(shown);
  size_t at = 0;
  int taken = 0;
  while (at < bytes) {
    uint32_t code;
    size_t length = decode(w + at, bytes - at, &code);
    int width = 1;  // "?" stands for what does not decode
    if (length == 0) {
      length = 1;
    } else if (code >= 0x80) {
      width = wcwidth(static_cast<wchar_t>(code));
      if (width < 0) width = 1;
    }
    if (width > 0 && at > 0 && taken + width > limit) break;
    taken += width;
    at += length;
  }
  *columns = taken;
  return at;
}
