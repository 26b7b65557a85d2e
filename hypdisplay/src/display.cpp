// One update line at a time: split it into fields, find the first word that
// differs from the display, and write the changed part of the current screen
// line, wrapping at the screen width.  Lengths on the screen are columns.

#include "display.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output.h"
#include "slib.h"
#include "words.h"

namespace {

// The 16 bytes at p, classified: bit i of separators is set when byte i is
// a blank or a tab, bit i of special when it is neither such a separator nor
// printable ASCII (a control byte, DEL, or a byte of 0x80 and above).
inline void classify(const char *p, unsigned *separators, unsigned *special) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
  const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  // Compared as signed bytes, 0x80 and above lie below the blank too.
  const __m128i low = _mm_cmplt_epi8(bytes, _mm_set1_epi8(' '));
  const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7f));
  const unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(tab));
  *separators = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank, tab)));
  *special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, del))) & ~tabs;
#else
  unsigned s = 0, x = 0;
  for (int i = 0; i < 16; i++) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    s |= static_cast<unsigned>(c == ' ' || c == '\t') << i;
    x |= static_cast<unsigned>(c != '\t' && (c < 0x20 || c >= 0x7f)) << i;
  }
  *separators = s;
  *special = x;
#endif
}

// Makes room for at least count entries in the line's field array, which
// only grows.
void reserveFields(SplitLine *line, size_t count) {
  if (count <= static_cast<size_t>(line->fieldCapacity)) return;
  size_t capacity = line->fieldCapacity == 0 ? 256 : static_cast<size_t>(line->fieldCapacity);
  while (capacity < count) capacity *= 2;
  if (capacity * sizeof(Field) > INT32_MAX) {
    capacity = count;
    if (capacity * sizeof(Field) > INT32_MAX) Spanic("too many words on one line (%zu)\n", count);
  }
  line->fields =
      static_cast<Field *>(Srealloc(line->fields, static_cast<int>(capacity * sizeof(Field))));
  line->fieldCapacity = static_cast<int>(capacity);
}

// Splits the line (length bytes, its terminator after them) in place into
// fields separated by runs of blanks and tabs, as a string tokeniser would:
// every blank and tab becomes a NUL; leading and trailing separators make no
// field.  The line is taken 16 bytes at a time; only the separators are
// visited one by one.  Notes whether any byte was special (see classify).
void splitLine(SplitLine *line, size_t length) {
  char *bytes = line->bytes;
  size_t count = 0;
  size_t word = 0;  // where the current field began, if it has begun
  unsigned special = 0;
  auto split = [&](size_t base, unsigned separators) {
    for (; separators != 0; separators &= separators - 1) {
      const size_t at = base + static_cast<size_t>(__builtin_ctz(separators));
      bytes[at] = '\0';
      if (at > word) line->fields[count++] = {static_cast<uint32_t>(word), static_cast<uint32_t>(at - word)};
      word = at + 1;
    }
  };
  // Each 16 bytes add at most 16 fields; one more may end the line, and one
  // marks its end.
  reserveFields(line, 18);
  size_t base = 0;
  unsigned separators, chunkSpecial;
  for (; base + 16 <= length; base += 16) {
    if (count + 18 > static_cast<size_t>(line->fieldCapacity)) reserveFields(line, count + 18);
    classify(bytes + base, &separators, &chunkSpecial);
    special |= chunkSpecial;
    split(base, separators);
  }
  if (count + 18 > static_cast<size_t>(line->fieldCapacity)) reserveFields(line, count + 18);
  if (base < length && length >= 16) {
    // The last 16 bytes of the line, of which the first base + 16 - length
    // are done already.
    const unsigned done = static_cast<unsigned>(base + 16 - length);
    classify(bytes + length - 16, &separators, &chunkSpecial);
    special |= chunkSpecial >> done;
    split(base, separators >> done);
  } else if (base < length) {
    char tail[16];
    memset(tail, 'x', sizeof tail);
    memcpy(tail, bytes + base, length - base);
    classify(tail, &separators, &chunkSpecial);
    special |= chunkSpecial;
    split(base, separators);
  }
  if (length > word) line->fields[count++] = {static_cast<uint32_t>(word), static_cast<uint32_t>(length - word)};
  // The end of the line's words: just past the last field's terminator.
  line->fields[count].start =
      count == 0 ? static_cast<uint32_t>(length + 1) : line->fields[count - 1].start + line->fields[count - 1].bytes + 1;
  line->fields[count].bytes = 0;
  line->n = static_cast<int>(count);
  line->plain = special == 0;
}

