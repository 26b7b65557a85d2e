// Reading text one line at a time, and the filters built on it: skipping
// lines by their first character, and skipping comment lines.

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "readln_internal.h"
#include "slib.h"

// The line buffer shared by every Sreadln call, whatever the stream.  Owned
// here: created at 512 bytes when a line is read and none exists, doubled
// whenever a byte must go at the index equal to the capacity, released when
// the end of input is met at the start of a line.  Its content is only
// meaningful during a call: every line leaves as a copy.
static char *lineBuffer = nullptr;
static int lineCapacity = 0;

static const int kFirstCapacity = 512;

int SreadlnCapacity(void) {
  return lineCapacity;
}

static unsigned long addressOf(const void *pointer) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}

// Doubles the buffer; the old storage stays valid if that fails.  A capacity
// that would not fit an int is refused like memory that cannot be had.
static void grow() {
  char *grown = nullptr;
  if (lineCapacity <= INT_MAX / 2) {
    grown = static_cast<char *>(realloc(lineBuffer, 2 * static_cast<size_t>(lineCapacity)));
  } else {
    errno = ENOMEM;
  }
  if (grown == nullptr) Sperror("Sreadln: realloc(%lu, %d): ", addressOf(lineBuffer), lineCapacity);
  lineBuffer = grown;
  lineCapacity *= 2;
}

// Grows the buffer, as storing byte by byte would, until index last fits.
static void makeRoom(size_t last) {
  while (last >= static_cast<size_t>(lineCapacity)) grow();
}

#if defined(__GLIBC__)
// Moves the bytes that the stream already holds in its buffer into the line,
// exactly as repeated getc_unlocked calls would (the same two pointers that
// getc_unlocked reads and advances), but searched and copied in one go.
// Returns 1 when the line ended at a newline or a NUL byte, which is then
// consumed too.
static int takeBuffered(FILE *stream, int *length) {
  const char *start = stream->_IO_read_ptr;
  if (start >= stream->_IO_read_end) return 0;
  size_t span = static_cast<size_t>(stream->_IO_read_end - start);
  const char *end = static_cast<const char *>(memchr(start, '\n', span));
  if (end != nullptr) span = static_cast<size_t>(end - start);
  const char *nul = static_cast<const char *>(memchr(start, '\0', span));
  if (nul != nullptr) span = static_cast<size_t>(nul - start);
  const int ended = end != nullptr || nul != nullptr;
  // The bytes go to indexes length to length + span - 1, the terminator of an
  // ended line just after them.
  makeRoom(static_cast<size_t>(*length) + span + static_cast<size_t>(ended) - 1);
  memcpy(lineBuffer + *length, start, span);
  *length += static_cast<int>(span);
  if (ended) lineBuffer[*length] = '\0';
  stream->_IO_read_ptr += span + static_cast<size_t>(ended);
  return ended;
}
#else
static int takeBuffered(FILE *, int *) {
  return 0;
}
#endif

char *Sreadln(FILE *stream) {
  if (lineBuffer == nullptr) {
    lineBuffer = static_cast<char *>(Smalloc(kFirstCapacity));
    lineCapacity = kFirstCapacity;
  }
  int length = 0;  // index of the byte being stored; the line's length at the end
  int c = 0;       // the last byte read singly; EOF only when the input ended
  for (;;) {
    if (takeBuffered(stream, &length)) break;
    // One byte at a time: this also refills the stream's buffer.
    c = getc_unlocked(stream);  // single-threaded: no stream lock per byte
    makeRoom(static_cast<size_t>(length));
    if (c == '\n' || c == EOF) {
      lineBuffer[length] = '\0';
      break;
    }
    lineBuffer[length] = static_cast<char>(c);
    if (c == '\0') break;
    length++;
  }
  if (c == EOF && length == 0) {
    Sfree(lineBuffer);
    lineBuffer = nullptr;
    lineCapacity = 0;
    return nullptr;
  }
  // A copy of exactly the line and its terminator.
  char *line = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
  if (line == nullptr) Sperror("Sreadln: strdup(%lu): ", addressOf(lineBuffer));
  memcpy(line, lineBuffer, static_cast<size_t>(length) + 1);
  return line;
}

char *SreadlnSkip(FILE *stream, const char *skip) {
  for (;;) {
    char *line = Sreadln(stream);
    if (line == nullptr) return nullptr;
    // The search takes in skip's terminator, so an empty line always matches.
    if (strchr(skip, line[0]) == nullptr) return line;
    Sfree(line);
  }
}

int SisComment(const char *line) {
  if (line == nullptr || line[0] != '#') return 0;
  const char next = line[1];
  return next == '\0' || next == ' ' || next == '\t' || next == '\n';
}

char *SreadlnData(FILE *stream) {
  for (;;) {
    char *line = Sreadln(stream);
    if (line == nullptr) return nullptr;
    if (!SisComment(line)) return line;
    Sfree(line);
  }
}
