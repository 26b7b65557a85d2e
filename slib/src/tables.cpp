// Text tables (rows of string fields) written in two styles and read back as
// one block, number matrices read into a contiguous float array, and the
// check of a stream's magic string.

#include <limits.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "slib.h"

// The size of a block of `pointers` pointers followed by `bytes` bytes, or -1
// when an int cannot hold it, which Smalloc reports as memory it cannot give.
static int blockSize(size_t pointers, size_t bytes) {
  if (pointers > static_cast<size_t>(INT_MAX) / sizeof(void *)) return -1;
  const size_t table = pointers * sizeof(void *);
  if (bytes > static_cast<size_t>(INT_MAX) - table) return -1;
  return static_cast<int>(table + bytes);
}

// A row ends at its first null or empty field, the first field included: a
// row whose first field is null has nothing after it to look at.  The
// separator position moves one character on for each field written after the
// first, stays on the last character once there, and carries over from row
// to row.  An empty separator string puts nothing between fields.
void SwriteTable(char ***rows, int nRows, const char *separators) {
  const char *position = separators != nullptr ? separators : " ";
  for (int r = 0; r < nRows; r++) {
    char **row = rows[r];
    if (row[0] != nullptr && row[0][0] != '\0') {
      fputs(row[0], stdout);
      for (int k = 1; row[k] != nullptr && row[k][0] != '\0'; k++) {
        if (position[0] != '\0' && position[1] != '\0') position++;
        if (position[0] != '\0') putchar(position[0]);
        fputs(row[k], stdout);
      }
    }
    putchar('\n');
  }
}

// Trailing null fields are left out.  A null field before the row's last
// non-null one is written as an empty field, so the columns after it keep
// their places; a row of null fields only is an empty line.
void SfprintTable(char ***rows, int nRows, int nCols, FILE *stream) {
  for (int r = 0; r < nRows; r++) {
    char **row = rows[r];
    int last = 0;
    for (int j = nCols - 1; j > 0; j--) {
      if (row[j] != nullptr) {
        last = j;
        break;
      }
    }
    for (int k = 0; k < last; k++) {
      if (row[k] != nullptr) fputs(row[k], stream);
      putc('\t', stream);
    }
    if (nCols > 0 && row[last] != nullptr) fputs(row[last], stream);
    putc('\n', stream);
  }
  putc('\n', stream);
}

// Blank and tab separate the fields of a table line.  The two walks below
// decide field starts by the same rule, so the second never finds more
// fields than the first counted; neither branches per byte on the data but
// where a field starts.
static inline bool isFieldSeparator(char c) {
  return c == ' ' || c == '\t';
}

// The number of fields of line, and the bytes their texts take with a NUL
// after each.  Returns the length of the line.
static size_t measureFields(const char *line, size_t *fields, size_t *bytes) {
  size_t starts = 0, kept = 0;
  bool inSeparators = true;
  const char *p = line;
  for (; *p != '\0'; p++) {
    const bool separator = isFieldSeparator(*p);
    starts += inSeparators && !separator;
    kept += !separator;
    inSeparators = separator;
  }
  *fields = starts;
  *bytes = kept + starts;
  return static_cast<size_t>(p - line);
}

// Copies the fields of the line at *line into text, the separator after
// each (or the end of the line) made its NUL, and points the next cells at
// them; *line moves past the line's NUL.  Returns the place after the last
// NUL written; the number of fields goes through count.
static char *copyFields(const char **line, char *text, char **cell, size_t *count) {
  size_t k = 0;
  bool inSeparators = true;
  const char *p = *line;
  for (; *p != '\0'; p++) {
    const bool separator = isFieldSeparator(*p);
    if (inSeparators && !separator) cell[k++] = text;
    if (!separator || !inSeparators) *text++ = separator ? '\0' : *p;
    inSeparators = separator;
  }
  if (!inSeparators) *text++ = '\0';
  *line = p + 1;
  *count = k;
  return text;
}

