// One update line at a time: split it into fields, find the first word that
// differs from the display, copy the changed words, and write the changed part
// of the current screen line, wrapping at the screen width.

#include "display.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output.h"
#include "slib.h"

namespace {

// Bit i is set when byte i of the 16 at p is a separator: a blank or a tab.
inline unsigned separatorBits(const char *p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank, tab)));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; i++) bits |= static_cast<unsigned>(p[i] == ' ' || p[i] == '\t') << i;
  return bits;
#endif
}

// Splits line (length bytes, its terminator after them) in place into fields
// separated by runs of blanks and tabs, as a string tokeniser would: every
// blank and tab becomes a NUL, so that each field is a string of its own, and
// fields receives a pointer to each; leading and trailing separators make no
// field.  Returns the number of fields.
//
// The line is taken 16 bytes at a time; only the separators are visited one
// by one.
int splitLine(char *line, size_t length, char **fields) {
  char **next = fields;
  char *word = line;  // where the current field began, if it has begun
  auto split = [&next, &word](char *chunk, unsigned separators) {
    for (; separators != 0; separators &= separators - 1) {
      char *at = chunk + __builtin_ctz(separators);
      *at = '\0';
      if (at > word) *next++ = word;
      word = at + 1;
    }
  };
  size_t base = 0;
  for (; base + 16 <= length; base += 16) split(line + base, separatorBits(line + base));
  if (base < length && length >= 16) {
    // The last 16 bytes of the line, of which the first base + 16 - length
    // are done already.
    split(line + base, separatorBits(line + length - 16) >> (base + 16 - length));
  } else if (base < length) {
    char tail[16];
    memset(tail, 'x', sizeof tail);
    memcpy(tail, line + base, length - base);
    split(line + base, separatorBits(tail));
  }
  if (line + length > word) *next++ = word;
  return static_cast<int>(next - fields);
}

// How a byte of a word is shown: a control byte (0x01 to 0x1f, 0x7f) as "?",
// one column for one byte, so that the terminal never receives a control
// sequence from the stream; every other byte, UTF-8 included, as it is.
inline char shown(char byte) {
  const unsigned char c = static_cast<unsigned char>(byte);
  return c < 0x20 || c == 0x7f ? '?' : byte;
}

// Whether field is shown as the word on display: equal to it byte for byte
// once its control bytes are shown.
bool showsAs(const char *field, const char *word) {
  for (; *field != '\0'; field++, word++)
    if (shown(*field) != *word) return false;
  return *word == '\0';
}

