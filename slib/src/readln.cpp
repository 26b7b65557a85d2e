// Reading text one line at a time, and the filters built on it: skipping
// lines by their first character, and skipping comment lines.

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "line_end.h"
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

#if defined(__GLIBC__)
// The last newline among the bytes a stream had buffered when SreadlnWaiting
// last looked (null: none), kept until the stream's buffer is refilled: a
// refill happens only inside readLine, which forgets it.
struct WaitingSearch {
  FILE *stream;
  const char *limit;
  const char *lastNewline;
};
WaitingSearch waiting = {nullptr, nullptr, nullptr};

// Moves the bytes that the stream already holds in its buffer into the line,
// exactly as repeated getc_unlocked calls would (the same two pointers that
// getc_unlocked reads and advances), but searched and copied in one go.
// Returns 1 when the line ended at a newline or a NUL byte, which is then
// consumed too.
int takeBuffered(FILE *stream, LineBuffer line, int *length) {
  const char *start = stream->_IO_read_ptr;
  const char *limit = stream->_IO_read_end;
  if (start >= limit) return 0;
  const char *end = slib::lineEnd(start, static_cast<size_t>(limit - start));
  const size_t span = static_cast<size_t>((end != nullptr ? end : limit) - start);
  const int ended = end != nullptr;
  // The bytes go to indexes length to length + span - 1, the terminator of an
  // ended line just after them.
  makeRoom(line, static_cast<size_t>(*length) + span + static_cast<size_t>(ended) - 1);
  memcpy(line.bytes + *length, start, span);
  *length += static_cast<int>(span);
  if (ended) line.bytes[*length] = '\0';
  stream->_IO_read_ptr += span + static_cast<size_t>(ended);
  return ended;
}
#else
int takeBuffered(FILE *, LineBuffer, int *) {
  return 0;
}
#endif

// Reads one line into the buffer (which exists); returns its length, or -1
// when the end of input came before its first byte.
int readLine(FILE *stream, LineBuffer line) {
  int length = 0;  // index of the byte being stored; the line's length at the end
  for (;;) {
    if (takeBuffered(stream, line, &length)) return length;
    // One byte at a time: this also refills the stream's buffer.
    const int c = getc_unlocked(stream);  // single-threaded: no stream lock per byte
#if defined(__GLIBC__)
    waiting.stream = nullptr;  // the buffer may hold other bytes now
#endif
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

#if defined(__GLIBC__)
namespace {

// Appends count bytes to the room, growing it as the line buffer grows.
void gather(SreadlnRoom *room, const char *bytes, size_t count) {
  if (count == 0) return;
  LineBuffer line{room->bytes, room->capacity};
  if (room->bytes == nullptr) {
    room->bytes = static_cast<char *>(Smalloc(kFirstCapacity));
    room->capacity = kFirstCapacity;
  }
  makeRoom(line, static_cast<size_t>(room->length) + count - 1);
  memcpy(room->bytes + room->length, bytes, count);
  room->length += static_cast<int>(count);
}

// Hands out the line gathered in the room, which then starts empty again.
int gathered(SreadlnRoom *room, const char **line) {
  const int length = room->length;
  room->length = 0;
  *line = room->bytes;
  return length;
}

}  // namespace

int SreadlnStep(FILE *stream, SreadlnRoom *room, const char **line) {
  const char *start = stream->_IO_read_ptr;
  const char *limit = stream->_IO_read_end;
  if (start < limit) {
    const char *end = slib::lineEnd(start, static_cast<size_t>(limit - start));
    if (end != nullptr) {
      stream->_IO_read_ptr += end - start + 1;
      if (room->length == 0) {  // the usual case: the whole line is there
        *line = start;
        return static_cast<int>(end - start);
      }
      gather(room, start, static_cast<size_t>(end - start));
      return gathered(room, line);
    }
    gather(room, start, static_cast<size_t>(limit - start));
    stream->_IO_read_ptr = stream->_IO_read_end;
  }
  if (!feof(stream)) return -2;
  // The end of input: a last line without a newline is a line.
  return room->length == 0 ? -1 : gathered(room, line);
}

int SreadlnAhead(FILE *stream, const char **bytes, size_t *count) {
  *bytes = stream->_IO_read_ptr;
  *count = static_cast<size_t>(stream->_IO_read_end - stream->_IO_read_ptr);
  return 1;
}

void SreadlnTake(FILE *stream, size_t count) {
  stream->_IO_read_ptr += count;
}

void SreadlnFill(FILE *stream) {
  if (stream->_IO_read_ptr < stream->_IO_read_end || feof(stream)) return;
  const int c = getc_unlocked(stream);  // a read of the file, into the stream's buffer
  waiting.stream = nullptr;             // the buffer holds other bytes now
  if (c != EOF) {
    ungetc(c, stream);  // just taken from the buffer: it goes back there
  } else if (ferror(stream)) {
    Sperror("Sreadln: read error");
  }
}
#else
int SreadlnStep(FILE *stream, SreadlnRoom *room, const char **line) {
  const int length = SreadlnInto(stream, &room->bytes, &room->capacity);
  *line = room->bytes;
  return length;
}

int SreadlnAhead(FILE *, const char **bytes, size_t *count) {
  *bytes = nullptr;
  *count = 0;
  return 0;
}

void SreadlnTake(FILE *, size_t) {}

void SreadlnFill(FILE *) {}
#endif

int SreadlnWaiting(FILE *stream) {
#if defined(__GLIBC__)
  const char *start = stream->_IO_read_ptr;
  const char *limit = stream->_IO_read_end;
  if (start >= limit) return 0;
  if (waiting.stream != stream || waiting.limit != limit) {
    // Searched from the end: only the line still coming is passed over.
    waiting = {stream, limit, static_cast<const char *>(memrchr(start, '\n', static_cast<size_t>(limit - start)))};
  }
  // A whole line is claimed only over a newline that is there (should another
  // reader have refilled the buffer); a stale search at worst finds none.
  if (waiting.lastNewline != nullptr && start <= waiting.lastNewline && *waiting.lastNewline == '\n') return 1;
  return memchr(start, '\0', static_cast<size_t>(limit - start)) != nullptr;
#else
  (void)stream;
  return 0;
#endif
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
