// The bytes of one update, gathered in memory and written to standard output
// in one write(2), so that the terminal gets them at once and cheaply.
#ifndef HYPDISPLAY_OUTPUT_H
#define HYPDISPLAY_OUTPUT_H

#include <stddef.h>
#include <string.h>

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

// Appends one byte.
inline void outputChar(char byte) {
  outputBytes(&byte, 1);
}

// Appends a NUL-terminated string.
inline void outputString(const char *text) {
  outputBytes(text, strlen(text));
}

// Appends count copies of byte (nothing when count is not positive).
void outputRepeat(char byte, int count);

// Writes everything pending to standard output and empties the buffer.  Short
// writes and interrupted calls are retried; a failed write ends the program
// through Sperror ("write to standard output" and the system's error text).
// Nothing pending: no write at all.
void outputFlush(void);

// Releases the buffer (after the last flush).
void outputRelease(void);

#endif
