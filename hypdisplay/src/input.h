// The decoder stream as it comes in: the bytes read from a descriptor and not
// yet taken, in one buffer, so that the displays take whole lines where they
// lie.  The buffer holds 64 KiB, enough for a backlog to be read and shown in
// few calls; it grows only for a line longer than that.
#ifndef HYPDISPLAY_INPUT_H
#define HYPDISPLAY_INPUT_H

#include <stddef.h>
#include <string.h>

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

// Calls show(line, length) for each whole line at the start of the count
// bytes, in order: a newline or a NUL byte ends each, and is not part of it.
// Returns how many bytes the lines took, their ends included; a last line
// not ended within the bytes is left.  NUL bytes are rare: the next one is
// looked for once, not on every line.
template <typename Show>
size_t forEachLine(const char *bytes, size_t count, Show show) {
  const char *const end = bytes + count;
  const char *nul = static_cast<const char *>(memchr(bytes, '\0', count));
  const char *line = bytes;
  for (;;) {
    const char *limit = nul != nullptr ? nul : end;
    const char *newline = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(limit - line)));
    const char *lineEnd = newline != nullptr ? newline : nul;
    if (lineEnd == nullptr) break;  // the line goes on past the bytes
    show(line, static_cast<size_t>(lineEnd - line));
    line = lineEnd + 1;
    if (lineEnd == nul) nul = static_cast<const char *>(memchr(line, '\0', static_cast<size_t>(end - line)));
  }
  return static_cast<size_t>(line - bytes);
}

#endif
