// One update line at a time: find the words it shares with the display,
// compare the rest word by word up to the first change, and write the
// changed part of the current screen line, wrapping at the screen width.
// Lengths on the screen are columns.  Lines of printable ASCII words one
// blank apart, as recognisers write them, go a shorter way when the shown
// text is so too: there the first changed word is the one that holds the
// first changed byte, and the words after it go out as one piece.

#include "display.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unistd.h>

#include "line_end.h"
#include "output.h"
#include "slib.h"
#include "terminal.h"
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

inline bool isSpecial(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u != '\t' && (u < 0x20 || u >= 0x7f);
}

// Whether the bytes from offset from up to length of p are plain: blanks,
// tabs and printable ASCII only.  Every byte below length may be read.
bool plainFrom(const char *p, size_t from, size_t length) {
  if (length < 16) {
    for (size_t i = from; i < length; i++)
      if (isSpecial(p[i])) return false;
    return true;
  }
  unsigned separators, special;
  size_t at = from;
  for (; at + 16 <= length; at += 16) {
    classify(p + at, &separators, &special);
    if (special != 0) return false;
  }
  if (at < length) {  // the last 16 bytes, of which those before at are done
    classify(p + length - 16, &separators, &special);
    return special >> (at + 16 - length) == 0;
  }
  return true;
}

// The number of leading bytes that a and b have in common, up to count;
// readable bytes (count or more) of each may be read.
__attribute__((always_inline)) inline size_t commonPrefix(const char *a, const char *b, size_t count, size_t readable) {
  size_t i = 0;
#if defined(__SSE2__)
  if (readable - count >= 31) {
    // 32 bytes at a time, the last reaching past count: one way out of the
    // loop for every length, which the processor foresees better.
    for (;; i += 32) {
      const __m128i low = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i)));
      const __m128i high = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i + 16)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + 16)));
      const unsigned bits =
          ~(static_cast<unsigned>(_mm_movemask_epi8(low)) | static_cast<unsigned>(_mm_movemask_epi8(high)) << 16);
      if (bits != 0 || i + 32 >= count) {
        const size_t at = i + (bits != 0 ? static_cast<size_t>(__builtin_ctz(bits)) : 32);
        return at < count ? at : count;
      }
    }
  }
  // 32 bytes at a time, then 16; the last 16 overlap bytes already found
  // equal.
  auto same = [a, b](size_t at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at));
    return _mm_cmpeq_epi8(x, y);
  };
  auto differ = [&same](size_t at) { return ~static_cast<unsigned>(_mm_movemask_epi8(same(at))) & 0xffff; };
  for (; i + 32 <= count; i += 32) {
    if (_mm_movemask_epi8(_mm_and_si128(same(i), same(i + 16))) == 0xffff) continue;
    const unsigned bits = differ(i) | differ(i + 16) << 16;
    return i + static_cast<size_t>(__builtin_ctz(bits));
  }
  if (i + 16 <= count) {
    if (const unsigned bits = differ(i)) return i + static_cast<size_t>(__builtin_ctz(bits));
    i += 16;
  }
  if (i < count && count >= 16) {
    i = count - 16;
    const unsigned bits = differ(i);
    return bits != 0 ? i + static_cast<size_t>(__builtin_ctz(bits)) : count;
  }
#endif
  while (i < count && a[i] == b[i]) i++;
  return i;
}

inline const char *textOf(const Display *d) {
  return d->text + d->textOffset;
}

// The end of a word: the offset just past its last byte.
inline size_t endOf(Word word) {
  return static_cast<size_t>(word.start) + word.bytes;
}

// Grows the word array, which only grows, to at least count entries.
__attribute__((noinline)) void growWords(Display *d, size_t count) {
  size_t capacity = d->wordCapacity == 0 ? 256 : d->wordCapacity;
  while (capacity < count) capacity *= 2;
  if (capacity * sizeof(Word) > INT32_MAX) {
    capacity = count;
    if (capacity * sizeof(Word) > INT32_MAX) Spanic("too many words on one line (%zu)\n", count);
  }
  d->words = static_cast<Word *>(Srealloc(d->words, static_cast<int>(capacity * sizeof(Word))));
  d->wordCapacity = capacity;
}

// Makes room for at least count entries in the word array.
inline void reserveWords(Display *d, size_t count) {
  if (count > d->wordCapacity) growWords(d, count);
}

