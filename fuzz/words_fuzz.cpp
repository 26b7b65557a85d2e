// SfreadListList on arbitrary bytes: the list of word lists of the whole
// input, checked against its one-block layout.  Run with -detect_leaks=0:
// a fatal path (only memory exhaustion here) leaves its blocks behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
  free(bytes);
  return 0;
}
