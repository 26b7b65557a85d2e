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

// Bit i is set when byte i of the 16 bytes at p needs a look when a line is
// split: a separator (blank, tab) or a control byte (0x00 to 0x1f, 0x7f).
// Everything else, UTF-8 included, is part of a word.
inline unsigned specialBits(const unsigned char *p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x20)), bytes);
  const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7f));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, del)));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; i++) bits |= static_cast<unsigned>(p[i] <= 0x20 || p[i] == 0x7f) << i;
  return bits;
#endif
}

// Makes room for at least n fields in the working storage.
void ensureFieldStorage(Display *d, int n) {
  if (n <= d->fieldCapacity) return;
  int capacity = d->fieldCapacity == 0 ? 64 : d->fieldCapacity;
  while (capacity < n) capacity = capacity <= INT32_MAX / 2 ? capacity * 2 : n;
  if (static_cast<size_t>(capacity) * sizeof(char *) > INT32_MAX) Spanic("too many words on one line (%d)\n", n);
  d->fieldStarts = static_cast<char **>(Srealloc(d->fieldStarts, capacity * static_cast<int>(sizeof(char *))));
  d->fieldLengths = static_cast<int *>(Srealloc(d->fieldLengths, capacity * static_cast<int>(sizeof(int))));
  d->fieldCapacity = capacity;
}

// Splits line in place into fields separated by runs of blanks and tabs, into
// the working storage; returns their number.  On the way the line is made fit
// for display: a carriage return that ends the line belongs to a CRLF line
// ending and is cut off; any other control byte inside a word becomes "?", so
// the terminal never receives a control sequence from the stream and every
// byte still takes one column.  Bytes of 0x80 and above pass unchanged.
//
// Only the special bytes are visited one by one; the rest are skipped 16 at a
// time.
int splitLine(Display *d, char *line, size_t *fieldBytes) {
  unsigned char *text = reinterpret_cast<unsigned char *>(line);
  size_t length = strlen(line);
  // A line of n fields has at least 2n - 1 bytes.
  ensureFieldStorage(d, static_cast<int>(length / 2 + 1));
  char **starts = d->fieldStarts;
  int *lengths = d->fieldLengths;
  int n = 0;
  size_t bytes = 0;
  size_t wordFrom = 0;  // where the current field began, if it has begun
  for (size_t base = 0; base < length; base += 16) {
    unsigned bits;
    if (length - base >= 16) {
      bits = specialBits(text + base);
    } else {
      unsigned char tail[16];
      memset(tail, 'x', sizeof tail);
      memcpy(tail, text + base, length - base);
      bits = specialBits(tail);
    }
    while (bits != 0) {
      const size_t at = base + static_cast<size_t>(__builtin_ctz(bits));
      bits &= bits - 1;
      const unsigned char c = text[at];
      if (c == ' ' || c == '\t') {
        text[at] = '\0';
        if (at > wordFrom) {
          starts[n] = line + wordFrom;
          lengths[n++] = static_cast<int>(at - wordFrom);
          bytes += at - wordFrom;
        }
        wordFrom = at + 1;
      } else if (c == '\r' && at + 1 == length) {
        text[at] = '\0';
        length = at;
      } else {
        text[at] = '?';
      }
    }
  }
  if (length > wordFrom) {
    starts[n] = line + wordFrom;
    lengths[n++] = static_cast<int>(length - wordFrom);
    bytes += length - wordFrom;
  }
  *fieldBytes = bytes;
  return n;
}

// The number of leading bytes that a and b have in common, up to count.
size_t commonPrefix(const char *a, const char *b, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    if (equal != 0xffff) return i + static_cast<size_t>(__builtin_ctz(~equal));
  }
#endif
  while (i < count && a[i] == b[i]) i++;
  return i;
}

// The first field index from 1 on whose word differs from the display, or
// the smaller of n and nShown when one hypothesis begins with the other.
// *words receives the new words in the shownWords form when the split line
// holds them so (fields one separator apart), else null; *wordsLength their
// length.  fieldBytes is the sum of the lengths of all n fields.
int findFirstDiff(const Display *d, char **fields, const int *lengths, int n, size_t fieldBytes, const char **words,
                  size_t *wordsLength) {
  *words = nullptr;
  *wordsLength = 0;
  if (n > 1) {
    const size_t total = fieldBytes - static_cast<size_t>(lengths[0]) + static_cast<size_t>(n - 1);
    const size_t span = static_cast<size_t>(fields[n - 1] + lengths[n - 1] + 1 - fields[1]);
    if (span != total) {  // separators of several bytes: word by word
      int firstDiff = 1;
      while (firstDiff < n && firstDiff < d->nShown && lengths[firstDiff] == d->slotLengths[firstDiff] &&
             memcmp(fields[firstDiff], d->wordSlots[firstDiff], static_cast<size_t>(lengths[firstDiff])) == 0)
        firstDiff++;
      return firstDiff;
    }
    *words = fields[1];
    *wordsLength = total;
  }
  const size_t count = *wordsLength < d->shownWordsLength ? *wordsLength : d->shownWordsLength;
  if (count == 0) return 1;
  // Word k (1 to n - 1) is equal when it ends, with its NUL, within the
  // common prefix; it ends where field k + 1 begins, the last one at the end
  // of the run.  The ends grow with k: count the equal words by bisection.
  const char *limit = fields[1] + commonPrefix(*words, d->shownWords, count);
  if (fields[1] + *wordsLength <= limit) return n;
  int equal = 0, unequal = n - 1;  // words 1..equal are equal; word unequal is not
  while (unequal - equal > 1) {
    const int k = (equal + unequal) / 2;
    if (fields[k + 1] <= limit) {
      equal = k;
    } else {
      unequal = k;
    }
  }
  return equal + 1;
}