// Rewrites the words of a line that holds special bytes in their shown form
// (field 0 is never shown and stays as it came).
void showWords(SplitLine *line, bool utf8) {
  for (int i = 1; i < line->n; i++) {
    Field &field = line->fields[i];
    field.bytes = static_cast<uint32_t>(showWord(line->bytes + field.start, field.bytes, utf8));
  }
}

// The number of leading bytes that a and b have in common, up to count.
size_t commonPrefix(const char *a, const char *b, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time; the last 16 overlap bytes already found equal.
  auto differ = [a, b](size_t at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xffff;
  };
  for (; i + 16 <= count; i += 16)
    if (const unsigned bits = differ(i)) return i + static_cast<size_t>(__builtin_ctz(bits));
  if (i < count && count >= 16) {
    i = count - 16;
    const unsigned bits = differ(i);
    return bits != 0 ? i + static_cast<size_t>(__builtin_ctz(bits)) : count;
  }
#endif
  while (i < count && a[i] == b[i]) i++;
  return i;
}

inline const char *wordOf(const SplitLine *line, int i) {
  return line->bytes + line->fields[i].start;
}

// The columns of word i of a line.
inline int columnsOf(const Display *d, const SplitLine *line, int i) {
  const Field &field = line->fields[i];
  if (line->plain || !d->utf8) return static_cast<int>(field.bytes);
  return wordColumns(line->bytes + field.start, field.bytes, true);
}

void startUtterance(Display *d) {
  // The label goes on a new screen line, except for the first utterance when
  // the screen line is still empty.  Updates before the first utterance start
  // (shown without a label) may have left words there.
  if (d->utteranceCount != 0 || d->lineLength != 0) outputChar('\n');
  d->utteranceCount++;
  d->width = d->nextWidth;
  const int length = snprintf(d->label, LABEL_SIZE, "%lld", d->utteranceCount);
  d->labelLength = length;
  outputBytes(d->label, static_cast<size_t>(length));
  d->nShown = 1;
  d->lineStart = 0;
  d->shownLength = 0;
  d->lineLength = length;
}

// Writes the words writeFrom to n - 1 of the line at the cursor, starting a
// new screen line wherever the next word would make the line width columns
// long or more.
void writeWords(Display *d, const SplitLine *line, int writeFrom) {
  // Compared as unsigned 32-bit values: a negative width never wraps.
  const uint32_t width = static_cast<uint32_t>(d->width);
  uint32_t lineLength = static_cast<uint32_t>(d->lineLength);
  for (int i = writeFrom; i < line->n; i++) {
    const Field &field = line->fields[i];
    const uint32_t columns = static_cast<uint32_t>(columnsOf(d, line, i));
    const uint32_t extended = lineLength + 1u + columns;
    if (extended < width) {
      outputPiece(' ', line->bytes + field.start, field.bytes);
      lineLength = extended;
    } else {
      blankExcess(d->shownLength, static_cast<int>(lineLength));  // nothing stale stays on the line being left
      outputPiece('\n', line->bytes + field.start, field.bytes);
      d->shownLength = 0;
      d->lineStart = i;
      lineLength = columns;
    }
  }
  d->lineLength = static_cast<int>(lineLength);
}

// Starts the screen line again with slot first of the line (the label for
// 0): carriage return, or newline to begin a new screen line, then the word.
void restartLine(Display *d, const SplitLine *line, char how, int first) {
  if (first == 0) {
    outputPiece(how, d->label, static_cast<size_t>(d->labelLength));
    d->lineLength = d->labelLength;
  } else {
    outputPiece(how, wordOf(line, first), line->fields[first].bytes);
    d->lineLength = columnsOf(d, line, first);
  }
}

