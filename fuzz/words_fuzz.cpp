// SfreadListList and SfreadList on arbitrary bytes, each result compared
// with an independent split of the same bytes done here: lines end at each
// newline (an unended last line is a line too, an empty input has none),
// and a line's words are the runs of bytes other than blank, tab and
// newline up to the line's first NUL, which ends it as a string.
//   - SfreadList, of the bytes from a file (read straight into the list) and
//     from a stream in memory (read, then copied): as many entries as lines;
//     entry 0 right after the table and each entry right after the NUL of the
//     line before; each line's bytes exactly, NULs inside included, then NUL.
//   - SfreadListList, from the stream in memory: as many rows as lines; each
//     row's word pointers in the word-pointer area right after the rows, one
//     per word and then a null; the text area right after them holding each
//     line as a string and its NUL; every word pointer at the word's own
//     place in its line's copy, the word's bytes there and a NUL after them.
// Run with -detect_leaks=0: a fatal path (only memory exhaustion here)
// leaves its blocks behind.
//   words_fuzz -detect_leaks=0 -max_total_time=300 CORPUS fuzz/corpus/words
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "exit_trap.h"
#include "slib.h"

namespace {

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "words_fuzz: %s differs from the split\n", what);
  abort();
}

struct Word {
  size_t start, length;  // within the line
};

struct Line {
  size_t start, length;  // within the input; the newline not included
  size_t textLength;     // up to the first NUL
  std::vector<Word> words;
};

bool isSeparator(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n';
}

std::vector<Line> splitLines(const uint8_t *bytes, size_t size) {
  std::vector<Line> lines;
  size_t start = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i < size && bytes[i] != '\n') continue;
    if (i == size && start == size) break;  // nothing after the last newline
    Line line{start, i - start, 0, {}};
    while (line.textLength < line.length && bytes[start + line.textLength] != 0) line.textLength++;
    for (size_t k = 0; k < line.textLength;) {
      if (isSeparator(bytes[start + k])) {
        k++;
        continue;
      }
      Word word{k, 0};
      while (k < line.textLength && !isSeparator(bytes[start + k])) k++;
      word.length = k - word.start;
      line.words.push_back(word);
    }
    lines.push_back(line);
    start = i + 1;
  }
  return lines;
}

void compareList(char **list, int n, const uint8_t *bytes, const std::vector<Line> &lines) {
  if (list == nullptr) fail("a missing line list");
  if (n < 0 || static_cast<size_t>(n) != lines.size()) fail("the number of lines");
  const char *text = reinterpret_cast<char *>(list + n);
  for (const Line &line : lines) {
    const size_t i = static_cast<size_t>(&line - lines.data());
    if (list[i] != text + line.start) fail("the place of a line");
    if (memcmp(list[i], bytes + line.start, line.length) != 0 || list[i][line.length] != '\0')
      fail("the bytes of a line");
  }
}

void compareListList(char ***rows, int n, const uint8_t *bytes, const std::vector<Line> &lines) {
  if (rows == nullptr) fail("a missing list of word lists");
  if (n < 0 || static_cast<size_t>(n) != lines.size()) fail("the number of rows");
  size_t pointers = 0;
  for (const Line &line : lines) pointers += line.words.size() + 1;
  char **next = reinterpret_cast<char **>(rows + n);
  char *text = reinterpret_cast<char *>(next + pointers);
  for (size_t i = 0; i < lines.size(); i++) {
    const Line &line = lines[i];
    if (rows[i] != next) fail("the place of a row");
    for (size_t j = 0; j < line.words.size(); j++) {
      const Word &word = line.words[j];
      if (rows[i][j] != text + word.start) fail("the place of a word");
      if (memcmp(rows[i][j], bytes + line.start + word.start, word.length) != 0 || rows[i][j][word.length] != '\0')
        fail("the bytes of a word");
    }
    if (rows[i][line.words.size()] != nullptr) fail("the end of a row");
    if (text[line.textLength] != '\0') fail("the end of a line's copy");
    next += line.words.size() + 1;
    text += line.textLength + 1;
  }
}

// The bytes in a file of their own, rewound.
FILE *fileOf(const uint8_t *bytes, size_t size) {
  static FILE *file = tmpfile();
  if (file == nullptr || ftruncate(fileno(file), 0) != 0) abort();
  rewind(file);
  if (fwrite(bytes, 1, size, file) != size || fflush(file) != 0) abort();
  rewind(file);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<Line> lines = splitLines(data, size);
  // fmemopen reads from a copy, so that the input stays as it came.
  char *bytes = static_cast<char *>(malloc(size + 1));
  if (size > 0) memcpy(bytes, data, size);

  static char ***rows;
  static char **fromFile, **fromMemory;
  static int nRows, nFile, nMemory;
  rows = nullptr;
  fromFile = fromMemory = nullptr;

  FILE *memory = fmemopen(bytes, size, "r");
  if (memory == nullptr) abort();
  fuzz::runTrapped([&] { rows = SfreadListList(memory, &nRows); });
  compareListList(rows, nRows, data, lines);
  Sfree(rows);
  fclose(memory);

  memory = fmemopen(bytes, size, "r");
  if (memory == nullptr) abort();
  fuzz::runTrapped([&] { fromMemory = SfreadList(memory, &nMemory); });
  compareList(fromMemory, nMemory, data, lines);
  Sfree(fromMemory);
  fclose(memory);

  FILE *file = fileOf(data, size);
  fuzz::runTrapped([&] { fromFile = SfreadList(file, &nFile); });
  compareList(fromFile, nFile, data, lines);
  Sfree(fromFile);

  free(bytes);
  return 0;
}