// Records the words of fields 1 to n - 1 as the shownWords of the display.
void rememberWords(Display *d, char **fields, const int *lengths, int n, const char *words, size_t wordsLength) {
  size_t total = wordsLength;
  if (words == nullptr)
    for (int i = 1; i < n; i++) total += static_cast<size_t>(lengths[i]) + 1;
  if (total > d->shownWordsCapacity) {
    size_t capacity = d->shownWordsCapacity == 0 ? 1024 : d->shownWordsCapacity;
    while (capacity < total) capacity *= 2;
    if (capacity > INT32_MAX) Spanic("too long a hypothesis (%zu bytes)\n", total);
    if (d->shownWords != nullptr) Sfree(d->shownWords);
    d->shownWords = static_cast<char *>(Smalloc(static_cast<int>(capacity)));
    d->shownWordsCapacity = capacity;
  }
  if (words != nullptr) {
    memcpy(d->shownWords, words, wordsLength);
  } else {
    char *to = d->shownWords;
    for (int i = 1; i < n; i++) {
      memcpy(to, fields[i], static_cast<size_t>(lengths[i]) + 1);
      to += lengths[i] + 1;
    }
  }
  d->shownWordsLength = total;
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
  d->shownWordsLength = 0;
  d->lineStart = 0;
  d->shownLength = 0;
  d->lineLength = length;
}

// Writes the words of slots writeFrom to n - 1 at the cursor, starting a new
// screen line wherever the next word would make the line width long or more.
void writeWords(Display *d, int writeFrom, int n) {
  for (int i = writeFrom; i < n; i++) {
    const char *word = d->wordSlots[i];
    const int length = d->slotLengths[i];
    // Compared as unsigned 32-bit values: a negative width never wraps.
    const uint32_t extended = static_cast<uint32_t>(d->lineLength) + 1u + static_cast<uint32_t>(length);
    if (extended < static_cast<uint32_t>(d->width)) {
      outputChar(' ');
      outputBytes(word, static_cast<size_t>(length));
      d->lineLength = static_cast<int>(extended);
    } else {
      blankExcess(d->shownLength, d->lineLength);  // nothing stale stays on the line being left
      outputChar('\n');
      outputBytes(word, static_cast<size_t>(length));
      d->shownLength = 0;
      d->lineStart = i;
      d->lineLength = length;
    }
  }
}

// Starts the screen line again with slot first: carriage return, or newline
// to begin a new screen line, then the word (or label).
void restartLine(Display *d, char how, int first) {
  outputChar(how);
  outputBytes(d->wordSlots[first], static_cast<size_t>(d->slotLengths[first]));
  d->lineLength = d->slotLengths[first];
}

void showHypothesis(Display *d, char **fields, const int *lengths, int n, size_t fieldBytes) {
  ensureSlots(d, n);
  char **slots = d->wordSlots;
  int *slotLengths = d->slotLengths;
  const char *words;
  size_t wordsLength;
  const int firstDiff = findFirstDiff(d, fields, lengths, n, fieldBytes, &words, &wordsLength);
  if (firstDiff >= n && n >= d->nShown) return;  // nothing changed, added or removed
  rememberWords(d, fields, lengths, n, words, wordsLength);

  for (int i = firstDiff; i < n; i++) {
    if (slots[i] != nullptr) Sfree(slots[i]);
    slots[i] = Sstrdup(fields[i]);
    slotLengths[i] = lengths[i];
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
  if (oldLength > newLength) {
    outputRepeat(' ', oldLength - newLength);
    outputRepeat('\b', oldLength - newLength);
  }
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
  d->fieldStarts = nullptr;
  d->fieldLengths = nullptr;
  d->fieldCapacity = 0;
  d->shownWords = nullptr;
  d->shownWordsLength = 0;
  d->shownWordsCapacity = 0;
}

void displayLine(Display *d, char *line) {
  size_t fieldBytes;
  const int n = splitLine(d, line, &fieldBytes);
  // The line's field array, as one block of n pointers into the line.
  char **fields = reinterpret_cast<char **>(Spoint1d(n));
  memcpy(fields, d->fieldStarts, static_cast<size_t>(n) * sizeof(char *));
  if (n == 1 && d->fieldLengths[0] == 1 && fields[0][0] == '0') {
    startUtterance(d);
  } else {
    showHypothesis(d, fields, d->fieldLengths, n, fieldBytes);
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
  if (d->fieldStarts != nullptr) Sfree(d->fieldStarts);
  if (d->fieldLengths != nullptr) Sfree(d->fieldLengths);
  if (d->shownWords != nullptr) Sfree(d->shownWords);
  d->shownWords = nullptr;
  d->shownWordsLength = d->shownWordsCapacity = 0;
  d->wordSlots = d->fieldStarts = nullptr;
  d->slotLengths = d->fieldLengths = nullptr;
  d->slotCount = d->fieldCapacity = 0;
  outputChar('\n');
}