// Splits the words of the text w (length bytes) from offset from on (0, or
// the end of a word) at runs of blanks and tabs, as a string tokeniser
// would, into the word array from index first on; leading and trailing
// separators make no word.  The bytes are taken 16 at a time; only the
// separators are visited one by one.  Returns the index after the last
// word; *plain tells whether every byte taken was plain (a separator or
// printable ASCII).
int splitWords(Display *d, const char *w, size_t length, size_t from, int first, bool *plain) {
  size_t count = static_cast<size_t>(first);
  size_t word = from;  // where the current word began, if it has begun
  auto split = [&](size_t base, unsigned separators) {
    for (; separators != 0; separators &= separators - 1) {
      const size_t at = base + static_cast<size_t>(__builtin_ctz(separators));
      if (at > word) d->words[count++] = {static_cast<uint32_t>(word), static_cast<uint32_t>(at - word)};
      word = at + 1;
    }
  };
  // Each 16 bytes add at most 16 words; one more may end the text.
  size_t base = from;
  unsigned separators, special, anySpecial = 0;
  for (; base + 16 <= length; base += 16) {
    if (count + 17 > d->wordCapacity) reserveWords(d, count + 17);
    classify(w + base, &separators, &special);
    anySpecial |= special;
    split(base, separators);
  }
  if (count + 17 > d->wordCapacity) reserveWords(d, count + 17);
  if (base < length && length >= 16) {
    // The last 16 bytes, of which the first base + 16 - length are done.
    const unsigned done = static_cast<unsigned>(base + 16 - length);
    classify(w + length - 16, &separators, &special);
    anySpecial |= special >> done;
    split(base, separators >> done);
  } else if (base < length) {
    char tail[16];
    memset(tail, 'x', sizeof tail);
    memcpy(tail, w + base, length - base);
    classify(tail, &separators, &special);
    anySpecial |= special;
    split(base, separators);
  }
  if (length > word) d->words[count++] = {static_cast<uint32_t>(word), static_cast<uint32_t>(length - word)};
  *plain = anySpecial == 0;
  return static_cast<int>(count);
}

// The next word of the text w (length bytes) at or after *at: its place,
// with *at moved just past it, and whether its bytes are plain (printable
// ASCII).  False when no word is left.
inline bool nextWord(const char *w, size_t length, size_t *at, Word *word, bool *plain) {
  size_t i = *at;
  while (i < length && isSeparator(w[i])) i++;
  const size_t start = i;
  bool special = false;
  for (; i < length && !isSeparator(w[i]); i++) special |= isSpecial(w[i]);
  *at = i;
  *word = {static_cast<uint32_t>(start), static_cast<uint32_t>(i - start)};
  *plain = !special;
  return i > start;
}

// A word as the terminal shows it: its bytes, straight from the text when
// they are plain, else its shown form in the display's scratch room (valid
// until the next word is taken), and its columns.
struct ShownWord {
  const char *text;
  size_t bytes;
  int columns;
  size_t readable;  // bytes that may be read from text on: bytes or more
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

ShownWord shownWordSlow(Display *d, const char *word, size_t bytes) {
  char *shown = scratch(d, bytes);
  const size_t shownBytes = showWord(word, bytes, shown, d->utf8);
  return {shown, shownBytes, wordColumns(shown, shownBytes, d->utf8), d->scratchCapacity};
}

// Word i of the hypothesis on display, as the terminal shows it.
inline ShownWord shownWord(Display *d, int i) {
  const Word word = d->words[i];
  const char *bytes = textOf(d) + word.start;
  if (d->textPlain)
    return {bytes, word.bytes, static_cast<int>(word.bytes),
            static_cast<size_t>(d->textCapacity) - d->textOffset - word.start};
  return shownWordSlow(d, bytes, word.bytes);
}

// Whether the word of the text w is shown as word i of the display; plain
// when both words are.
bool sameWord(Display *d, const char *w, Word word, int i, bool plain) {
  const Word shown = d->words[i];
  const char *a = w + word.start, *b = textOf(d) + shown.start;
  if (word.bytes == shown.bytes && memcmp(a, b, word.bytes) == 0) return true;
  if (plain) return false;
  // Different bytes may still be shown alike ("?" for different controls).
  char *room = scratch(d, static_cast<size_t>(word.bytes) + shown.bytes);
  const size_t p = showWord(a, word.bytes, room, d->utf8);
  const size_t q = showWord(b, shown.bytes, room + word.bytes, d->utf8);
  return p == q && memcmp(room, room + word.bytes, p) == 0;
}

// Copies the bytes from offset from up to length of w to the same places
// of to, where those before from are equal already: a tail of up to 32
// bytes as one or two blocks of 16 that may reach back before from.
inline void copyTail(char *to, const char *w, size_t from, size_t length) {
#if defined(__SSE2__)
  if (length >= 16 && length - from <= 32) {
    const size_t last = length - 16;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + last),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + last)));
    if (length - from > 16)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + from),
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + from)));
    return;
  }
#endif
  memcpy(to + from, w + from, length - from);
}

