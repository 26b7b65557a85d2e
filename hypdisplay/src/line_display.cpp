// The one-line display, one input line at a time:
//   1. the words: the new line's words, after field 0, are compared with
//      those on display in their shown form; those before the first
//      difference stay, the rest replace the words on display
//      (showHypothesis);
//   2. the change: words that only extend the hypothesis are appended at
//      the cursor; a change on the current screen line rewrites it from its
//      start (carriage return); a change that lies on an earlier screen
//      line, which the cursor cannot reach, writes the whole hypothesis
//      again on a new screen line (writeChange);
//   3. the wrap: a word that would make the screen line width columns or
//      longer begins the next screen line, the stale end of the one it
//      leaves erased first (writeWords); on a terminal, a word too wide for
//      it is broken into pieces of a screen line each (writeLineStart).
// Lengths on the screen are columns.  Recognisers mostly repeat the
// hypothesis on display up to its last words, so the new line is first
// compared with the shown text byte by byte (commonPrefix): the words that
// lie whole in the bytes they share are known equal without being looked at.

#include "line_display.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "common_prefix.h"
#include "input.h"
#include "output.h"
#include "slib.h"
#include "terminal.h"
#include "words.h"

namespace {

// Room for the text, the word array and the scratch word: each grows to what
// a line needs, by half again at least, so that a long line costs no more
// than its own size once more.
size_t grown(size_t needed, size_t current, size_t item) {
  size_t capacity = current + current / 2;
  if (capacity < needed) capacity = needed;
  if (capacity < 256) capacity = 256;
  if (capacity * item > INT_MAX) capacity = needed;
  if (capacity * item > INT_MAX) Spanic("too long a hypothesis for the display (%zu words or bytes)\n", needed);
  return capacity;
}

void reserveText(LineDisplay *d, size_t bytes) {
  if (bytes <= d->textCapacity) return;
  d->textCapacity = grown(bytes, d->textCapacity, 1);
  d->text = static_cast<char *>(Srealloc(d->text, static_cast<int>(d->textCapacity)));
}

void reserveWords(LineDisplay *d, size_t count) {
  if (count <= d->wordCapacity) return;
  d->wordCapacity = grown(count, d->wordCapacity, sizeof(LineWord));
  d->words = static_cast<LineWord *>(Srealloc(d->words, static_cast<int>(d->wordCapacity * sizeof(LineWord))));
}

char *scratch(LineDisplay *d, size_t bytes) {
  if (bytes > d->scratchCapacity) {
    d->scratchCapacity = grown(bytes, d->scratchCapacity, 1);
    if (d->scratch != nullptr) Sfree(d->scratch);
    d->scratch = static_cast<char *>(Smalloc(static_cast<int>(d->scratchCapacity)));
  }
  return d->scratch;
}

// ---- 1. The words ----

// Where word i begins in the shown text, and where it ends: the offset just
// past its last byte.
inline size_t startOf(const LineDisplay *d, int i) {
  return i == 1 ? 1 : static_cast<size_t>(d->words[i - 1].end) + 1;
}

inline size_t endOf(const LineDisplay *d, int i) {
  return d->words[i].end;
}

// A word of a new line: its bytes, and whether they are printable ASCII
// (then they are their own shown form).
struct RawWord {
  const char *bytes;
  size_t length;
  bool plain;
};

// The next word of the text w (length bytes) at or after *at, with *at moved
// just past it; false when no word is left.
bool nextWord(const char *w, size_t length, size_t *at, RawWord *word) {
  size_t i = *at;
  while (i < length && isSeparator(w[i])) i++;
  const size_t start = i;
  bool plain = true;
  for (; i < length && !isSeparator(w[i]); i++) {
    const unsigned char c = static_cast<unsigned char>(w[i]);
    plain = plain && c >= 0x20 && c < 0x7f;
  }
  *at = i;
  *word = {w + start, i - start, plain};
  return i > start;
}

// The shown form of a word: the word itself when plain, else made in the
// scratch room (valid until the next word).
RawWord shownForm(LineDisplay *d, RawWord word) {
  if (word.plain) return word;
  char *shown = scratch(d, word.length);
  return {shown, showWord(word.bytes, word.length, shown, d->utf8), false};
}

// Appends a word in its shown form to the shown text (which has room) as
// slot i.
void appendWord(LineDisplay *d, int i, RawWord shown) {
  reserveWords(d, static_cast<size_t>(i) + 1);
  d->text[d->textLength] = ' ';
  memcpy(d->text + d->textLength + 1, shown.bytes, shown.length);
  const int columns = shown.plain ? static_cast<int>(shown.length) : wordColumns(shown.bytes, shown.length, d->utf8);
  d->textLength += 1 + shown.length;
  d->words[i] = {static_cast<uint32_t>(d->textLength), columns};
}

// The words on display that the new words w are known to share, given that
// w and the shown words begin with the same common bytes: those that lie
// whole in these bytes and end where a word of w ends too.  Returns how many
// (slots 1 to that number); *from is where they end in w (0 for none).
int sharedWords(const LineDisplay *d, const char *w, size_t length, size_t common, size_t *from) {
  // The shown words begin one blank into the text: their offsets there are
  // one more than in w.
  int same = d->nShown - 1;
  while (same >= 1 && endOf(d, same) - 1 > common) same--;
  if (same >= 1 && endOf(d, same) - 1 == common && common < length && !isSeparator(w[common])) same--;
  *from = same >= 1 ? endOf(d, same) - 1 : 0;
  return same;
}

// Takes the words of a new hypothesis, the text w (length bytes) after field
// 0, with fields 0 for a line without fields (else 1): returns the first
// slot whose word differs from the display, or the smaller of n and nShown
// when one hypothesis begins with the other; *n is the new number of slots.
// The words from the first difference on replace those on display.
int takeWords(LineDisplay *d, const char *w, size_t length, int fields, int *n) {
  if (fields == 0) {
    d->textLength = 0;
    *n = 0;
    return 1;
  }
  int same = 0;
  size_t at = 0;
  if (d->nShown >= 2) {
    const size_t shown = d->textLength - 1;
    const size_t common = commonPrefix(w, d->text + 1, length < shown ? length : shown);
    if (common == length && length == shown) {  // the same words
      *n = d->nShown;
      return d->nShown;
    }
    same = sharedWords(d, w, length, common, &at);
  }
  // The words after the shared ones, compared one by one up to the first
  // that differs.
  int i = same + 1;
  RawWord word;
  for (;; i++) {
    if (!nextWord(w, length, &at, &word)) {  // the new hypothesis ends here
      if (i < d->nShown) d->textLength = startOf(d, i) - 1;
      *n = i;
      return i;
    }
    if (i >= d->nShown) break;
    const RawWord shown = shownForm(d, word);
    const size_t start = startOf(d, i);
    if (shown.length != endOf(d, i) - start || memcmp(shown.bytes, d->text + start, shown.length) != 0) break;
  }
  // Word i and those after it are new: each takes at most its bytes and a
  // blank, the first perhaps one more than the line had before it.
  const int firstDiff = i;
  if (i < d->nShown) d->textLength = startOf(d, i) - 1;
  reserveText(d, d->textLength + 1 + (length - (at - word.length)) + 1);
  do appendWord(d, i++, shownForm(d, word));
  while (nextWord(w, length, &at, &word));
  *n = i;
  return firstDiff;
}

// ---- 2. and 3. The change, and the wrap ----

// The columns a piece of a broken word may take, when words that the
// terminal cannot hold on one screen line (its columns or more) are broken:
// as many as keep the screen line shorter than the width, as appended words
// do, or shorter than the terminal when the width does not fit it (0 or 1,
// or wider than the terminal).  0: no terminal, no word is broken.
int pieceColumns(const LineDisplay *d) {
  if (d->columns <= 0) return 0;
  return d->width >= 2 && d->width <= d->columns ? d->width - 1 : d->columns - 1;
}

// Writes lead, then the word i that begins a screen line: whole where the
// terminal can hold it, else broken into pieces, each on a screen line of
// its own (the stale end of the screen line it leaves erased first), the
// last of which begins the current screen line.
void writeLineStart(LineDisplay *d, char lead, int i) {
  const char *bytes = d->text + startOf(d, i);
  const size_t length = endOf(d, i) - startOf(d, i);
  const int columns = d->words[i].columns;
  d->lineStart = i;
  d->lineStartOffset = 0;
  const int piece = pieceColumns(d);
  if (piece == 0 || columns < d->columns) {
    outputChar(lead);
    outputBytes(bytes, length);
    d->lineLength = d->lineStartColumns = columns;
    return;
  }
  for (size_t at = 0; at < length;) {
    if (at > 0) {
      blankExcess(d->shownLength, d->lineLength);
      d->shownLength = 0;
      lead = '\n';
    }
    int taken;
    const size_t take = fitColumns(bytes + at, length - at, d->utf8, piece, &taken);
    outputChar(lead);
    outputBytes(bytes + at, take);
    d->lineStartOffset = at;
    d->lineLength = d->lineStartColumns = taken;
    at += take;
  }
}

// Writes words from to last, which fit on the current screen line, as one
// piece: each after its blank.
void writeRun(const LineDisplay *d, int from, int last) {
  if (last < from) return;
  const size_t start = startOf(d, from) - 1;
  outputBytes(d->text + start, endOf(d, last) - start);
}

// Writes the words from to n - 1 at the cursor, a blank before each,
// starting a new screen line wherever the next word would make the line
// width columns long or more.
void writeWords(LineDisplay *d, int from, int n) {
  // Compared as unsigned 32-bit values: a negative width never wraps.  No
  // sum reaches 2^32: a screen line and a text are shorter than 2^31.
  const uint32_t width = static_cast<uint32_t>(d->width);
  uint32_t lineLength = static_cast<uint32_t>(d->lineLength);
  int run = from;  // the first word not written yet
  for (int i = from; i < n; i++) {
    const uint32_t extended = lineLength + 1u + static_cast<uint32_t>(d->words[i].columns);
    if (extended < width) {
      lineLength = extended;
      continue;
    }
    writeRun(d, run, i - 1);
    blankExcess(d->shownLength, static_cast<int>(lineLength));  // nothing stale stays on the line being left
    d->shownLength = 0;
    writeLineStart(d, '\n', i);
    lineLength = static_cast<uint32_t>(d->lineLength);
    run = i + 1;
  }
  writeRun(d, run, n - 1);
  d->lineLength = static_cast<int>(lineLength);
}

// Starts the screen line again with slot first (the label for 0): carriage
// return, or newline to begin a new screen line, then the slot; a word that
// began the screen line already from its place there on (the last piece of
// a broken word), a changed one afresh.
void restartLine(LineDisplay *d, char how, int first, bool changed) {
  if (first == 0) {
    outputChar(how);
    outputBytes(d->label, static_cast<size_t>(d->labelLength));
    d->lineLength = d->lineStartColumns = d->labelLength;
    d->lineStart = 0;
    d->lineStartOffset = 0;
    return;
  }
  if (changed) {
    writeLineStart(d, how, first);
    return;
  }
  const size_t at = startOf(d, first) + d->lineStartOffset;
  outputChar(how);
  outputBytes(d->text + at, endOf(d, first) - at);
  d->lineLength = d->lineStartColumns;
}

// Writes the change of the hypothesis on display, whose slots from
// firstDiff on are new and which now has n slots.
void writeChange(LineDisplay *d, int firstDiff, int n) {
  if (firstDiff >= n && n >= d->nShown) return;  // nothing changed, added or removed
  int writeFrom;
  if (firstDiff == d->nShown) {
    writeFrom = d->nShown;  // an extension: append at the cursor
  } else if (firstDiff >= d->lineStart && (d->lineStart == 0 || n > d->lineStart) &&
             !(firstDiff == d->lineStart && d->lineStartOffset > 0)) {
    // The change lies on the current screen line: rewrite it from its first
    // slot, then the words after it, which fit as they did up to the change.
    restartLine(d, '\r', d->lineStart, firstDiff == d->lineStart);
    writeFrom = d->lineStart + 1;
  } else {
    // The change lies on an earlier screen line, which cannot be reached (or
    // in a broken word that began on one), or the hypothesis now ends before
    // the current screen line begins: the whole hypothesis again on a new
    // screen line.
    restartLine(d, '\n', 0, false);
    d->shownLength = 0;
    writeFrom = 1;
  }
  writeWords(d, writeFrom, n);
  d->nShown = n;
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

void startUtterance(LineDisplay *d) {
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
  d->labelLength = writeLabel(d->label, d->utteranceCount);
  outputBytes(d->label, static_cast<size_t>(d->labelLength));
  d->nShown = 1;
  d->textLength = 0;
  d->lineStart = 0;
  d->lineStartOffset = 0;
  d->lineStartColumns = d->labelLength;
  d->shownLength = 0;
  d->lineLength = d->labelLength;
}

}  // namespace

int blankExcess(int oldLength, int newLength) {
  if (oldLength > newLength) outputErase(oldLength - newLength);
  return newLength;
}

void lineDisplayStart(LineDisplay *d, int width, int columns, TerminalSize terminal, bool utf8) {
  *d = LineDisplay{};
  d->width = width;
  d->columns = columns;
  d->terminal = terminal;
  d->utf8 = utf8;
  // Before the first utterance start there is no number to show: the label
  // is empty.
  d->label[0] = '\0';
}

void lineDisplayShow(LineDisplay *d, const char *line, size_t length) {
  // A carriage return that ends the line belongs to a CRLF line ending.
  if (length > 0 && line[length - 1] == '\r') length--;
  int fields;
  bool start;
  const size_t at = afterField0(line, length, &fields, &start);
  if (start) {
    startUtterance(d);
    return;
  }
  int n;
  const int firstDiff = takeWords(d, line + at, length - at, fields, &n);
  writeChange(d, firstDiff, n);
  // Erase the stale tail of the current screen line.
  d->shownLength = blankExcess(d->shownLength, d->lineLength);
}

size_t lineDisplayLines(LineDisplay *d, const char *bytes, size_t count) {
  return forEachLine(bytes, count, [d](const char *line, size_t length) { lineDisplayShow(d, line, length); });
}

void lineDisplayRedraw(LineDisplay *d, int extra) {
  if (d->lineLength == 0) return;  // nothing shown yet
  restartLine(d, '\r', d->lineStart, false);
  // The words after the first fit as they did.
  writeWords(d, d->lineStart + 1, d->nShown);
  blankExcess(d->lineLength + extra, d->lineLength);
  d->shownLength = d->lineLength;
}

void lineDisplayEnd(LineDisplay *d) {
  if (d->text != nullptr) Sfree(d->text);
  if (d->words != nullptr) Sfree(d->words);
  if (d->scratch != nullptr) Sfree(d->scratch);
  d->text = nullptr;
  d->words = nullptr;
  d->scratch = nullptr;
  d->textCapacity = d->wordCapacity = d->scratchCapacity = 0;
  outputChar('\n');
}
