// The bytes of the updates read so far, gathered in memory and written to
// standard output in one write(2), so that the terminal gets them at once
// and cheaply.
#ifndef HYPDISPLAY_OUTPUT_H
#define HYPDISPLAY_OUTPUT_H

#include <stddef.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The pending bytes; owned by output.cpp, appended to by the inline
// functions below.
struct PendingOutput {
  char *bytes;
  size_t length;
  size_t capacity;
};
extern struct PendingOutput pendingOutput;

// Appends bytes when they do not fit: grows the buffer, or writes out what is
// pending first once the buffer is at its largest.
void outputBytesSlow(const char *bytes, size_t count);

// Appends bytes to the pending output.
inline void outputBytes(const char *bytes, size_t count) {
  PendingOutput &out = pendingOutput;
  if (count >= out.capacity - out.length) {  // also with no buffer yet
    outputBytesSlow(bytes, count);
    return;
  }
  memcpy(out.bytes + out.length, bytes, count);
  out.length += count;
}

// Appends one byte when the buffer is full (or missing).
void outputCharSlow(char byte);

// Appends one byte.
inline void outputChar(char byte) {
  PendingOutput &out = pendingOutput;
  if (out.length < out.capacity) {
    out.bytes[out.length++] = byte;
    return;
  }
  outputCharSlow(byte);
}

// Appends one piece of the display: a blank, carriage return or newline
// (lead), then a word of count bytes, of which readable bytes (count or
// more) may be read: a short word is then moved as one block of 16, a
// piece of a line as four.
__attribute__((always_inline)) inline void outputPiece(char lead, const char *word, size_t count, size_t readable) {
  PendingOutput &out = pendingOutput;
#if defined(__SSE2__)
  auto move = [](char *to, const char *from) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
  };
  if (count < 16 && readable >= 16 && out.capacity - out.length > 16) {
    char *to = out.bytes + out.length;
    to[0] = lead;
    move(to + 1, word);
    out.length += count + 1;
    return;
  }
  if (count < 64 && readable >= 64 && out.capacity - out.length > 64) {
    char *to = out.bytes + out.length;
    to[0] = lead;
    move(to + 1, word);
    move(to + 17, word + 16);
    move(to + 33, word + 32);
    move(to + 49, word + 48);
    out.length += count + 1;
    return;
  }
#else
  (void)readable;
#endif
  if (count + 1 > out.capacity - out.length) {
    outputChar(lead);
    outputBytes(word, count);
    return;
  }
  char *to = out.bytes + out.length;
  out.length += count + 1;
  to[0] = lead;
  memcpy(to + 1, word, count);
}

// Appends the erase of count stale characters (count positive) when it
// does not fit as below.
void outputEraseSlow(int count);

// Appends the erase of count stale characters: count blanks, then as many
// backspaces (nothing when count is not positive).
inline void outputErase(int count) {
  if (count <= 0) return;
#if defined(__SSE2__)
  PendingOutput &out = pendingOutput;
  // Up to 16 of each as one block of 16 each, the backspaces over the
  // blanks not wanted.
  if (count <= 16 && out.capacity - out.length >= 32) {
    char *to = out.bytes + out.length;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_set1_epi8(' '));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + count), _mm_set1_epi8('\b'));
    out.length += 2 * static_cast<size_t>(count);
    return;
  }
#endif
  outputEraseSlow(count);
}

// Writes out what is pending (see outputFlush).
void outputWrite(void);

// Writes everything pending to standard output and empties the buffer.  Short
// writes and interrupted calls are retried; a failed write ends the program
// through Sperror ("write to standard output" and the system's error text).
// Nothing pending: no write at all.
inline void outputFlush(void) {
  if (pendingOutput.length != 0) outputWrite();
}

// Releases the buffer (after the last flush).
void outputRelease(void);

#if defined(HYPDISPLAY_OUTPUT_HOOK)
// Builds for testing only (fuzz targets): when set, receives the bytes of
// every write instead of standard output.
extern void (*outputHook)(const char *bytes, size_t count);
#endif

#endif
