// The hypothesis display: one terminal line per utterance, kept up to date by
// rewriting only what changed, with carriage return, blanks and backspaces.
#ifndef HYPDISPLAY_DISPLAY_H
#define HYPDISPLAY_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

// Size of the label buffer, terminator included.
#define LABEL_SIZE 32

// A field of an input line: its offset from the line's field 1 and its
// length in bytes.
struct Field {
  uint32_t start;
  uint32_t bytes;
};

// An input line as it was read (a final carriage return taken off), and its
// fields 1 on: the words of a hypothesis.
struct SplitLine {
  char *bytes;        // grown by the line reader; null until the first line
  int capacity;       // bytes allocated
  size_t length;      // the line's length
  size_t words;       // offset of field 1, when there is one
  Field *fields;      // fields[1] to fields[n - 1] (fields[0] is not kept)
  int fieldCapacity;  // entries allocated in fields; the array only grows
  int n;              // fields, field 0 included
  bool plain;         // its words hold only printable ASCII: each byte is shown as it is, one column
};

// Everything the display keeps from one input line to the next.
struct Display {
  int width;      // characters across the screen for the current utterance
  int nextWidth;  // the width from the next utterance start on
  bool utf8;      // words are UTF-8 text and lengths count columns

  // The line being read, and the line whose words are on display: slot i
  // (1 to nShown - 1) is word i of the shown line.  They trade places when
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

  // Room for the shown forms of words that are not plain ASCII.
  char *scratch;
  size_t scratchCapacity;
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
