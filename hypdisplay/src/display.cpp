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

inline bool isSeparator(char c) {
  return c == ' ' || c == '\t';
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
  line->fields = static_cast<Field *>(Srealloc(line->fields, static_cast<int>(capacity * sizeof(Field))));
  line->fieldCapacity = static_cast<int>(capacity);
}

// Splits the line's words from offset from on (0, or a separator's offset)
// into fields separated by runs of blanks and tabs, as a string tokeniser
// would, numbering them from first on; leading and trailing separators make
// no field.  The bytes are taken 16 at a time; only the separators are
// visited one by one.  Returns whether every byte taken was plain: a
// separator or printable ASCII.
bool splitWords(SplitLine *line, size_t from, int first) {
  const char *bytes = line->bytes + line->words;
  const size_t length = line->length - line->words;
  size_t count = static_cast<size_t>(first);
  size_t word = from;  // where the current field began, if it has begun
  unsigned special = 0;
  auto split = [&](size_t base, unsigned separators) {
    for (; separators != 0; separators &= separators - 1) {
      const size_t at = base + static_cast<size_t>(__builtin_ctz(separators));
      if (at > word) line->fields[count++] = {static_cast<uint32_t>(word), static_cast<uint32_t>(at - word)};
      word = at + 1;
    }
  };
  // Each 16 bytes add at most 16 fields; one more may end the line.
  size_t base = from;
  unsigned separators, chunkSpecial;
  for (; base + 16 <= length; base += 16) {
    if (count + 17 > static_cast<size_t>(line->fieldCapacity)) reserveFields(line, count + 17);
    classify(bytes + base, &separators, &chunkSpecial);
    special |= chunkSpecial;
    split(base, separators);
  }
  if (count + 17 > static_cast<size_t>(line->fieldCapacity)) reserveFields(line, count + 17);
  if (base < length && length >= 16) {
    // The last 16 bytes of the words, of which the first base + 16 - length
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
  line->n = static_cast<int>(count);
  return special == 0;
}

// Whether the bytes are plain: separators and printable ASCII only.
bool plainBytes(const char *bytes, size_t length) {
  for (size_t i = 0; i < length; i++) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c != '\t' && (c < 0x20 || c >= 0x7f)) return false;
  }
  return true;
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

// The end of field i of a line: the offset just past its last byte.
inline size_t fieldEnd(const SplitLine *line, int i) {
  return static_cast<size_t>(line->fields[i].start) + line->fields[i].bytes;
}

// Splits the line into its fields: field 0 is only looked at, the words are
// kept in the field array.  While a hypothesis is on display, the bytes
// that the line has in common with the shown line split alike: the fields
// that lie whole in them, with the separator after them, are the shown
// line's, and only the rest is split: its fields go to their places in the
// line's array, which gets the shared ones once the line changes the display
// (completeFields).  Returns the number of leading words
// (fields 1 on) found equal to the words on display that way, or
// kUtteranceStart for a line that holds nothing but the field "0".
constexpr int kUtteranceStart = -1;

int splitLine(Display *d, SplitLine *line, const SplitLine *shown) {
  const char *bytes = line->bytes;
  const size_t length = line->length;
  size_t at = 0;
  while (at < length && isSeparator(bytes[at])) at++;
  if (at == length) {
    line->n = 0;
    return 0;
  }
  const size_t field0 = at;
  while (at < length && !isSeparator(bytes[at])) at++;
  const bool zero = at - field0 == 1 && bytes[field0] == '0';
  while (at < length && isSeparator(bytes[at])) at++;
  line->words = at;
  if (at == length) {
    line->n = 1;
    return zero ? kUtteranceStart : 0;
  }
  int same = 0;
  size_t from = 0;
  bool commonPlain = true;
  if (d->nShown >= 2) {
    const size_t length1 = length - line->words, length2 = shown->length - shown->words;
    const size_t common =
        commonPrefix(bytes + line->words, shown->bytes + shown->words, length1 < length2 ? length1 : length2);
    same = d->nShown - 1;
    while (same >= 1 && fieldEnd(shown, same) >= common) same--;
    if (same >= 1) {
      reserveFields(line, static_cast<size_t>(same) + 1);
      from = fieldEnd(shown, same);
      commonPlain = shown->plain || plainBytes(bytes + line->words, from);
    }
  }
  const bool restPlain = splitWords(line, from, same + 1);
  line->plain = commonPlain && restPlain;
  return same;
}

// A word as the terminal shows it: its bytes, straight from the line when
// they are plain, else its shown form in the display's scratch room (valid
// until the next word is taken), and its columns.
struct ShownWord {
  const char *text;
  size_t bytes;
  int columns;
};

char *scratch(Display *d, size_t bytes) {
  if (bytes > d->scratchCapacity) {
    size_t capacity = d->scratchCapacity == 0 ? 256 : d->scratchCapacity;
    while (capacity < bytes) capacity *= 2;
    if (capacity > INT32_MAX) capacity = bytes;  // a line is shorter than INT32_MAX bytes
    if (d->scratch != nullptr) Sfree(d->scratch);
    d->scratch = static_cast<char *>(Smalloc(static_cast<int>(capacity)));
    d->scratchCapacity = capacity;
  }
  return d->scratch;
}