// Moves the shown text to a new block at offset 0, large enough for length
// bytes, that holds its first from bytes.
__attribute__((noinline)) void growText(Display *d, size_t length, size_t from) {
  size_t capacity = d->textCapacity < 512 ? 512 : static_cast<size_t>(d->textCapacity);
  // Room for 64 bytes more, which the comparison with the next line and
  // the moves of its pieces to the output may read.
  while (capacity < length + 64) capacity *= 2;
  if (capacity > INT_MAX) capacity = length;  // a line is shorter than INT_MAX bytes
  char *grown = static_cast<char *>(Smalloc(static_cast<int>(capacity)));
  if (from > 0) memcpy(grown, textOf(d), from);
  if (d->text != nullptr) Sfree(d->text);
  d->text = grown;
  d->textCapacity = static_cast<int>(capacity);
  d->textOffset = 0;
  d->textSet = from;
}

// Sets to 0 the bytes of the storage after the text of length bytes that
// are not set yet, a little past the 64 after its end (where the block holds
// them): the comparison with the next line reads them, so none may be left
// unset, but a long line's block is not touched much further than the line.
// The bytes up to the text's end are set.
__attribute__((noinline)) void setAfterText(Display *d, size_t length) {
  const size_t capacity = static_cast<size_t>(d->textCapacity);
  const size_t textEnd = d->textOffset + length;
  const size_t from = d->textSet > textEnd ? d->textSet : textEnd;
  const size_t to = textEnd + 4096 < capacity ? textEnd + 4096 : capacity;
  if (to > from) memset(d->text + from, 0, to - from);
  d->textSet = to > from ? to : from;
}

// Makes the text w (length bytes) the shown text: its bytes from offset
// from on are new, those before it are the shown text's already.  A text
// that lies in room whole (from 0) is taken over with its storage, the old
// storage going to room in exchange; otherwise only the new bytes are
// copied.  What the text holds (textPlain, textSingleSpaced) is the
// caller's to set.
inline void storeText(Display *d, const char *w, size_t length, size_t from, SreadlnRoom *room) {
  if (room != nullptr && from == 0 && length > 0) {
    char *storage = d->text;
    const int capacity = d->textCapacity;
    d->text = room->bytes;
    d->textCapacity = room->capacity;
    d->textOffset = static_cast<size_t>(w - room->bytes);
    d->textSet = 0;  // the line gathered there, up to the text's end
    setAfterText(d, length);
    room->bytes = storage;
    room->capacity = capacity;
  } else if (length > from) {
    if (from == 0) d->textOffset = 0;
    if (d->textOffset + length > static_cast<size_t>(d->textCapacity)) growText(d, length, from);
    copyTail(d->text + d->textOffset, w, from, length);
    if (d->textOffset + length + 64 > d->textSet) setAfterText(d, length);
  }
  d->textLength = length;
}

#if !defined(__SSE2__)
// Bit i set when byte i of the 16 at p is a newline or a NUL byte.
inline unsigned lineEnds(const char *p) {
  unsigned bits = 0;
  for (int i = 0; i < 16; i++) bits |= static_cast<unsigned>(p[i] == '\n' || p[i] == '\0') << i;
  return bits;
}
#endif

// Where the words begin among 16 bytes whose blanks and tabs are the bits
// of separators: after field 0 and the separators that follow it; 0 when
// the 16 bytes do not hold that much.
inline size_t wordsAfterField0(unsigned separators) {
  // Each step keeps the bits at and after the lowest of the last (x & -x is
  // the lowest bit of x; -x, those at and after it): none when it had none.
  const unsigned others = ~separators & 0xffff;
  const unsigned field0 = others & (0u - others);                // the first byte of field 0
  const unsigned after = separators & (0u - (field0 << 1));      // the separators after it
  const unsigned next = others & (0u - (after & (0u - after)));  // the bytes after the first of them
  return next != 0 ? static_cast<size_t>(__builtin_ctz(next)) : 0;
}

// Where the words of a line begin, after field 0 and the separators that
// follow it, when the line's first 16 bytes hold that much; else 0.
inline size_t wordsStart(const char *line, size_t length) {
  if (length < 16) return 0;
  unsigned separators, special;
  classify(line, &separators, &special);
  return wordsAfterField0(separators);
}

// The same for the line that begins at p, when its first 16 bytes hold
// that much before any line end (a newline or a NUL byte); else 0.  16
// bytes at p may be read, also past the line's end.
inline size_t wordsAhead(const char *p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const unsigned ends = slib::lineEndBits(bytes);
  const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
  const __m128i tab = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
  const size_t at = wordsAfterField0(static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank, tab))));
#else
  const unsigned ends = lineEnds(p);
  const size_t at = wordsStart(p, 16);
#endif
  // No line end before the words begin, nor at their first byte, which is
  // no carriage return either (that may end a CRLF line "0 \r\n").
  return (ends & ((2u << at) - 1)) == 0 && p[at] != '\r' ? at : 0;
}

// Writes count (1 or more) in decimal to label, with its terminator, and
// returns its length.
int writeLabel(char *label, long long count) {
  char digits[LABEL_SIZE];
  int first = LABEL_SIZE;
  for (unsigned long long n = static_cast<unsigned long long>(count); n != 0; n /= 10)
    digits[--first] = static_cast<char>('0' + n % 10);
  const int length = LABEL_SIZE - first;
  memcpy(label, digits + first, static_cast<size_t>(length));
  label[length] = '\0';
  return length;
}

