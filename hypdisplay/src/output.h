// The bytes of the updates read so far, gathered in memory and written to
// standard output in one write(2), so that the terminal gets them at once
// and cheaply.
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

// Appends the erase of count stale characters: count blanks, then as many
// backspaces (nothing when count is not positive).
void outputErase(int count);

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

// Writes count bytes to standard output, all of them: short writes and
// interrupted calls are retried, and a failed write ends the program through
// Sperror ("write to standard output").  In a file of its own
// (output_write.cpp), so that the fuzz target links its own instead, which
// keeps the bytes.
void outputWriteAll(const char *bytes, size_t count);

#endif
