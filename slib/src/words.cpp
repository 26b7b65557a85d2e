// Word lists and strings: files read as one block of lines or of word lists,
// words counted and split, strings joined, a key found in a list.  Every list
// is one allocation holding its pointer tables followed by the text they
// point into, so one Sfree releases it.

#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "slib.h"
#include "byte_scan.h"
#include "whole_text.h"

// Blank, tab and newline separate words.
static inline bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

static const char *skipSeparators(const char *p) {
  while (isSeparator(*p)) p++;
  return p;
}

static const char *skipWord(const char *p) {
  while (*p != '\0' && !isSeparator(*p)) p++;
  return p;
}

// The size of a block of `pointers` pointers followed by `bytes` bytes, or -1
// when an int cannot hold it, which Smalloc reports as memory it cannot give.
static int blockSize(size_t pointers, size_t bytes) {
  if (pointers > static_cast<size_t>(INT_MAX) / sizeof(void *)) return -1;
  const size_t table = pointers * sizeof(void *);
  if (bytes > static_cast<size_t>(INT_MAX) - table) return -1;
  return static_cast<int>(table + bytes);
}

char *SstrAdd(const char *first, ...) {
  // The strings are stacked, then copied from the last to the first, each
  // ending where the one after it begins.
  PointerStackNode *strings = nullptr;
  IntStackNode *lengths = nullptr;
  size_t total = 0;
  va_list arguments;
  va_start(arguments, first);
  for (const char *s = first; s != nullptr; s = va_arg(arguments, const char *)) {
    const size_t length = strlen(s);
    Sppush(&strings, const_cast<char *>(s));
    Sipush(&lengths, length > INT_MAX ? INT_MAX : static_cast<int>(length));
    total += length;
  }
  va_end(arguments);

  // A length that an int cannot hold is memory Smalloc cannot give.
  const int size = total < INT_MAX ? static_cast<int>(total) + 1 : -1;
  char *joined = static_cast<char *>(Smalloc(size));
  int place = size - 1;
  joined[place] = '\0';
  while (strings != nullptr) {
    const char *s = static_cast<const char *>(Sppop(&strings));
    const int length = Sipop(&lengths);
    place -= length;
    memcpy(joined + place, s, static_cast<size_t>(length));
  }
  if (place != 0) Spanic("SstrAdd: sanity error at line 0\n");
  return joined;
}

char **SreadList(const char *fileName, int *count) {
  FILE *stream = Sfopen(fileName, "r");
  char **list = SfreadList(stream, count);
  Sfclose(stream);
  return list;
}

// Points the list's entries at the lines of text (size bytes, the last a
// newline) and makes every newline a NUL.  Entry 0 is the first byte; each
// newline but the last starts the next entry.  Returns false, with the text
// as it was, when the text does not hold exactly `lines` lines.
static bool placeLines(char **list, size_t lines, char *text, size_t size) {
  size_t line = 0;
  list[line++] = text;
  const bool fits = slib::forEachByteFast(text, size - 1, '\n', [&](size_t i) {
    if (line == lines) return false;
    text[i] = '\0';
    list[line++] = text + i + 1;
    return true;
  });
  if (!fits || line != lines) {
    for (size_t i = 1; i < line; i++) list[i][-1] = '\n';
    return false;
  }
  text[size - 1] = '\0';
  return true;
}

// The line list of the length bytes at text (length > 0), every newline made
// a NUL, in a new block: the way for streams whose bytes cannot be counted
// before they are read, and for bytes that changed between the counting and
// the reading.  text stays the caller's.
static char **listOfText(const char *text, int length, int *count) {
  const bool ended = text[length - 1] == '\n';
  const int size = ended ? length : length + 1;  // length < INT_MAX when it is not ended
  const size_t lines = slib::countByteFast(text, static_cast<size_t>(length), '\n') + !ended;
  char **list = static_cast<char **>(Smalloc(blockSize(lines, static_cast<size_t>(size))));
  char *copy = reinterpret_cast<char *>(list + lines);
  memcpy(copy, text, static_cast<size_t>(length));
  copy[size - 1] = '\n';
  placeLines(list, lines, copy, static_cast<size_t>(size));
  *count = static_cast<int>(lines);
  return list;
}

// Streams that are not regular files (in memory, devices) are read whole
// first and then listed from a copy; a pipe cannot be measured and ends the
// program in SfreadFile's seek.
static char **listByCopy(FILE *stream, int *count) {
  int length;
  char *text = SfreadFile(stream, &length);
  if (length == 0) {
    Sfree(text);
    *count = 0;
    return static_cast<char **>(Smalloc(0));
  }
  if (text[length - 1] != '\n') {
    text = static_cast<char *>(Srealloc(text, length < INT_MAX ? length + 1 : -1));
    text[length++] = '\n';
  }
  char **list = listOfText(text, length, count);
  Sfree(text);
  return list;
}

// The newlines among the length bytes of the file from offset start, counted
// through a small buffer without moving the stream; *last receives the last
// byte.  A read that fails or ends early leaves the count short, which the
// reading that follows finds out.
static size_t countFileLines(int fd, off_t start, int length, char *last) {
  char chunk[1 << 16];
  size_t lines = 0;
  off_t done = 0;
  *last = '\0';
  while (done < length) {
    const size_t want =
        static_cast<size_t>(length - done) < sizeof chunk ? static_cast<size_t>(length - done) : sizeof chunk;
    const ssize_t got = pread(fd, chunk, want, start + done);
    if (got <= 0) break;
    lines += slib::countByteFast(chunk, static_cast<size_t>(got), '\n');
    done += got;
    if (done == length) *last = chunk[got - 1];
  }
  return lines;
}

