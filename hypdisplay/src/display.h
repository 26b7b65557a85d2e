// The hypothesis display: one terminal line per utterance, kept up to date by
// rewriting only what changed, with carriage return, blanks and backspaces.
#ifndef HYPDISPLAY_DISPLAY_H
#define HYPDISPLAY_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

// Size of the label buffer, terminator included.
#define LABEL_SIZE 32

// A field of an input line: its offset in the line and its length in bytes.
struct Field {
  uint32_t start;
  uint32_t bytes;
};

// An input line and its fields.  The bytes are split in place: every
// separator becomes a NUL, and a word holding bytes that are not shown as
// they are is rewritten in its shown form (see words.h), NULs filling the
// bytes it no longer needs.  So from its field 1 on, a split line is its
// shown words and nothing but NULs between them.
struct SplitLine {
  char *bytes;        // grown by the line reader; null until the first line
  int capacity;       // bytes allocated
  Field *fields;      // the fields, then one more whose start is just past
                      // the last field's terminator
  int fieldCapacity;  // entries allocated in fields
  int n;              // fields
  bool plain;         // only printable ASCII bytes and separators were read
};

// Everything the display keeps from one input line to the next.
struct Display {
  int width;      // characters across the screen for the current utterance
  int nextWidth;  // the width from the next utterance start on
  bool utf8;      // words are UTF-8 text and lengths count columns

  // The line being read, and the line whose words are on display: slot i
  // (1 to nShown - 1) is field i of the shown line.  They trade places when
  // a line changes the display, so that nothing is copied.
  SplitLine lines[2];
  int current;  // index in lines of the line being read

  char label[LABEL_SIZE];    // slot 0: the utterance number, empty before the first
  int labelLength;           // its length (bytes and columns)
  int nShown;                // fields of the hypothesis on display, field 0 included
  long long utteranceCount;  // utterances begun so far: the current label
  int lineStart;             // slot of the word that begins the current screen line (0: the label)
  int lineLength;            // columns on the current screen line up to the cursor
  int shownLength;           // columns of the current screen line after the previous update
};

// Sets up an empty display of the given width; with utf8, words are read as
// UTF-8 and measured in terminal columns, otherwise one byte is one column.
void displayStart(struct Display *display, int width, bool utf8);

// The buffer that the next input line is read into (grown by the reader).
struct SplitLine *displayInput(struct Display *display);

// Shows the line of the given length just read into displayInput's buffer:
// an utterance start ("0" alone) or a whole new hypothesis.  The bytes to
// write are left pending in the output buffer (output.h).
void displayLine(struct Display *display, int length);

// From the next utterance start on, the display is width columns wide.
void displayResize(struct Display *display, int width);

// At the end of input: releases everything and leaves the final newline
// pending.
void displayEnd(struct Display *display);

// Erases oldLength - newLength stale columns at the end of a screen line:
// that many blanks, then as many backspaces (nothing when oldLength is not
// greater).  Returns newLength.
int blankExcess(int oldLength, int newLength);

#endif