void startUtterance(Display *d) {
  // The label goes on a new screen line, except for the first utterance when
  // the screen line is still empty.  Updates before the first utterance start
  // (shown without a label) may have left words there.
  if (d->utteranceCount != 0 || d->lineLength != 0) outputChar('\n');
  d->utteranceCount++;
  // A resize, whenever it came, applies from here on: the screen lines of an
  // utterance keep one width.
  int columns;
  if (d->terminal.ask && terminalColumns(STDOUT_FILENO, &columns)) {
    d->columns = columns;
    if (d->terminal.follow) d->width = widthOnTerminal(columns);
  }
  const int length = writeLabel(d->label, d->utteranceCount);
  d->labelLength = length;
  outputBytes(d->label, static_cast<size_t>(length));
  d->nShown = 1;
  d->textLength = 0;
  d->textPlain = true;
  d->textSingleSpaced = true;
  d->lineStart = 0;
  d->lineStartOffset = 0;
  d->lineStartColumns = length;
  d->shownLength = 0;
  d->lineLength = length;
}

// The columns a piece of a broken word may take, when words that the
// terminal cannot hold on one screen line (its columns or more) are broken:
// as many as keep the screen line shorter than the width, as appended words
// do, or shorter than the terminal when the width does not fit it (0 or 1,
// or wider than the terminal).  0: no terminal, no word is broken.
inline int pieceColumns(const Display *d) {
  if (d->columns <= 0) return 0;
  return d->width >= 2 && d->width <= d->columns ? d->width - 1 : d->columns - 1;
}

// Writes lead, then the word i that begins a screen line, in its shown form:
// whole where the terminal can hold it, else broken into pieces, each on a
// screen line of its own (the stale end of the screen line it leaves erased
// first), the last of which begins the current screen line.
__attribute__((noinline)) void writeLineStart(Display *d, char lead, ShownWord word, int i) {
  d->lineStart = i;
  d->lineStartOffset = 0;
  const int piece = pieceColumns(d);
  if (piece == 0 || word.columns < d->columns) {
    outputPiece(lead, word.text, word.bytes, word.readable);
    d->lineLength = d->lineStartColumns = word.columns;
    return;
  }
  for (size_t at = 0; at < word.bytes;) {
    if (at > 0) {
      blankExcess(d->shownLength, d->lineLength);
      d->shownLength = 0;
      lead = '\n';
    }
    int columns;
    const size_t take = fitColumns(word.text + at, word.bytes - at, d->utf8, piece, &columns);
    outputPiece(lead, word.text + at, take, 0);
    d->lineStartOffset = at;
    d->lineLength = d->lineStartColumns = columns;
    at += take;
  }
}

// Writes the words writeFrom to n - 1 of the display at the cursor, starting
// a new screen line wherever the next word would make the line width columns
// long or more.
__attribute__((always_inline)) inline void writeWords(Display *d, int writeFrom, int n) {
  // Compared as unsigned 32-bit values: a negative width never wraps.  No
  // sum reaches 2^32: a screen line and a text are shorter than 2^31.
  const uint32_t width = static_cast<uint32_t>(d->width);
  uint32_t lineLength = static_cast<uint32_t>(d->lineLength);
  for (int i = writeFrom; i < n; i++) {
    if (d->textSingleSpaced) {
      // The words from i on that fit on the line lie one blank apart in the
      // text, one column a byte: they go out as one piece.  The line with
      // them is as long as the line, a blank, and their bytes; all fit
      // when the last does.
      const uint32_t start = d->words[i].start;
      auto fits = [&](int last) {
        return lineLength + 1u + (static_cast<uint32_t>(endOf(d->words[last])) - start) < width;
      };
      int last = n - 1;
      if (!fits(last)) {
        last = i - 1;
        while (fits(last + 1)) last++;  // word n - 1 does not fit
      }
      if (last >= i) {
        const size_t bytes = endOf(d->words[last]) - start;
        outputPiece(' ', textOf(d) + start, bytes, static_cast<size_t>(d->textCapacity) - d->textOffset - start);
        lineLength += 1u + static_cast<uint32_t>(bytes);
        i = last;
        continue;
      }
    }
    const ShownWord word = shownWord(d, i);
    const uint32_t columns = static_cast<uint32_t>(word.columns);
    const uint32_t extended = lineLength + 1u + columns;
    if (extended < width) {
      outputPiece(' ', word.text, word.bytes, word.readable);
      lineLength = extended;
    } else {
      blankExcess(d->shownLength, static_cast<int>(lineLength));  // nothing stale stays on the line being left
      d->shownLength = 0;
      writeLineStart(d, '\n', word, i);
      lineLength = static_cast<uint32_t>(d->lineLength);
    }
  }
  d->lineLength = static_cast<int>(lineLength);
}