char ***SfscanTable(FILE *stream, int *nRows, int *nCols) {
  // The data lines, measured as they arrive and kept one after another, each
  // with its NUL, in one growing buffer until K is known.
  char *lines = nullptr;
  size_t used = 0, capacity = 0, kept = 0, columns = 0, textBytes = 0;
  for (char *line; (line = Sreadln(stream)) != nullptr; Sfree(line)) {
    if (line[0] == '#' || line[0] == '\0') continue;
    size_t fields, bytes;
    const size_t length = measureFields(line, &fields, &bytes);
    if (used + length + 1 > capacity) {
      capacity = 2 * capacity > used + length + 1 ? 2 * capacity : used + length + 1;
      if (capacity < 4096) capacity = 4096;
      lines = static_cast<char *>(Srealloc(lines, blockSize(0, capacity)));
    }
    memcpy(lines + used, line, length + 1);
    used += length + 1;
    kept++;
    textBytes += bytes;
    if (fields > columns) columns = fields;
  }

  // Row pointers, then the R x K cells in row order, then the field texts.
  const bool cellsFit = columns == 0 || kept <= static_cast<size_t>(INT_MAX) / columns;
  const int size = cellsFit ? blockSize(kept + kept * columns, textBytes) : -1;
  char ***rows = static_cast<char ***>(Smalloc(size));
  char **cells = reinterpret_cast<char **>(rows + kept);
  char *text = reinterpret_cast<char *>(cells + kept * columns);
  const char *line = lines;
  for (size_t r = 0; r < kept; r++) {
    char **cell = cells + r * columns;
    rows[r] = cell;
    size_t k;
    text = copyFields(&line, text, cell, &k);
    while (k < columns) cell[k++] = nullptr;
  }
  if (lines != nullptr) Sfree(lines);
  *nRows = static_cast<int>(kept);
  *nCols = static_cast<int>(columns);
  return rows;
}

// Blank, tab and newline separate the numbers of a matrix row.
static inline bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

static char *skipSeparators(char *p) {
  while (isSeparator(*p)) p++;
  return p;
}

static char *skipWord(char *p) {
  while (*p != '\0' && !isSeparator(*p)) p++;
  return p;
}

// The rows are stacked until their number is known; the matrix ends at an
// empty line (consumed) or the end of input, so a following read of the
// stream starts right after that empty line.
float **SfscanFloat2d(FILE *stream, int *nRows, int *nCols) {
  char *line = SreadlnData(stream);
  if (line == nullptr) Spanic("SreadFloat2d: no data lines in input\n");
  const int columns = ScountWords(line);
  PointerStackNode *stack = nullptr;
  Sppush(&stack, line);
  int rowCount = 1;
  while ((line = SreadlnData(stream)) != nullptr) {
    if (line[0] == '\0') {
      Sfree(line);
      break;
    }
    if (ScountWords(line) != columns)
      Spanic("SreadFloat2d: line with different number of elements to previous: %s\n", line);
    Sppush(&stack, line);
    rowCount++;
  }

  float **matrix = Sfloat2d(rowCount, columns);
  for (int r = rowCount - 1; r >= 0; r--) {
    char *text = static_cast<char *>(Sppop(&stack));
    char *p = skipSeparators(text);
    for (int k = 0; k < columns; k++) {
      // Each number is read from its own word only: the word is ended in
      // place, so the conversion cannot run on into the next one.
      char *end = skipWord(p);
      const bool more = *end != '\0';
      *end = '\0';
      matrix[r][k] = static_cast<float>(strtod(p, nullptr));
      p = more ? skipSeparators(end + 1) : end;
    }
    Sfree(text);
  }
  *nRows = rowCount;
  *nCols = columns;
  return matrix;
}

char *ScheckMagic(FILE *stream, const char *magic) {
  const size_t length = strlen(magic);
  const int size = length < INT_MAX ? static_cast<int>(length) : -1;
  char *found = static_cast<char *>(Smalloc(size < 0 ? -1 : size + 1));
  Sfread(found, size, 1, stream);  // an empty magic reads no item: fatal there
  if (memcmp(found, magic, length) == 0) {
    Sfree(found);
    return nullptr;
  }
  found[length] = '\0';
  return found;
}
