// SfscanTable and SfscanFloat2d on arbitrary bytes, each from its own stream
// over the same input, the results checked against their layouts, and the
// table's fields against the lines of Sreadln split with strtok_r.  Sreadln's
// line buffer is shared by every call and survives a fatal path that ends in
// the trap; the stream is read to its end after each reader, which releases
// the buffer, so every input starts from the same state.  Run with
// -detect_leaks=0 and ASAN_OPTIONS=detect_leaks=0 (the check at exit): a
// fatal path leaves the lines it had stacked behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "exit_trap.h"
#include "slib.h"

namespace {

// Fields are non-empty, hold no blank or tab, and come before the nulls.
void checkTable(char ***rows, int nRows, int nCols) {
  if (nRows < 0 || nCols < 0 || (nRows == 0 && nCols != 0)) abort();
  char **cells = reinterpret_cast<char **>(rows + nRows);
  for (int r = 0; r < nRows; r++) {
    if (rows[r] != cells + static_cast<size_t>(r) * nCols) abort();
    bool ended = false;
    for (int k = 0; k < nCols; k++) {
      const char *field = rows[r][k];
      if (field == nullptr) {
        ended = true;
        continue;
      }
      if (ended || *field == '\0' || strpbrk(field, " \t") != nullptr) abort();
    }
  }
}

// The table holds, row by row, the fields of the lines that Sreadln returns
// and that neither are empty nor begin with #, in order.
void compareWithLines(char ***rows, int nRows, int nCols, FILE *stream) {
  int r = 0;
  for (char *line; (line = Sreadln(stream)) != nullptr; free(line)) {
    if (line[0] == '#' || line[0] == '\0') continue;
    if (r >= nRows) abort();
    int k = 0;
    char *rest;
    for (char *field = strtok_r(line, " \t", &rest); field != nullptr; field = strtok_r(nullptr, " \t", &rest), k++)
      if (k >= nCols || rows[r][k] == nullptr || strcmp(rows[r][k], field) != 0) abort();
    if (k < nCols && rows[r][k] != nullptr) abort();
    r++;
  }
  if (r != nRows) abort();
}

void checkMatrix(float **m, int nRows, int nCols) {
  if (nRows < 1 || nCols < 0) abort();
  for (int r = 0; r < nRows; r++) {
    if (m[r] != m[0] + static_cast<size_t>(r) * nCols) abort();
    for (int k = 0; k < nCols; k++) {
      volatile float x = m[r][k];  // every element is there to be read
      (void)x;
    }
  }
}

void drain(FILE *stream) {
  for (char *line; (line = Sreadln(stream)) != nullptr;) free(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *bytes = static_cast<char *>(malloc(size + 1));
  if (size > 0) memcpy(bytes, data, size);
  static int nRows, nCols;

  FILE *stream = fmemopen(bytes, size, "r");
  if (stream == nullptr) abort();
  static char ***table;
  table = nullptr;
  fuzz::runTrapped([&] { table = SfscanTable(stream, &nRows, &nCols); });
  drain(stream);
  fclose(stream);
  if (table != nullptr) {
    checkTable(table, nRows, nCols);
    stream = fmemopen(bytes, size, "r");
    if (stream == nullptr) abort();
    compareWithLines(table, nRows, nCols, stream);
    fclose(stream);
    Sfree(table);
  }

  stream = fmemopen(bytes, size, "r");
  if (stream == nullptr) abort();
  static float **matrix;
  matrix = nullptr;
  fuzz::runTrapped([&] { matrix = SfscanFloat2d(stream, &nRows, &nCols); });
  if (matrix != nullptr) {
    checkMatrix(matrix, nRows, nCols);
    Sfree(matrix);
  }
  drain(stream);
  fclose(stream);
  free(bytes);
  return 0;
}
