// Text tables (rows of string fields) written in two styles and read back as
// one block, number matrices read into a contiguous float array, and the
// check of a stream's magic string.

#include <limits.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "readln_internal.h"
#include "slib.h"
#include "whole_text.h"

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

// Blank and tab separate the fields of a table line.
static inline bool isFieldSeparator(char c) {
  return c == ' ' || c == '\t';
}

// A growable array of T, grown by doubling; released by its owner.
template <typename T>
struct Growing {
  T *items = nullptr;
  size_t used = 0, capacity = 0;

  // Makes room for `more` further items.  What an int cannot count, the
  // table's block could not hold either: that is reported as the block
  // would be, as memory Smalloc cannot give.
  void reserve(size_t more) {
    if (capacity - used >= more) return;
    const size_t most = static_cast<size_t>(INT_MAX) / sizeof(T);
    if (more > most - used) Smalloc(-1);
    size_t wanted = capacity < 4096 ? 4096 : capacity < most / 2 ? 2 * capacity : most;
    if (wanted - used < more) wanted = used + more;
    items = static_cast<T *>(Srealloc(items, static_cast<int>(wanted * sizeof(T))));
    capacity = wanted;
    slib::preferLargePages(items, capacity * sizeof(T));
  }
};

// The line being split: its bytes up to its NUL, in a buffer of which every
// byte up to limit may be read (they are all initialised), so that the
// search for the end of a field may look at 16 bytes at a time past it.
struct TableLine {
  const char *bytes;
  const char *limit;
};

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at p is a blank or a tab (and, with nul,
// also when it is a NUL).
static inline unsigned separatorBits(const char *p, bool nul) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i found = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  if (nul) found = _mm_or_si128(found, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#endif

// The first byte at or after p that is not a blank or a tab.
static inline const char *skipFieldSeparators(const char *p, const char *limit) {
#if defined(__SSE2__)
  for (; limit - p >= 16; p += 16) {
    const unsigned other = ~separatorBits(p, false) & 0xffffu;
    if (other != 0) return p + __builtin_ctz(other);
  }
#else
  (void)limit;
#endif
  while (isFieldSeparator(*p)) p++;
  return p;
}

// Copies the field at *p (up to a blank, a tab or the line's NUL) to out
// and moves *p past it; returns the place after it in out.  Up to 15 bytes
// after that place may be written over.
static inline char *copyField(const char **p, const char *limit, char *out) {
  const char *q = *p;
#if defined(__SSE2__)
  for (; limit - q >= 16; q += 16, out += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)));
    const unsigned end = separatorBits(q, true);
    if (end != 0) {
      const int n = __builtin_ctz(end);
      *p = q + n;
      return out + n;
    }
  }
#else
  (void)limit;
#endif
  while (*q != '\0' && !isFieldSeparator(*q)) *out++ = *q++;
  *p = q;
  return out;
}

// Copies the fields of the line to out, each followed by a NUL; returns the
// place after the last NUL.  Up to 15 bytes after it may be written over.
// The number of fields goes through count.
static char *copyFields(TableLine line, char *out, int *count) {
  int fields = 0;
  for (const char *p = line.bytes;;) {
    p = skipFieldSeparators(p, line.limit);
    if (*p == '\0') break;
    out = copyField(&p, line.limit, out);
    *out++ = '\0';
    fields++;
  }
  *count = fields;
  return out;
}

// The block of `size` bytes that the table is returned in, its text area
// (the last textBytes bytes) holding the texts now at texts.  The texts'
// storage becomes the block where the allocator can extend it, so the pages
// already written are not written twice; otherwise, and when the size is
// one that no allocator can meet, the block comes from Smalloc, which
// reports a failure as for any block.
static char ***tableBlock(int size, char *texts, size_t textBytes) {
  const size_t before = static_cast<size_t>(size) - textBytes;  // rows and cells
  void *grown = size > 0 && texts != nullptr ? realloc(texts, static_cast<size_t>(size)) : nullptr;
  if (grown != nullptr) {
    slib::preferLargePages(grown, static_cast<size_t>(size));
    memmove(static_cast<char *>(grown) + before, grown, textBytes);
    return static_cast<char ***>(grown);
  }
  char ***block = static_cast<char ***>(Smalloc(size));
  slib::preferLargePages(block, static_cast<size_t>(size));
  if (textBytes > 0) memcpy(reinterpret_cast<char *>(block) + before, texts, textBytes);
  if (texts != nullptr) Sfree(texts);
  return block;
}

// The lines are read one after another into one reused buffer (the lines of
// Sreadln without a copy each), and the fields of the data lines go, each
// with its NUL, straight into one growing text: the text area of the
// result, moved once into its place when R and K are known.
char ***SfscanTable(FILE *stream, int *nRows, int *nCols) {
  // Every byte of the line buffer is kept initialised, those after a line's
  // NUL included.
  int lineCapacity = 512;
  char *line = static_cast<char *>(Smalloc(lineCapacity));
  memset(line, 0, static_cast<size_t>(lineCapacity));
  Growing<char> texts;
  Growing<int> fieldCounts;  // one per row
  int columns = 0;
  int written = lineCapacity;  // bytes of the buffer known to be initialised
  for (int length; (length = SreadlnInto(stream, &line, &lineCapacity)) >= 0;) {
    if (lineCapacity > written) {
      // The buffer grew: what it gained after this line is not written yet.
      const int from = written > length + 1 ? written : length + 1;
      memset(line + from, 0, static_cast<size_t>(lineCapacity - from));
      written = lineCapacity;
    }
    if (line[0] == '#' || line[0] == '\0') continue;
    texts.reserve(static_cast<size_t>(length) + 1 + 16);  // the fields with their NULs take at most the line and one
    fieldCounts.reserve(1);
    int fields;
    char *end = copyFields({line, line + lineCapacity}, texts.items + texts.used, &fields);
    texts.used = static_cast<size_t>(end - texts.items);
    fieldCounts.items[fieldCounts.used++] = fields;
    if (fields > columns) columns = fields;
  }
  Sfree(line);

  // Row pointers, then the R x K cells in row order, then the field texts.
  const size_t rowCount = fieldCounts.used, width = static_cast<size_t>(columns);
  const bool cellsFit = width == 0 || rowCount <= static_cast<size_t>(INT_MAX) / width;
  const int size = cellsFit ? blockSize(rowCount + rowCount * width, texts.used) : -1;
  char ***rows = tableBlock(size, texts.items, texts.used);
  char **cells = reinterpret_cast<char **>(rows + rowCount);
  char *text = reinterpret_cast<char *>(cells + rowCount * width);

  // Every field ends at a NUL: the cells of a row take the next fields of
  // the text, and the cells after its last field are null.
  for (size_t r = 0; r < rowCount; r++) rows[r] = cells + r * width;
  const int *counts = fieldCounts.items;
  char **cell = cells;
  size_t r = 0;
  size_t k = 0;
  const auto closeRows = [&] {
    while (r < rowCount && k == static_cast<size_t>(counts[r])) {
      for (; k < width; k++) *cell++ = nullptr;
      r++;
      k = 0;
    }
  };
  closeRows();
  char *field = text;
  slib::forEachByte(text, texts.used, '\0', [&](size_t end) {
    *cell++ = field;
    k++;
    field = text + end + 1;
    closeRows();
    return true;
  });
  if (fieldCounts.items != nullptr) Sfree(fieldCounts.items);
  *nRows = static_cast<int>(rowCount);
  *nCols = columns;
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
