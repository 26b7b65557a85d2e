// SfscanTable and SfscanFloat2d on arbitrary bytes, each from its own stream
// over the same input, their results compared with an independent split of
// the bytes done here: a line ends at a newline or at a NUL byte (the bytes
// after a NUL come back as a line of their own), an unended last line is a
// line, and nothing after the last end is none.
//   - SfscanTable: the lines that are neither empty nor begin with "#", in
//     order, split into fields at runs of blanks and tabs.  R and K (the most
//     fields of a row); row r at cell (r, 0) of the cell area right after the
//     rows; the text area right after the R x K cells holding every field and
//     its NUL in order; each cell at its field's place there, the cells after
//     a row's last field null; and the stream read to its end.
//   - SfscanFloat2d: comment lines ("#" alone or before a blank or tab)
//     skipped; the first other line fixes K, its number of words (runs of
//     bytes other than blank, tab and newline); the matrix ends at an empty
//     line, which is consumed, or at the end of input; no data line, or a
//     line with another number of words, ends the run with status 1.  Each
//     element is strtod of its word alone, made the nearest float, compared
//     bit for bit; the rows follow one another; the stream goes on right
//     after the matrix's last line or the empty line that ended it.
// Sreadln's line buffer is shared by every call and survives a fatal path
// that ends in the trap; the stream is read to its end with Sreadln after
// the matrix, which releases the buffer, so every input starts from the same
// state.  Run with -detect_leaks=0 and ASAN_OPTIONS=detect_leaks=0 (the check
// at exit): a fatal path leaves the lines it had stacked behind.
//   ASAN_OPTIONS=detect_leaks=0 tables_fuzz -detect_leaks=0 -close_fd_mask=3
//     -max_total_time=300 CORPUS fuzz/corpus/tables
// (one command)
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "exit_trap.h"
#include "slib.h"

namespace {

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "tables_fuzz: %s differs from the split\n", what);
  abort();
}

struct Span {
  size_t start, length;
};

struct Line {
  size_t start, length;  // the terminator not included
  size_t next;           // where the line after it begins
};

std::vector<Line> splitLines(const uint8_t *bytes, size_t size) {
  std::vector<Line> lines;
  size_t start = 0;
  for (size_t i = 0; i < size; i++) {
    if (bytes[i] != '\n' && bytes[i] != '\0') continue;
    lines.push_back({start, i - start, i + 1});
    start = i + 1;
  }
  if (start < size) lines.push_back({start, size - start, size});
  return lines;
}

// The runs of bytes of the line that are none of separators.
std::vector<Span> splitLine(const uint8_t *bytes, const Line &line, const char *separators) {
  std::vector<Span> spans;
  const uint8_t *p = bytes + line.start;
  for (size_t k = 0; k < line.length;) {
    if (strchr(separators, p[k]) != nullptr) {
      k++;
      continue;
    }
    const size_t start = k;
    while (k < line.length && strchr(separators, p[k]) == nullptr) k++;
    spans.push_back({line.start + start, k - start});
  }
  return spans;
}

// What is left of the stream, read with fread.
std::string rest(FILE *stream) {
  std::string bytes;
  char chunk[512];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, stream)) > 0;) bytes.append(chunk, got);
  return bytes;
}

void compareTable(char ***rows, int nRows, int nCols, const uint8_t *bytes, const std::vector<Line> &lines) {
  std::vector<std::vector<Span>> expected;
  size_t width = 0;
  for (const Line &line : lines) {
    if (line.length == 0 || bytes[line.start] == '#') continue;
    expected.push_back(splitLine(bytes, line, " \t"));
    if (expected.back().size() > width) width = expected.back().size();
  }
  if (rows == nullptr) fail("a missing table");
  if (nRows < 0 || static_cast<size_t>(nRows) != expected.size()) fail("the number of rows");
  if (nCols < 0 || static_cast<size_t>(nCols) != width) fail("the number of columns");
  char **cells = reinterpret_cast<char **>(rows + nRows);
  char *text = reinterpret_cast<char *>(cells + expected.size() * width);
  for (size_t r = 0; r < expected.size(); r++) {
    if (rows[r] != cells + r * width) fail("the place of a row");
    for (size_t k = 0; k < width; k++) {
      if (k >= expected[r].size()) {
        if (rows[r][k] != nullptr) fail("a cell after a row's last field");
        continue;
      }
      const Span &field = expected[r][k];
      if (rows[r][k] != text) fail("the place of a field");
      if (memcmp(text, bytes + field.start, field.length) != 0 || text[field.length] != '\0')
        fail("the bytes of a field");
      text += field.length + 1;
    }
  }
}