// The copy of a field, of the given length, that goes on display: the
// allocation that Sstrdup makes, with the control bytes shown.
char *copyWord(const char *field, int length) {
  char *copy = static_cast<char *>(Smalloc(length + 1));
  for (int i = 0; i < length; i++) copy[i] = shown(field[i]);
  copy[length] = '\0';
  return copy;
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

// Keeps the words of a line that changed the display, its bytes from field 1
// to its terminator, as the shownText of the display.
void rememberWords(Display *d, const char *text, size_t length) {
  if (length > d->shownTextCapacity) {
    size_t capacity = d->shownTextCapacity == 0 ? 1024 : d->shownTextCapacity;
    while (capacity < length) capacity *= 2;
    if (capacity > INT32_MAX) capacity = length;  // a line is shorter than INT32_MAX bytes
    if (d->shownText != nullptr) Sfree(d->shownText);
    d->shownText = static_cast<char *>(Smalloc(static_cast<int>(capacity)));
    d->shownTextCapacity = capacity;
  }
  memcpy(d->shownText, text, length);
  d->shownTextLength = length;
}

// Grows the slot table so that it has at least n slots; new slots are empty.
void ensureSlots(Display *d, int n) {
  if (n <= d->slotCount) return;
  int count = d->slotCount;
  while (count < n) count = count <= INT32_MAX / 2 ? count * 2 : n;
  if (static_cast<size_t>(count) * sizeof(char *) > INT32_MAX) Spanic("too many words on one line (%d)\n", n);
  d->wordSlots = static_cast<char **>(Srealloc(d->wordSlots, count * static_cast<int>(sizeof(char *))));
  d->slotLengths = static_cast<int *>(Srealloc(d->slotLengths, count * static_cast<int>(sizeof(int))));
  for (int i = d->slotCount; i < count; i++) {
    d->wordSlots[i] = nullptr;
    d->slotLengths[i] = 0;
  }
  d->slotCount = count;
}

void startUtterance(Display *d) {
  // The label goes on a new screen line, except for the first utterance when
  // the screen line is still empty.  Updates before the first utterance start
  // (shown without a label) may have left words there.
  if (d->utteranceCount != 0 || d->lineLength != 0) outputChar('\n');
  d->utteranceCount++;
  char *label = d->wordSlots[0];
  const int length = snprintf(label, LABEL_SIZE, "%lld", d->utteranceCount);
  d->slotLengths[0] = length;
  outputBytes(label, static_cast<size_t>(length));
  d->nShown = 1;
  d->lineStart = 0;
  d->shownLength = 0;
  d->lineLength = length;
}

// Writes the words of slots writeFrom to n - 1 at the cursor, starting a new
// screen line wherever the next word would make the line width long or more.
void writeWords(Display *d, int writeFrom, int n) {
  char *const *slots = d->wordSlots;
  const int *lengths = d->slotLengths;
  // Compared as unsigned 32-bit values: a negative width never wraps.
  const uint32_t width = static_cast<uint32_t>(d->width);
  uint32_t lineLength = static_cast<uint32_t>(d->lineLength);
  for (int i = writeFrom; i < n; i++) {
    const uint32_t extended = lineLength + 1u + static_cast<uint32_t>(lengths[i]);
    if (extended < width) {
      outputPiece(' ', slots[i], static_cast<size_t>(lengths[i]));
      lineLength = extended;
    } else {
      blankExcess(d->shownLength, static_cast<int>(lineLength));  // nothing stale stays on the line being left
      outputPiece('\n', slots[i], static_cast<size_t>(lengths[i]));
      d->shownLength = 0;
      d->lineStart = i;
      lineLength = static_cast<uint32_t>(lengths[i]);
    }
  }
  d->lineLength = static_cast<int>(lineLength);
}

// Starts the screen line again with slot first: carriage return, or newline
// to begin a new screen line, then the word (or label).
void restartLine(Display *d, char how, int first) {
  outputPiece(how, d->wordSlots[first], static_cast<size_t>(d->slotLengths[first]));
  d->lineLength = d->slotLengths[first];
}

// The first field index from 1 on whose word differs from the display, or
// the smaller of n and nShown when one hypothesis begins with the other.
// fields[n] marks the end of the line's words: just past its terminator.
int findFirstDiff(const Display *d, char *const *fields, int n) {
  const int last = n < d->nShown ? n : d->nShown;  // compared: fields 1 to last - 1
  if (last <= 1) return 1;
  const size_t length = static_cast<size_t>(fields[n] - fields[1]);
  const size_t count = length < d->shownTextLength ? length : d->shownTextLength;
  const char *common = fields[1] + commonPrefix(fields[1], d->shownText, count);
  // A field that begins within the common bytes follows fields that lie
  // whole in them, each with the separator after it: the two texts split
  // alike up to there, so those fields are the words on display.  Field 1
  // begins there whatever the bytes.
  int firstDiff = last;
  while (fields[firstDiff] > common) firstDiff--;
  // From there word by word: past the common bytes a field may still show
  // as the word on display (other separators, other control bytes).
  while (firstDiff < last && showsAs(fields[firstDiff], d->wordSlots[firstDiff])) firstDiff++;
  return firstDiff;
}

void showHypothesis(Display *d, char **fields, int n) {
  ensureSlots(d, n);
  const int firstDiff = findFirstDiff(d, fields, n);
  if (firstDiff >= n && n >= d->nShown) return;  // nothing changed, added or removed
  if (n > 1) rememberWords(d, fields[1], static_cast<size_t>(fields[n] - fields[1]));

  char **slots = d->wordSlots;
  int *slotLengths = d->slotLengths;
  for (int i = firstDiff; i < n; i++) {
    if (slots[i] != nullptr) Sfree(slots[i]);
    slotLengths[i] = static_cast<int>(strlen(fields[i]));
    slots[i] = copyWord(fields[i], slotLengths[i]);
  }

  int writeFrom;
  if (firstDiff == d->nShown) {
    writeFrom = d->nShown;  // an extension: append at the cursor
  } else if (firstDiff >= d->lineStart && (d->lineStart == 0 || n > d->lineStart)) {
    // The change lies on the current screen line: rewrite it from its first
    // word.
    restartLine(d, '\r', d->lineStart);
    writeFrom = d->lineStart + 1;
  } else {
    // The change lies on an earlier screen line, which cannot be reached, or
    // the hypothesis now ends before the current screen line begins (its first
    // word is no longer part of it): print the whole hypothesis again on a new
    // screen line.
    restartLine(d, '\n', 0);
    d->shownLength = 0;
    d->lineStart = 0;
    writeFrom = 1;
  }
  writeWords(d, writeFrom, n);
  d->nShown = n;
}

}  // namespace

