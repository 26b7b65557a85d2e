/*
 * Rewrites text for messages one step at a time. Printable ASCII is copied. Any other byte is
 * decoded as UTF-8, and a whole character is kept only when shownAsIs passes it. A character that
 * is refused gives one '?', and so does each byte that begins no character.
 */
#include "shown_text.h"

#include <stdint.h>

namespace {

// The length of the UTF-8 character at p (at most avail bytes) and its code
// point; 0 when the bytes begin none (overlong, surrogate, beyond U+10FFFF).
size_t decode(const unsigned char *p, size_t avail, uint32_t *code) {
  size_t length;
  uint32_t value, least;
  // The lead byte sets the length and the value bits it carries; a continuation byte (0x80 to
  // 0xbf) or 0xf8 and above begins nothing.
  if (p[0] >= 0xc0 && p[0] < 0xe0) {
    length = 2, value = p[0] & 0x1f, least = 0x80;
  } else if (p[0] >= 0xe0 && p[0] < 0xf0) {
    length = 3, value = p[0] & 0x0f, least = 0x800;
  } else if (p[0] >= 0xf0 && p[0] < 0xf8) {
    length = 4, value = p[0] & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is refused, so no byte past avail is read.
  if (length > avail) return 0;
  for (size_t i = 1; i < length; i++) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    value = value << 6 | (p[i] & 0x3f);
  }
  // least refuses overlong forms: C0 80 decodes to 0, below 0x80.
  if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  *code = value;
  return length;
}

bool shownAsIs(uint32_t code) {
  if (code >= 0x80 && code < 0xa0) return false;  // C1 controls
  if (code == 0x061c || code == 0x200e || code == 0x200f) return false;
  if (code >= 0x202a && code <= 0x202e) return false;
  if (code >= 0x2066 && code <= 0x2069) return false;
  return true;
}

}  // namespace

std::string shownText(const std::string &text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t size = text.size();
  std::string shown;
  for (size_t at = 0; at < size;) {
    if (p[at] >= 0x20 && p[at] < 0x7f) {
      shown += static_cast<char>(p[at++]);
      continue;
    }
    uint32_t code;
    // Bytes below 0x80 that reach here are C0 controls or DEL, so they skip decoding and become
    // '?'.
    const size_t length = p[at] < 0x80 ? 0 : decode(p + at, size - at, &code);
    if (length == 0) {
      shown += '?';
      at++;
    } else {
      // A refused character is one '?' whatever its length: U+202E, three bytes E2 80 AE, gives a
      // single mark.
      shown += shownAsIs(code) ? text.substr(at, length) : "?";
      at += length;
    }
  }
  return shown;
}
