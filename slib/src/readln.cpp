// Reading text one line at a time, and the filters built on it: skipping
// lines by their first character, and skipping comment lines.

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "readln_internal.h"
#include "slib.h"
#include "stream_buffer.h"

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

namespace {

// The buffer that one read fills: the shared line buffer for Sreadln, a
// caller's own for SreadlnInto.
struct LineBuffer {
  char *&bytes;
  int &capacity;
};

// Doubles the buffer; the old storage stays valid if that fails.  A capacity
// that would not fit an int is refused like memory that cannot be had.
void grow(LineBuffer line) {
  char *grown = nullptr;
  if (line.capacity <= INT_MAX / 2) {
    grown = static_cast<char *>(realloc(line.bytes, 2 * static_cast<size_t>(line.capacity)));
  } else {
    errno = ENOMEM;
  }
  if (grown == nullptr) Sperror("Sreadln: realloc(%lu, %d): ", addressOf(line.bytes), line.capacity);
  line.bytes = grown;
  line.capacity *= 2;
}

// Grows the buffer, as storing byte by byte would, until index last fits.
inline void makeRoom(LineBuffer line, size_t last) {
  while (last >= static_cast<size_t>(line.capacity)) grow(line);
}

// The first newline or NUL byte of the span, or null.
const char *lineEnd(const char *start, size_t span) {
  const char *end = static_cast<const char *>(memchr(start, '\n', span));
  if (end != nullptr) span = static_cast<size_t>(end - start);
  const char *nul = static_cast<const char *>(memchr(start, '\0', span));
  return nul != nullptr ? nul : end;
}

// Moves the bytes that the stream already holds in its buffer into the line,
// exactly as repeated getc calls would, but searched and copied in one go
// (stream_buffer.h).  Returns 1 when the line ended at a newline or a NUL
// byte, which is then taken too.
int takeBuffered(FILE *stream, LineBuffer line, int *length) {
  const char *start;
  const size_t count = slib::streamBuffered(stream, &start);
  if (count == 0) return 0;
  const char *end = lineEnd(start, count);
  const size_t span = end != nullptr ? static_cast<size_t>(end - start) : count;
  const int ended = end != nullptr;
  // The bytes go to indexes length to length + span - 1, the terminator of an
  // ended line just after them.
  makeRoom(line, static_cast<size_t>(*length) + span + static_cast<size_t>(ended) - 1);
  memcpy(line.bytes + *length, start, span);
  *length += static_cast<int>(span);
  if (ended) line.bytes[*length] = '\0';
  slib::streamTake(stream, span + static_cast<size_t>(ended));
  return ended;
}

// Reads one line into the buffer (which exists); returns its length, or -1
// when the end of input came before its first byte.
int readLine(FILE *stream, LineBuffer line) {
  int length = 0;  // index of the byte being stored; the line's length at the end
  for (;;) {
    if (takeBuffered(stream, line, &length)) return length;
    // One byte at a time: this also refills the stream's buffer.
    const int c = getc_unlocked(stream);  // single-threaded: no stream lock per byte
    // A failed read is not the end of the input: what follows it is lost.
    if (c == EOF && ferror(stream)) Sperror("Sreadln: read error");
    makeRoom(line, static_cast<size_t>(length));
    if (c == '\n' || c == EOF) {
      line.bytes[length] = '\0';
      return c == EOF && length == 0 ? -1 : length;
    }
    line.bytes[length] = static_cast<char>(c);
    if (c == '\0') return length;
    length++;
  }
}

}  // namespace

int SreadlnInto(FILE *stream, char **buffer, int *capacity) {
  if (*buffer == nullptr) {
    *buffer = static_cast<char *>(Smalloc(kFirstCapacity));
    *capacity = kFirstCapacity;
  }
  return readLine(stream, LineBuffer{*buffer, *capacity});
}

char *Sreadln(FILE *stream) {
  const int length = SreadlnInto(stream, &lineBuffer, &lineCapacity);
  if (length < 0) {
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