// The first field index from 1 on whose word differs from the display, or
// the smaller of n and nShown when one hypothesis begins with the other.
int findFirstDiff(const Display *d, const SplitLine *line, const SplitLine *shown) {
  const int last = line->n < d->nShown ? line->n : d->nShown;  // compared: fields 1 to last - 1
  if (last <= 1) return 1;
  // Both lines from their field 1 on are shown words with NULs between them.
  const uint32_t from = line->fields[1].start;
  const size_t length = line->fields[line->n].start - from;
  const size_t shownLength = shown->fields[d->nShown].start - shown->fields[1].start;
  const size_t common =
      commonPrefix(wordOf(line, 1), wordOf(shown, 1), length < shownLength ? length : shownLength);
  // A field that begins within the common bytes follows fields that lie
  // whole in them, each with a NUL after it: the two texts split alike up
  // to there, so those fields are the words on display.  Field 1 begins
  // there whatever the bytes.
  int firstDiff = last;
  while (line->fields[firstDiff].start - from > common) firstDiff--;
  // From there word by word: past the common bytes a field may still be the
  // word on display (other separators between them).
  while (firstDiff < last) {
    const Field &a = line->fields[firstDiff], &b = shown->fields[firstDiff];
    if (a.bytes != b.bytes || memcmp(line->bytes + a.start, shown->bytes + b.start, a.bytes) != 0) break;
    firstDiff++;
  }
  return firstDiff;
}

// Shows the line's hypothesis; returns whether it changed the display (the
// line's words are then the words on display).
bool showHypothesis(Display *d, const SplitLine *line, const SplitLine *shown) {
  const int n = line->n;
  const int firstDiff = findFirstDiff(d, line, shown);
  if (firstDiff >= n && n >= d->nShown) return false;  // nothing changed, added or removed

  int writeFrom;
  if (firstDiff == d->nShown) {
    writeFrom = d->nShown;  // an extension: append at the cursor
  } else if (firstDiff >= d->lineStart && (d->lineStart == 0 || n > d->lineStart)) {
    // The change lies on the current screen line: rewrite it from its first
    // word (the same in both lines: it lies before the change).
    restartLine(d, line, '\r', d->lineStart);
    writeFrom = d->lineStart + 1;
  } else {
    // The change lies on an earlier screen line, which cannot be reached, or
    // the hypothesis now ends before the current screen line begins (its first
    // word is no longer part of it): print the whole hypothesis again on a new
    // screen line.
    restartLine(d, line, '\n', 0);
    d->shownLength = 0;
    d->lineStart = 0;
    writeFrom = 1;
  }
  writeWords(d, line, writeFrom);
  d->nShown = n;
  return true;
}

void releaseLine(SplitLine *line) {
  if (line->bytes != nullptr) Sfree(line->bytes);
  if (line->fields != nullptr) Sfree(line->fields);
  *line = SplitLine{nullptr, 0, nullptr, 0, 0, true};
}

}  // namespace

int blankExcess(int oldLength, int newLength) {
  if (oldLength > newLength) outputErase(oldLength - newLength);
  return newLength;
}

void displayStart(Display *d, int width, bool utf8) {
  d->width = width;
  d->nextWidth = width;
  d->utf8 = utf8;
  for (SplitLine &line : d->lines) line = SplitLine{nullptr, 0, nullptr, 0, 0, true};
  d->current = 0;
  // Before the first utterance start there is no number to show: the label
  // is empty.
  d->label[0] = '\0';
  d->labelLength = 0;
  d->nShown = 0;
  d->utteranceCount = 0;
  d->lineStart = 0;
  d->lineLength = 0;
  d->shownLength = 0;
}

SplitLine *displayInput(Display *d) {
  return &d->lines[d->current];
}

void displayLine(Display *d, int length) {
  SplitLine *line = &d->lines[d->current];
  // A carriage return that ends the line belongs to a CRLF line ending.
  if (length > 0 && line->bytes[length - 1] == '\r') line->bytes[--length] = '\0';
  splitLine(line, static_cast<size_t>(length));
  if (line->n == 1 && line->fields[0].bytes == 1 && line->bytes[line->fields[0].start] == '0') {
    startUtterance(d);
    return;
  }
  if (!line->plain) showWords(line, d->utf8);
  if (showHypothesis(d, line, &d->lines[d->current ^ 1])) d->current ^= 1;
  // Erase the stale tail of the current screen line.
  d->shownLength = blankExcess(d->shownLength, d->lineLength);
}

void displayResize(Display *d, int width) {
  d->nextWidth = width;
}

void displayEnd(Display *d) {
  for (SplitLine &line : d->lines) releaseLine(&line);
  outputChar('\n');
}