bool isComment(const uint8_t *bytes, const Line &line) {
  if (line.length == 0 || bytes[line.start] != '#') return false;
  return line.length == 1 || bytes[line.start + 1] == ' ' || bytes[line.start + 1] == '\t';
}

float numberOf(const uint8_t *bytes, const Span &word) {
  const std::string text(reinterpret_cast<const char *>(bytes) + word.start, word.length);
  return static_cast<float>(strtod(text.c_str(), nullptr));
}

// The matrix of the lines, or status 1; after a matrix, where the stream
// goes on.
struct Matrix {
  int status = -1;
  std::vector<std::vector<float>> rows;
  size_t columns = 0, next = 0;
};

Matrix matrixOf(const uint8_t *bytes, size_t size, const std::vector<Line> &lines) {
  Matrix m;
  size_t i = 0;
  while (i < lines.size() && isComment(bytes, lines[i])) i++;
  if (i == lines.size()) {
    m.status = 1;  // no data lines
    return m;
  }
  m.columns = splitLine(bytes, lines[i], " \t\n").size();
  m.next = size;
  for (; i < lines.size(); i++) {
    const Line &line = lines[i];
    if (isComment(bytes, line)) continue;
    if (line.length == 0 && !m.rows.empty()) {
      m.next = line.next;  // the empty line that ends the matrix is read
      break;
    }
    const std::vector<Span> words = splitLine(bytes, line, " \t\n");
    if (words.size() != m.columns) {
      m.status = 1;  // another number of elements
      return m;
    }
    std::vector<float> row;
    for (const Span &word : words) row.push_back(numberOf(bytes, word));
    m.rows.push_back(row);
  }
  return m;
}

void compareMatrix(float **m, int nRows, int nCols, const Matrix &expected) {
  if (m == nullptr) fail("a missing matrix");
  if (nRows < 0 || static_cast<size_t>(nRows) != expected.rows.size()) fail("the number of matrix rows");
  if (nCols < 0 || static_cast<size_t>(nCols) != expected.columns) fail("the number of matrix columns");
  for (size_t r = 0; r < expected.rows.size(); r++) {
    if (m[r] != m[0] + r * expected.columns) fail("the place of a matrix row");
    if (expected.columns > 0 && memcmp(m[r], expected.rows[r].data(), expected.columns * sizeof(float)) != 0)
      fail("a matrix element");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<Line> lines = splitLines(data, size);
  // fmemopen reads from a copy, so that the input stays as it came.
  char *bytes = static_cast<char *>(malloc(size + 1));
  if (size > 0) memcpy(bytes, data, size);
  static int nRows, nCols;

  FILE *stream = fmemopen(bytes, size, "r");
  if (stream == nullptr) abort();
  static char ***table;
  table = nullptr;
  if (fuzz::runTrapped([&] { table = SfscanTable(stream, &nRows, &nCols); }) != -1) fail("a fatal end of the table");
  compareTable(table, nRows, nCols, data, lines);
  Sfree(table);
  if (!rest(stream).empty()) fail("what the table leaves of the stream");
  fclose(stream);

  const Matrix expected = matrixOf(data, size, lines);
  stream = fmemopen(bytes, size, "r");
  if (stream == nullptr) abort();
  static float **matrix;
  matrix = nullptr;
  const int status = fuzz::runTrapped([&] { matrix = SfscanFloat2d(stream, &nRows, &nCols); });
  if (status != expected.status) fail("the way the matrix ended");
  if (status == -1) {
    compareMatrix(matrix, nRows, nCols, expected);
    Sfree(matrix);
    if (rest(stream) != std::string(reinterpret_cast<const char *>(data) + expected.next, size - expected.next))
      fail("what the matrix leaves of the stream");
  }
  // Sreadln at the end of the input releases the shared line buffer.
  for (char *line; (line = Sreadln(stream)) != nullptr;) free(line);
  fclose(stream);
  free(bytes);
  return 0;
}