// Starts the screen line again with slot first of the display (the label
// for 0): carriage return, or newline to begin a new screen line, then the
// word; a word that began the screen line already from its place there on
// (the last piece of a broken word), a changed one afresh.
__attribute__((always_inline)) inline void restartLine(Display *d, char how, int first, bool changed) {
  if (first == 0) {
    outputPiece(how, d->label, static_cast<size_t>(d->labelLength), sizeof d->label);
    d->lineLength = d->lineStartColumns = d->labelLength;
    d->lineStart = 0;
    d->lineStartOffset = 0;
    return;
  }
  const ShownWord word = shownWord(d, first);
  if (changed) {
    writeLineStart(d, how, word, first);
    return;
  }
  const size_t at = d->lineStartOffset;
  outputPiece(how, word.text + at, word.bytes - at, word.readable - at);
  d->lineLength = d->lineStartColumns;
}

// Whether the length bytes at p separate their words by single blanks: no
// tab, no two blanks in a row.
bool singleBlanks(const char *p, size_t length) {
#if defined(__SSE2__)
  if (length >= 16) {
    auto bad = [p](size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
      const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
      const unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
      return tabs != 0 || (blanks & blanks >> 1) != 0;
    };
    // Blocks of 16 that overlap by one, so that a pair across two blocks
    // lies whole in one; the last block ends with the bytes.
    size_t at = 0;
    for (; at + 16 < length; at += 15)
      if (bad(at)) return false;
    return !bad(length - 16);
  }
#endif
  for (size_t i = 0; i < length; i++)
    if (p[i] == '\t' || (p[i] == ' ' && i + 1 < length && p[i + 1] == ' ')) return false;
  return true;
}

// Whether the text (length bytes, no separator before its first word) has
// its words one blank apart and no separator after the last.
bool singleSpaced(const char *text, size_t length) {
  return length == 0 || (text[length - 1] != ' ' && singleBlanks(text, length));
}

// Rewrites the current screen line up to the first changed word: carriage
// return, its first word (the label for 0), then the unchanged words after
// it, which fit on it as they did before.  Where the text holds them plain
// and one blank apart, they go out as one piece.  Returns the first word
// still to be written.
int rewriteLine(Display *d, int firstDiff) {
  restartLine(d, '\r', d->lineStart, firstDiff == d->lineStart);
  const int next = d->lineStart + 1, last = firstDiff - 1;
  // Single-spaced words go out in one piece with those after them.
  if (d->textSingleSpaced || !d->textPlain || last < next + 1) return next;
  const char *text = textOf(d);
  const size_t from = d->words[next].start, to = endOf(d->words[last]);
  if (!singleBlanks(text + from, to - from)) return next;
  outputPiece(' ', text + from, to - from, static_cast<size_t>(d->textCapacity) - d->textOffset - from);
  d->lineLength += static_cast<int>(to - from) + 1;
  return firstDiff;
}

// Writes the change of the hypothesis on display, whose words from
// firstDiff on are new and which now has n fields (the text and the word
// array hold the new line already): appended words, a rewrite of the
// current screen line, or the whole hypothesis again on a new screen line.
__attribute__((noinline)) void writeAnyChange(Display *d, int firstDiff, int n) {
  if (firstDiff >= n && n >= d->nShown) return;  // nothing changed, added or removed

  int writeFrom;
  if (firstDiff == d->nShown) {
    writeFrom = d->nShown;  // an extension: append at the cursor
  } else if (firstDiff >= d->lineStart && (d->lineStart == 0 || n > d->lineStart) &&
             !(firstDiff == d->lineStart && d->lineStartOffset > 0)) {
    // The change lies on the current screen line: rewrite it from its first
    // word (the same in both lines: it lies before the change).
    writeFrom = rewriteLine(d, firstDiff);
  } else {
    // The change lies on an earlier screen line, which cannot be reached (or
    // in a broken word that began on one), or the hypothesis now ends before
    // the current screen line begins (its first word is no longer part of
    // it): print the whole hypothesis again on a new screen line.
    restartLine(d, '\n', 0, false);
    d->shownLength = 0;
    writeFrom = 1;
  }
  writeWords(d, writeFrom, n);
  d->nShown = n;
}

