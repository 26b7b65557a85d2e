// The decoder stream as it comes in: the bytes read from a descriptor and not
// yet taken, in one buffer, so that the displays take whole lines where they
// lie.  The buffer holds 64 KiB, enough for a backlog to be read and shown in
// few calls; it grows only for a line longer than that.
#ifndef HYPDISPLAY_INPUT_H
#define HYPDISPLAY_INPUT_H

#include <stddef.h>

struct Input {
  int fd;
  char *bytes;
  size_t capacity;
  size_t start;  // the first byte not taken yet
  size_t end;    // just past the last byte read
  bool ended;    // the end of input was met: no more bytes will come
};

// Sets up the reader of fd, with nothing read yet.
void inputStart(struct Input *input, int fd);

// What a read of the input found.
enum InputRead { kReadSome, kReadEnd, kReadFailed };

// Reads the descriptor once, waiting until some input or its end arrives,
// after the bytes not taken yet (moved to the buffer's start first; a buffer
// that they fill grows).  At the end of input, ended is set; a failed read
// leaves errno.
InputRead inputRead(struct Input *input);

// The number of bytes read and not taken yet.
inline size_t inputWaiting(const struct Input *input) {
  return input->end - input->start;
}

// Releases the buffer.
void inputEnd(struct Input *input);

// Where a line of the stream ends: the first newline or NUL byte of the
// count bytes at p, or null when they hold none.
const char *lineEnd(const char *p, size_t count);

#endif
