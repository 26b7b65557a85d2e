// Word lists and strings: files read as one block of lines or of word lists,
// words counted and split, strings joined, a key found in a list.  Every list
// is one allocation holding its pointer tables followed by the text they
// point into, so one Sfree releases it.

#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <string.h>

#include "slib.h"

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

// An empty stream has no line at all: the count is 0 and the result is a
// block that holds nothing, still the caller's to free.
char **SfreadList(FILE *stream, int *count) {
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
  const char *const end = text + length;
  size_t lines = 0;
  for (const char *p = text; (p = static_cast<const char *>(memchr(p, '\n', end - p))) != nullptr; p++) lines++;

  char **list = static_cast<char **>(Smalloc(blockSize(lines, length)));
  char *copy = reinterpret_cast<char *>(list + lines);
  memcpy(copy, text, static_cast<size_t>(length));
  Sfree(text);

  // Every newline but the last starts the next line.
  char *const last = copy + length - 1;
  size_t line = 0;
  list[line++] = copy;
  for (char *p = copy; (p = static_cast<char *>(memchr(p, '\n', last - p))) != nullptr;) {
    *p++ = '\0';
    list[line++] = p;
  }
  *last = '\0';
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