// The same, where the two changes that single-spaced text mostly makes are
// written at once, when the words from the change on fit on the screen
// line: words appended at the cursor, and a rewrite of the current screen
// line after its first word.  The words are one piece of the text, as
// writeWords makes it.
__attribute__((always_inline)) inline void writeChange(Display *d, int firstDiff, int n) {
  if (d->textSingleSpaced && firstDiff < n) {
    // Compared as unsigned 32-bit values, as in writeWords.
    const uint32_t width = static_cast<uint32_t>(d->width);
    const uint32_t end = static_cast<uint32_t>(endOf(d->words[n - 1]));
    const size_t readable = static_cast<size_t>(d->textCapacity) - d->textOffset;
    if (firstDiff == d->nShown) {
      const uint32_t start = d->words[firstDiff].start;
      const uint32_t extended = static_cast<uint32_t>(d->lineLength) + 1u + (end - start);
      if (extended < width) {
        outputPiece(' ', textOf(d) + start, end - start, readable - start);
        d->lineLength = static_cast<int>(extended);
        d->nShown = n;
        return;
      }
    } else if (firstDiff > d->lineStart) {
      // The screen line from its first word (the label for 0), which stays
      // as it was, to the last word.
      const int first = d->lineStart;
      const uint32_t next = d->words[first + 1].start;
      const uint32_t columns = static_cast<uint32_t>(first == 0 ? d->labelLength : d->lineStartColumns);
      const uint32_t extended = columns + 1u + (end - next);
      if (extended < width) {
        if (first == 0) {
          outputPiece('\r', d->label, static_cast<size_t>(d->labelLength), sizeof d->label);
          outputPiece(' ', textOf(d) + next, end - next, readable - next);
          d->lineStartColumns = d->labelLength;
          d->lineStartOffset = 0;
        } else {
          // The first word from where the screen line begins in it (the
          // last piece of a broken word), then the rest one blank apart.
          const size_t at = d->words[first].start + d->lineStartOffset;
          outputPiece('\r', textOf(d) + at, end - at, readable - at);
        }
        d->lineLength = static_cast<int>(extended);
        d->nShown = n;
        return;
      }
    }
  }
  writeAnyChange(d, firstDiff, n);
}

// The words on display that the new text w (length bytes) is known to
// share, given that both texts begin with the same common bytes: those that
// lie whole in these bytes, ending where a word of the new text ends too.
// Returns how many (words 1 to that number); they end at *from (0 for none).
inline int sharedWords(const Display *d, const char *w, size_t length, size_t common, size_t *from) {
  int same = d->nShown - 1;
  while (same >= 1 && endOf(d->words[same]) > common) same--;
  if (same >= 1 && endOf(d->words[same]) == common && common < length && !isSeparator(w[common])) same--;
  *from = same >= 1 ? endOf(d->words[same]) : 0;
  return same;
}

// Shows the hypothesis whose words are the text w (length bytes), given
// after field 0 (fields 1, or 0 for a line without fields).
// known: how many bytes the text is known to share with the shown text (at
// least, and no more than it holds), or kUnknown.
constexpr size_t kUnknown = SIZE_MAX;

void showHypothesis(Display *d, const char *w, size_t length, int fields, SreadlnRoom *room, size_t known) {
  // The words known equal to those on display.
  int same = 0;
  size_t from = 0;
  if (d->nShown >= 2) {
    const size_t shorter = length < d->textLength ? length : d->textLength;
    const size_t common =
        known != kUnknown ? (known < shorter ? known : shorter) : commonPrefix(w, textOf(d), shorter, shorter);
    if (common == length && length == d->textLength) return;  // the same text: nothing changed
    same = sharedWords(d, w, length, common, &from);
  }

  // The first field from 1 on whose word differs from the display, or the
  // smaller of n and nShown when one hypothesis begins with the other; the
  // words compared take their new places, those after the first change are
  // split in one go.  newPlain tells whether the new bytes are plain.
  int firstDiff, n;
  bool newPlain = true;
  if (fields == 0) {
    firstDiff = 1;
    n = 0;
  } else {
    int i = same + 1;
    size_t at = from;
    for (;;) {
      bool plain;
      if (i >= d->nShown) {
        firstDiff = i;
        n = splitWords(d, w, length, at, i, &plain);
        newPlain = newPlain && plain;
        break;
      }
      Word word;
      if (!nextWord(w, length, &at, &word, &plain)) {
        firstDiff = n = i;
        break;
      }
      newPlain = newPlain && plain;
      const bool equal = sameWord(d, w, word, i, plain && d->textPlain);
      d->words[i++] = word;
      if (!equal) {
        firstDiff = i - 1;
        n = splitWords(d, w, length, at, i, &plain);
        newPlain = newPlain && plain;
        break;
      }
    }
  }
  // The words now in place are the line's: its text replaces the shown one,
  // also when it shows the same words.
  d->textPlain = newPlain && (d->textPlain || plainFrom(w, 0, from));
  storeText(d, w, length, from, room);
  d->textSingleSpaced = d->textPlain && singleSpaced(textOf(d), length);
  writeChange(d, firstDiff, n);
}

// The 16 bytes at p, classified for single-spaced text: bit i of *blanks is
// set when byte i is a blank; of *other when it is neither a blank nor
// printable ASCII (a tab, a control byte, DEL, a byte of 0x80 and above, a
// line end); of *ends when it ends a line (a newline or a NUL byte).
inline void classifySpaced(const char *p, unsigned *blanks, unsigned *other, unsigned *ends) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  // Compared as signed bytes, 0x80 and above lie below the blank too.
  const __m128i low = _mm_cmplt_epi8(bytes, _mm_set1_epi8(' '));
  const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7f));
  *blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
  *other = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, del)));
  *ends = slib::lineEndBits(bytes);