int blankExcess(int oldLength, int newLength) {
  if (oldLength > newLength) outputErase(oldLength - newLength);
  return newLength;
}

void displayStart(Display *d, int width) {
  d->width = width;
  d->slotCount = INITIAL_SLOTS;
  d->wordSlots = static_cast<char **>(Smalloc(INITIAL_SLOTS * static_cast<int>(sizeof(char *))));
  d->slotLengths = static_cast<int *>(Smalloc(INITIAL_SLOTS * static_cast<int>(sizeof(int))));
  for (int i = 1; i < INITIAL_SLOTS; i++) {
    d->wordSlots[i] = nullptr;
    d->slotLengths[i] = 0;
  }
  // Before the first utterance start there is no number to show: the label
  // is empty.
  d->wordSlots[0] = static_cast<char *>(Smalloc(LABEL_SIZE));
  d->wordSlots[0][0] = '\0';
  d->slotLengths[0] = 0;
  d->nShown = 0;
  d->utteranceCount = 0;
  d->lineStart = 0;
  d->lineLength = 0;
  d->shownLength = 0;
  d->shownText = nullptr;
  d->shownTextLength = 0;
  d->shownTextCapacity = 0;
}

void displayLine(Display *d, char *line) {
  size_t length = strlen(line);
  // A carriage return that ends the line belongs to a CRLF line ending.
  if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  // The line's field array: one block of pointers into the line, as many as
  // the line can hold fields (one field and one separator take 2 bytes), and
  // one more for the end of its words.
  char **fields = reinterpret_cast<char **>(Spoint1d(static_cast<int>(length / 2 + 2)));
  const int n = splitLine(line, length, fields);
  fields[n] = line + length + 1;
  if (n == 1 && strcmp(fields[0], "0") == 0) {
    startUtterance(d);
  } else {
    showHypothesis(d, fields, n);
    // Erase the stale tail of the current screen line.
    d->shownLength = blankExcess(d->shownLength, d->lineLength);
  }
  Sfree(fields);
}

void displayEnd(Display *d) {
  for (int i = 0; i < d->slotCount; i++)
    if (d->wordSlots[i] != nullptr) Sfree(d->wordSlots[i]);
  Sfree(d->wordSlots);
  Sfree(d->slotLengths);
  if (d->shownText != nullptr) Sfree(d->shownText);
  d->wordSlots = nullptr;
  d->slotLengths = nullptr;
  d->slotCount = 0;
  d->shownText = nullptr;
  d->shownTextLength = d->shownTextCapacity = 0;
  outputChar('\n');
}