inline const char *wordOf(const SplitLine *line, int i) {
  return line->bytes + line->words + line->fields[i].start;
}

ShownWord shownWordSlow(Display *d, const SplitLine *line, int i);

inline ShownWord shownWord(Display *d, const SplitLine *line, int i) {
  if (line->plain) return {wordOf(line, i), line->fields[i].bytes, static_cast<int>(line->fields[i].bytes)};
  return shownWordSlow(d, line, i);
}

ShownWord shownWordSlow(Display *d, const SplitLine *line, int i) {
  const char *word = wordOf(line, i);
  const size_t bytes = line->fields[i].bytes;
  char *shown = scratch(d, bytes);
  const size_t shownBytes = showWord(word, bytes, shown, d->utf8);
  return {shown, shownBytes, wordColumns(shown, shownBytes, d->utf8)};
}

// Whether word i of line a is shown as word i of line b.
bool sameWord(Display *d, const SplitLine *a, const SplitLine *b, int i) {
  const Field &x = a->fields[i], &y = b->fields[i];
  if (x.bytes == y.bytes && memcmp(wordOf(a, i), wordOf(b, i), x.bytes) == 0) return true;
  if (a->plain && b->plain) return false;
  // Different bytes may still be shown alike ("?" for different controls).
  char *room = scratch(d, static_cast<size_t>(x.bytes) + y.bytes);
  const size_t p = showWord(wordOf(a, i), x.bytes, room, d->utf8);
  const size_t q = showWord(wordOf(b, i), y.bytes, room + x.bytes, d->utf8);
  return p == q && memcmp(room, room + x.bytes, p) == 0;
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
    const ShownWord word = shownWord(d, line, i);
    const uint32_t columns = static_cast<uint32_t>(word.columns);
    const uint32_t extended = lineLength + 1u + columns;
    if (extended < width) {
      outputPiece(' ', word.text, word.bytes);
      lineLength = extended;
    } else {
      blankExcess(d->shownLength, static_cast<int>(lineLength));  // nothing stale stays on the line being left
      outputPiece('\n', word.text, word.bytes);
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
    const ShownWord word = shownWord(d, line, first);
    outputPiece(how, word.text, word.bytes);
    d->lineLength = word.columns;
  }
}

// Gives the line the same leading fields as the shown line, which it left
// out when it was split: by copying them, or, when fewer entries follow
// them, by copying those into the shown line's array and taking that array.
// The shown line's fields are of no more use afterwards.
void completeFields(SplitLine *line, SplitLine *shown, int same) {
  if (same < 1) return;
  const size_t tail = static_cast<size_t>(line->n - 1 - same);
  if (tail >= static_cast<size_t>(same)) {
    memcpy(line->fields + 1, shown->fields + 1, static_cast<size_t>(same) * sizeof(Field));
    return;
  }
  reserveFields(shown, static_cast<size_t>(line->n));
  memcpy(shown->fields + same + 1, line->fields + same + 1, tail * sizeof(Field));
  Field *fields = line->fields;
  const int capacity = line->fieldCapacity;
  line->fields = shown->fields;
  line->fieldCapacity = shown->fieldCapacity;
  shown->fields = fields;
  shown->fieldCapacity = capacity;
}

// Shows the line's hypothesis, of which the first same words are known to
// be on display; returns whether it changed the display (the line's words
// are then the words on display).
bool showHypothesis(Display *d, SplitLine *line, SplitLine *shown, int same) {
  const int n = line->n;
  // The first field index from 1 on whose word differs from the display, or
  // the smaller of n and nShown when one hypothesis begins with the other.
  const int last = n < d->nShown ? n : d->nShown;
  int firstDiff = same + 1;
  while (firstDiff < last && sameWord(d, line, shown, firstDiff)) firstDiff++;
  if (firstDiff >= n && n >= d->nShown) return false;  // nothing changed, added or removed
  completeFields(line, shown, same);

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
  *line = SplitLine{nullptr, 0, 0, 0, nullptr, 0, 0, true};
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
  for (SplitLine &line : d->lines) line = SplitLine{nullptr, 0, 0, 0, nullptr, 0, 0, true};
  d->scratch = nullptr;
  d->scratchCapacity = 0;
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
  SplitLine *shown = &d->lines[d->current ^ 1];
  // A carriage return that ends the line belongs to a CRLF line ending.
  if (length > 0 && line->bytes[length - 1] == '\r') line->bytes[--length] = '\0';
  line->length = static_cast<size_t>(length);
  const int same = splitLine(d, line, shown);
  if (same == kUtteranceStart) {
    startUtterance(d);
    return;
  }
  if (showHypothesis(d, line, shown, same)) d->current ^= 1;
  // Erase the stale tail of the current screen line.
  d->shownLength = blankExcess(d->shownLength, d->lineLength);
}

void displayResize(Display *d, int width) {
  d->nextWidth = width;
}

void displayEnd(Display *d) {
  for (SplitLine &line : d->lines) releaseLine(&line);
  if (d->scratch != nullptr) Sfree(d->scratch);
  d->scratch = nullptr;
  d->scratchCapacity = 0;
  outputChar('\n');
}