// An empty stream has no line at all: the count is 0 and the result is a
// block that holds nothing, still the caller's to free.
//
// A regular file is measured, its lines counted, and its bytes then read
// once, straight into their place after the pointer table: the list costs
// the file's bytes and the pointers, and no copy of the text.
char **SfreadList(FILE *stream, int *count) {
  const long start = ftell(stream);
  const int fd = fileno(stream);
  struct stat status;
  if (start < 0 || fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return listByCopy(stream, count);
  Sfseek(stream, 0, SEEK_END);  // also writes out what the stream holds
  const long end = ftell(stream);
  if (end < start || end - start >= INT_MAX) {
    // Cut short before the position, or too long for an int: SfreadFile
    // reports it as it measures again from the same place (past INT_MAX,
    // from anywhere there).
    if (start <= INT_MAX) Sfseek(stream, static_cast<int>(start), SEEK_SET);
    return listByCopy(stream, count);
  }
  const int length = static_cast<int>(end - start);
  if (length == 0) {
    *count = 0;
    return static_cast<char **>(Smalloc(0));
  }

  char last;
  const size_t newlines = countFileLines(fd, start, length, &last);
  return slib::listOfCountedFile(stream, static_cast<int>(start), length, newlines, last == '\n', count);
}

char **slib::listOfCountedFile(FILE *stream, int start, int length, size_t newlines, bool ended, int *count) {
  const int size = ended ? length : length + 1;  // a newline is added after an unended last line
  const size_t lines = newlines + !ended;
  char **list = static_cast<char **>(Smalloc(blockSize(lines, static_cast<size_t>(size))));
  char *text = reinterpret_cast<char *>(list + lines);
  slib::preferLargePages(list, lines * sizeof(char *) + static_cast<size_t>(size));
  Sfseek(stream, start, SEEK_SET);
  Sfread(text, 1, length, stream);  // a file cut short meanwhile is fatal here
  const bool changed = (text[length - 1] == '\n') != ended;
  if (!ended) text[length] = '\n';
  if (changed || !placeLines(list, lines, text, static_cast<size_t>(size))) {
    // The file changed between the counting and the reading: the bytes read
    // are listed afresh.
    char **fresh = listOfText(text, length, count);
    Sfree(list);
    return fresh;
  }
  *count = static_cast<int>(lines);
  return list;
}

char ***SfreadListList(FILE *stream, int *count) {
  int n;
  char **lines = SfreadList(stream, &n);
  size_t wordPointers = 0, textBytes = 0;
  for (int i = 0; i < n; i++) {
    wordPointers += static_cast<size_t>(ScountWords(lines[i])) + 1;
    textBytes += strlen(lines[i]) + 1;
  }
  // Row pointers, then each line's word pointers and its null, then the text.
  char ***rows = static_cast<char ***>(Smalloc(blockSize(static_cast<size_t>(n) + wordPointers, textBytes)));
  char **word = reinterpret_cast<char **>(rows + n);
  char *text = reinterpret_cast<char *>(word + wordPointers);
  for (int i = 0; i < n; i++) {
    rows[i] = word;
    const size_t length = strlen(lines[i]);
    memcpy(text, lines[i], length + 1);
    // Split the copy in place: each word is ended by a NUL written over the
    // separator after it.
    for (char *p = const_cast<char *>(skipSeparators(text)); *p != '\0';) {
      *word++ = p;
      p = const_cast<char *>(skipWord(p));
      if (*p == '\0') break;
      *p = '\0';
      p = const_cast<char *>(skipSeparators(p + 1));
    }
    *word++ = nullptr;
    text += length + 1;
  }
  Sfree(lines);
  *count = n;
  return rows;
}

int SlistIndex(const char *key, char **list, int n) {
  for (int i = 0; i < n; i++)
    if (strcmp(key, list[i]) == 0) return i;
  Spanic("SlistIndex: Can't find entry for %s\n", key);
}

int ScountWords(const char *s) {
  int words = 0;
  for (const char *p = skipSeparators(s); *p != '\0'; p = skipSeparators(skipWord(p))) words++;
  return words;
}

char **Sstr2words(const char *s, int *count) {
  size_t words = 0, bytes = 0;
  for (const char *p = skipSeparators(s); *p != '\0';) {
    const char *end = skipWord(p);
    words++;
    bytes += static_cast<size_t>(end - p) + 1;
    p = skipSeparators(end);
  }
  char **list = static_cast<char **>(Smalloc(blockSize(words, bytes)));
  char *text = reinterpret_cast<char *>(list + words);
  size_t i = 0;
  for (const char *p = skipSeparators(s); *p != '\0';) {
    const char *end = skipWord(p);
    const size_t length = static_cast<size_t>(end - p);
    list[i++] = text;
    memcpy(text, p, length);
    text[length] = '\0';
    text += length + 1;
    p = skipSeparators(end);
  }
  *count = static_cast<int>(words);
  return list;
}
