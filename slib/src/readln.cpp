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

char *Sreadln(FILE *stream) {
  if (lineBuffer == nullptr) {
    lineBuffer = static_cast<char *>(Smalloc(kFirstCapacity));
    lineCapacity = kFirstCapacity;
  }
  // The buffer and its capacity are kept in locals while bytes are stored,
  // and only reloaded after it grows.
  char *buffer = lineBuffer;
  int capacity = lineCapacity;
  int length = 0;  // index of the byte being stored; the line's length at the end
  int c;
  for (;;) {
    c = getc_unlocked(stream);  // single-threaded: no stream lock per byte
    if (length == capacity) {
      grow();
      buffer = lineBuffer;
      capacity = lineCapacity;
    }
    if (c == '\n' || c == EOF) {
      buffer[length] = '\0';
      break;
    }
    buffer[length] = static_cast<char>(c);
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
  memcpy(line, buffer, static_cast<size_t>(length) + 1);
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