#else
  unsigned b = 0, o = 0, e = 0;
  for (int i = 0; i < 16; i++) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    b |= static_cast<unsigned>(c == ' ') << i;
    o |= static_cast<unsigned>(c < 0x20 || c >= 0x7f) << i;
    e |= static_cast<unsigned>(c == '\n' || c == '\0') << i;
  }
  *blanks = b;
  *other = o;
  *ends = e;
#endif
}

// Whether bytes classified so (blanks, other) are single-spaced, given
// whether the byte before them is a blank (last): none that is neither a
// blank nor printable ASCII, no blank right after a blank.
inline bool spaced(unsigned blanks, unsigned other, unsigned last) {
  return (other | (blanks & (blanks << 1 | last))) == 0;
}

// Whether the byte c of a line goes on with the word before it: it is no
// blank, tab or line end, nor a carriage return (which either ends a CRLF
// line, or is a byte that single-spaced text does not hold).
inline bool continuesWord(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\0' && c != '\r';
}

// Shows the line whose words (after field 0 and its separators) begin at w
// and share their first common bytes with the shown text (common is 0 when
// no words are shown), when both texts are single-spaced: printable ASCII
// words one blank apart, none before the first word or after the last.
// Then the first changed word is the one after the words that the common
// bytes hold whole, and only the bytes after those are looked at: searched
// for the line's end, checked and split at once.  room: the bytes at w that
// may be read.  Returns how many bytes the line took from w on, its end
// included; 0, having changed nothing, when its words are not
// single-spaced, or when it does not end 16 bytes or more before the end of
// room (the general way takes it then).
//
// The same as showHypothesis: words that lie whole in the common bytes and
// end where a word of w ends are equal; the next word of either text, if
// any, starts at the same place in both (one blank after the last shared
// word) and differs from the other's (it ends at or after the common bytes,
// where one text goes on and the other does not), so the first change is
// the word after the shared ones.
size_t showSingleSpaced(Display *d, const char *w, size_t room, size_t common) {
  if (common + 16 > room) return 0;
  // The shared words, which end at from (0 for none).
  int same = 0;
  size_t from = 0;
  if (d->nShown >= 2) {
    same = d->nShown - 1;
    while (same >= 1 && endOf(d->words[same]) > common) same--;
    if (same >= 1 && endOf(d->words[same]) == common && continuesWord(w[common])) same--;
    if (same >= 1) from = endOf(d->words[same]);
  }

  // The bytes from from on, 16 at a time, up to the line's end.  Those
  // before the common bytes end are the shown text's, single-spaced.
  unsigned blanks, other, ends, last = 0;  // last: whether the byte before the block is a blank
  size_t base = from;
  for (;; base += 16) {
    if (base + 16 > room) return 0;
    classifySpaced(w + base, &blanks, &other, &ends);
    if (ends != 0) break;
    if (!spaced(blanks, other, last)) return 0;
    last = blanks >> 15;
  }
  unsigned endAt = static_cast<unsigned>(__builtin_ctz(ends));
  const size_t taken = base + endAt + 1;
  // A carriage return before the end belongs to a CRLF line ending (one in
  // the block before is a byte that single-spaced text does not hold).
  if (endAt > 0 && w[base + endAt - 1] == '\r') endAt--;
  const size_t length = base + endAt;
  const unsigned before = (1u << endAt) - 1;  // the bytes of the block before the end
  if (!spaced(blanks & before, other & before, last)) return 0;
  // A word begins the text, a blank follows the word before from, and the
  // last word ends the text.
  if (length > from && (w[length - 1] == ' ' || (w[from] == ' ') != (from > 0))) return 0;

  // Each blank ends a word (but the one at from) and begins the next.
  reserveWords(d, static_cast<size_t>(same) + 2 + (length - from) / 2);
  size_t count = static_cast<size_t>(same) + 1;
  size_t word = from;  // where the current word began
  auto split = [&](size_t at0, unsigned bits) {
    for (; bits != 0; bits &= bits - 1) {
      const size_t at = at0 + static_cast<size_t>(__builtin_ctz(bits));
      d->words[count] = {static_cast<uint32_t>(word), static_cast<uint32_t>(at - word)};
      count += at > word;
      word = at + 1;
    }
  };
  for (size_t full = from; full < base; full += 16) {  // the blocks before the last, looked at again
    unsigned fullBlanks, fullOther, fullEnds;
    classifySpaced(w + full, &fullBlanks, &fullOther, &fullEnds);
    split(full, fullBlanks);
  }
  split(base, blanks & before);
  if (length > word) d->words[count++] = {static_cast<uint32_t>(word), static_cast<uint32_t>(length - word)};

  storeText(d, w, length, from, nullptr);
  d->textPlain = true;
  d->textSingleSpaced = true;
  writeChange(d, same + 1, static_cast<int>(count));
  // Erase the stale tail of the current screen line.
  d->shownLength = blankExcess(d->shownLength, d->lineLength);
  return taken;
}

