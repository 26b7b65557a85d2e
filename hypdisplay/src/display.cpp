// One update line at a time: split it into fields, find the first word that
// differs from the display, copy the changed words, and write the changed part
// of the current screen line, wrapping at the screen width.

#include "display.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "output.h"
#include "slib.h"

namespace {

bool isSeparator(unsigned char c) {
  return c == ' ' || c == '\t';
}

// Counts the fields of line and prepares its bytes for display: a carriage
// return that ends the line belongs to a CRLF line ending and is cut off; any
// other control byte inside a word becomes "?", so the terminal never receives
// a control sequence from the stream and every byte still takes one column.
// Bytes of 0x80 and above (UTF-8) pass unchanged.
int prepareFields(char *line) {
  int n = 0;
  bool inField = false;
  for (unsigned char *p = reinterpret_cast<unsigned char *>(line); *p != '\0'; p++) {
    const unsigned char c = *p;
    if (isSeparator(c)) {
      inField = false;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      if (c == '\r' && p[1] == '\0') {
        *p = '\0';
        break;
      }
      *p = '?';
    }
    if (!inField) {
      n++;
      inField = true;
    }
  }
  return n;
}

// Points fields[0..n-1] at the n fields of line, ending each with a NUL.
void splitFields(char *line, char **fields, int n) {
  char *p = line;
  for (int i = 0; i < n; i++) {
    while (isSeparator(static_cast<unsigned char>(*p))) p++;
    fields[i] = p;
    while (*p != '\0' && !isSeparator(static_cast<unsigned char>(*p))) p++;
    if (*p != '\0') *p++ = '\0';
  }
}

// Grows the slot table so that it has at least n slots; new slots are empty.
void ensureSlots(Display *d, int n) {
  if (n <= d->slotCount) return;
  int count = d->slotCount;
  while (count < n) count = count <= INT32_MAX / 2 ? count * 2 : n;
  const size_t bytes = static_cast<size_t>(count) * sizeof(char *);
  if (bytes > INT32_MAX) Spanic("too many words on one line (%d)\n", n);
  d->wordSlots = static_cast<char **>(Srealloc(d->wordSlots, static_cast<int>(bytes)));
  for (int i = d->slotCount; i < count; i++) d->wordSlots[i] = nullptr;
  d->slotCount = count;
}

void startUtterance(Display *d) {
  // The label goes on a new screen line, except for the first utterance when
  // the screen line is still empty.  Updates before the first utterance start
  // (shown without a label) may have left words there.
  if (d->utteranceCount != 0 || d->lineLength != 0) outputChar('\n');
  d->utteranceCount++;
  char *label = d->wordSlots[0];
  snprintf(label, LABEL_SIZE, "%lld", d->utteranceCount);
  outputString(label);
  d->nShown = 1;
  d->lineStart = 0;
  d->shownLength = 0;
  d->lineLength = static_cast<int>(strlen(label));
}

// Writes the words of slots writeFrom to n - 1 at the cursor, starting a new
// screen line wherever the next word would make the line width long or more.
void writeWords(Display *d, int writeFrom, int n) {
  for (int i = writeFrom; i < n; i++) {
    const char *word = d->wordSlots[i];
    const size_t length = strlen(word);
    // Compared as unsigned 32-bit values: a negative width never wraps.
    const uint32_t extended = static_cast<uint32_t>(d->lineLength) + 1u + static_cast<uint32_t>(length);
    if (extended < static_cast<uint32_t>(d->width)) {
      outputChar(' ');
      outputBytes(word, length);
      d->lineLength = static_cast<int>(extended);
    } else {
      blankExcess(d->shownLength, d->lineLength);  // nothing stale stays on the line being left
      outputChar('\n');
      outputBytes(word, length);
      d->shownLength = 0;
      d->lineStart = i;
      d->lineLength = static_cast<int>(length);
    }
  }
}

void showHypothesis(Display *d, char **fields, int n) {
  ensureSlots(d, n);
  char **slots = d->wordSlots;
  int firstDiff = 1;
  while (firstDiff < n && firstDiff < d->nShown && strcmp(fields[firstDiff], slots[firstDiff]) == 0) firstDiff++;
  if (firstDiff >= n && n >= d->nShown) return;  // nothing changed, added or removed

  for (int i = firstDiff; i < n; i++) {
    if (slots[i] != nullptr) Sfree(slots[i]);
    slots[i] = Sstrdup(fields[i]);
  }

  int writeFrom;
  if (firstDiff == d->nShown) {
    writeFrom = d->nShown;  // an extension: append at the cursor
  } else if (firstDiff >= d->lineStart && (d->lineStart == 0 || n > d->lineStart)) {
    // The change lies on the current screen line: rewrite it from its first
    // word.
    const char *first = slots[d->lineStart];
    outputChar('\r');
    outputString(first);
    d->lineLength = static_cast<int>(strlen(first));
    writeFrom = d->lineStart + 1;
  } else {
    // The change lies on an earlier screen line, which cannot be reached, or
    // the hypothesis now ends before the current screen line begins (its first
    // word is no longer part of it): print the whole hypothesis again on a new
    // screen line.
    outputChar('\n');
    outputString(slots[0]);
    d->lineLength = static_cast<int>(strlen(slots[0]));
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
  for (int i = 1; i < INITIAL_SLOTS; i++) d->wordSlots[i] = nullptr;
  // Before the first utterance start there is no number to show: the label
  // is empty.
  d->wordSlots[0] = static_cast<char *>(Smalloc(LABEL_SIZE));
  d->wordSlots[0][0] = '\0';
  d->nShown = 0;
  d->utteranceCount = 0;
  d->lineStart = 0;
  d->lineLength = 0;
  d->shownLength = 0;
}

void displayLine(Display *d, char *line) {
  const int n = prepareFields(line);
  char **fields = reinterpret_cast<char **>(Spoint1d(n));
  splitFields(line, fields, n);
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
  d->wordSlots = nullptr;
  d->slotCount = 0;
  outputChar('\n');
}
