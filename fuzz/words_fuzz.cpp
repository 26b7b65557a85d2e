// SfreadListList on arbitrary bytes: the list of word lists of the whole
// input, checked against its one-block layout; and SfreadList of the same
// bytes from a file (read straight into the list) against SfreadList from a
// stream in memory (read, then copied), which must give the same list.  Run
// with -detect_leaks=0: a fatal path (only memory exhaustion here) leaves its
// blocks behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "exit_trap.h"
#include "slib.h"

namespace {

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Every word is non-empty and holds no separator; a null ends each row; the
// rows follow one another in the word-pointer area.
void check(char ***rows, int n) {
  char **next = reinterpret_cast<char **>(rows + n);
  for (int i = 0; i < n; i++) {
    if (rows[i] != next) abort();
    char **word = rows[i];
    for (; *word != nullptr; word++) {
      if (**word == '\0') abort();
      for (const char *p = *word; *p != '\0'; p++)
        if (isSeparator(*p)) abort();
    }
    next = word + 1;
  }
}

// The two lists hold the same text and their entries the same offsets.
void compareLists(char **a, int na, char **b, int nb, size_t size) {
  if (na != nb) abort();
  const char *textA = reinterpret_cast<char *>(a + na), *textB = reinterpret_cast<char *>(b + nb);
  if (memcmp(textA, textB, size) != 0) abort();
  for (int i = 0; i < na; i++)
    if (a[i] - textA != b[i] - textB) abort();
}

// SfreadList of the bytes, from a file and from memory.
void listBothWays(char *bytes, size_t size) {
  static FILE *file = tmpfile();
  if (file == nullptr || ftruncate(fileno(file), 0) != 0) abort();
  rewind(file);
  if (fwrite(bytes, 1, size, file) != size) abort();
  rewind(file);
  FILE *memory = fmemopen(bytes, size, "r");
  if (memory == nullptr) abort();
  static char **fromFile, **fromMemory;
  static int nFile, nMemory;
  fromFile = fromMemory = nullptr;
  fuzz::runTrapped([&] { fromFile = SfreadList(file, &nFile); });
  fuzz::runTrapped([&] { fromMemory = SfreadList(memory, &nMemory); });
  if (fromFile == nullptr || fromMemory == nullptr) abort();  // nothing here may fail
  // The text: the bytes, each newline a NUL, and one more NUL after an
  // unended last line.
  compareLists(fromFile, nFile, fromMemory, nMemory, size + (size > 0 && bytes[size - 1] != '\n'));
  for (int i = 0; i < nFile; i++)
    if (fromFile[i] < reinterpret_cast<char *>(fromFile + nFile)) abort();
  Sfree(fromFile);
  Sfree(fromMemory);
  fclose(memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *bytes = static_cast<char *>(malloc(size + 1));
  if (size > 0) memcpy(bytes, data, size);
  FILE *stream = fmemopen(bytes, size, "r");
  if (stream == nullptr) abort();
  static char ***rows;
  static int n;
  rows = nullptr;
  n = -1;
  fuzz::runTrapped([&] { rows = SfreadListList(stream, &n); });
  if (rows != nullptr) {
    if (n < 0) abort();
    check(rows, n);
    Sfree(rows);
  }
  fclose(stream);
  listBothWays(bytes, size);
  free(bytes);
  return 0;
}