// Shows a line whose words are known to begin at wordsAt (0: not known),
// and whose bytes from there share known bytes with the shown text (or
// kUnknown).
__attribute__((always_inline)) inline void showLine(Display *d, const char *line, size_t length, SreadlnRoom *room,
                                                    size_t wordsAt, size_t known) {
  // A carriage return that ends the line belongs to a CRLF line ending.
  if (length > 0 && line[length - 1] == '\r') length--;
  // Field 0 is not shown: the words begin after it.
  size_t at = wordsAt != 0 ? wordsAt : wordsStart(line, length);
  int fields = 1;
  if (at == 0) {
    bool start;
    at = afterField0(line, length, &fields, &start);
    if (start) {
      startUtterance(d);
      return;
    }
  }
  showHypothesis(d, line + at, length - at, fields, room, known);
  // Erase the stale tail of the current screen line.
  d->shownLength = blankExcess(d->shownLength, d->lineLength);
}

}  // namespace

int blankExcess(int oldLength, int newLength) {
  if (oldLength > newLength) outputErase(oldLength - newLength);
  return newLength;
}

void displayStart(Display *d, int width, int columns, TerminalSize terminal, bool utf8) {
  d->width = width;
  d->columns = columns;
  d->terminal = terminal;
  d->utf8 = utf8;
  d->text = nullptr;
  d->textCapacity = 0;
  d->textOffset = 0;
  d->textLength = 0;
  d->textSet = 0;
  d->textPlain = true;
  d->textSingleSpaced = true;
  d->words = nullptr;
  d->wordCapacity = 0;
  d->scratch = nullptr;
  d->scratchCapacity = 0;
  // Before the first utterance start there is no number to show: the label
  // is empty.
  d->label[0] = '\0';
  d->labelLength = 0;
  d->nShown = 0;
  d->utteranceCount = 0;
  d->lineStart = 0;
  d->lineStartOffset = 0;
  d->lineStartColumns = 0;
  d->lineLength = 0;
  d->shownLength = 0;
}

void displayLine(Display *d, const char *line, size_t length, SreadlnRoom *room) {
  showLine(d, line, length, room, 0, kUnknown);
}

size_t displayLines(Display *d, const char *bytes, size_t count) {
  size_t at = 0;
  while (at < count) {
    const char *line = bytes + at;
    const size_t left = count - at;
    // Where a line has its words, and how far they match the shown text,
    // are found first, among the bytes it may hold: those hold no line end,
    // so the search for it goes on after them.
    const size_t wordsAt = left >= 16 ? wordsAhead(line) : 0;
    size_t known = kUnknown, clear = wordsAt;
    if (wordsAt != 0 && d->nShown >= 2) {
      const size_t room = left - wordsAt;
      const size_t textRoom = static_cast<size_t>(d->textCapacity) - d->textOffset;
      known = commonPrefix(line + wordsAt, textOf(d), room < d->textLength ? room : d->textLength,
                           room < textRoom ? room : textRoom);
      clear = wordsAt + known;
      if (known == d->textLength && clear < left && (line[clear] == '\n' || line[clear] == '\0')) {
        // The same text: nothing changed, nor is anything stale (every
        // update leaves shownLength at lineLength, and words are shown).
        at += clear + 1;
        continue;
      }
    }
    if (wordsAt != 0 && d->textSingleSpaced) {
      const size_t taken = showSingleSpaced(d, line + wordsAt, left - wordsAt, known == kUnknown ? 0 : known);
      if (taken != 0) {
        at += wordsAt + taken;
        continue;
      }
    }
    const char *end = slib::lineEnd(line + clear, left - clear);
    if (end == nullptr) break;  // the line goes on past the bytes
    const size_t length = static_cast<size_t>(end - line);
    at += length + 1;
    showLine(d, line, length, nullptr, wordsAt, known);
  }
  return at;
}

void displayRedraw(Display *d, int extra) {
  if (d->lineLength == 0) return;  // nothing shown yet
  restartLine(d, '\r', d->lineStart, false);
  // The words after the first fit as they did.
  writeWords(d, d->lineStart + 1, d->nShown);
  blankExcess(d->lineLength + extra, d->lineLength);
  d->shownLength = d->lineLength;
}

void displayEnd(Display *d) {
  if (d->text != nullptr) Sfree(d->text);
  if (d->words != nullptr) Sfree(d->words);
  if (d->scratch != nullptr) Sfree(d->scratch);
  d->text = nullptr;
  d->words = nullptr;
  d->scratch = nullptr;
  d->textCapacity = 0;
  d->wordCapacity = 0;
  d->scratchCapacity = 0;
  outputChar('\n');
}
