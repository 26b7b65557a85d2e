// The hypothesis display: one terminal line per utterance, kept up to date by
// rewriting only what changed, with carriage return, blanks and backspaces.
#ifndef HYPDISPLAY_DISPLAY_H
#define HYPDISPLAY_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "readln_internal.h"

// Size of the label buffer, terminator included.
#define LABEL_SIZE 32

// Where the display's width and the terminal's columns come from.
struct TerminalSize {
  bool ask;     // standard output is a terminal: ask its size at every utterance start
  bool follow;  // the width is the terminal's columns less 2 (no -width given)
};

// A word of the hypothesis on display: its offset in the shown text and its
// length in bytes.
struct Word {
  uint32_t start;
  uint32_t bytes;
};

// Everything the display keeps from one input line to the next.
struct Display {
  int width;  // characters across the screen for the current utterance
  bool utf8;  // words are UTF-8 text and lengths count columns
  // The terminal's columns for the current utterance, 0 when the output is
  // no terminal: a word it cannot hold on one screen line is broken.
  int columns;
  TerminalSize terminal;  // asked again at every utterance start

  // The hypothesis on display as its line held it: the line's bytes from
  // field 1 on (separators included), at text + textOffset, and where each
  // of its words lies there: words[i] is word i, 1 to nShown - 1.  A new
  // line that changes the display leaves its bytes here; only those after
  // the words it shares with the display are copied.
  char *text;
  int textCapacity;
  size_t textOffset;
  size_t textLength;
  size_t textSet;  // the bytes of the storage from its start that are set: 64 or more past the text where it holds them
  bool textPlain;  // the text holds only blanks, tabs and printable ASCII
  bool textSingleSpaced;  // and more: its words are one blank apart, with no blank or tab before the first or after
                          // the last, so that bytes and words compare alike
  Word *words;            // grows only
  size_t wordCapacity;    // entries allocated in words

  char label[LABEL_SIZE];    // slot 0: the utterance number, empty before the first
  int labelLength;           // its length (bytes and columns)
  int nShown;                // fields of the hypothesis on display, field 0 included
  long long utteranceCount;  // utterances begun so far: the current label
  int lineStart;             // slot of the word that begins the current screen line (0: the label)
  size_t lineStartOffset;    // where the current screen line begins in that word's shown form (a broken word: its last
                             // piece)
  int lineStartColumns;      // the columns of that word from there on
  int lineLength;            // columns on the current screen line up to the cursor
  int shownLength;           // columns of the current screen line after the previous update

  // Room for the shown forms of words that are not plain ASCII.
  char *scratch;
  size_t scratchCapacity;
};

// Sets up an empty display of the given width on a terminal of the given
// columns (0: no terminal); with utf8, words are read as UTF-8 and measured
// in terminal columns, otherwise one byte is one column.  With terminal.ask,
// both are taken from the terminal on standard output again at every
// utterance start (the width only with terminal.follow).
void displayStart(struct Display *display, int width, int columns, struct TerminalSize terminal, bool utf8);

// Shows an input line of length bytes (without its newline): an utterance
// start ("0" alone) or a whole new hypothesis.  The bytes are only read
// during the call.  When they lie in room (a line that SreadlnStep
// gathered), the display may keep room's storage for its own and leave its
// old storage there in exchange, instead of copying a long line.  The bytes
// to write are left pending in the output buffer (output.h).
void displayLine(struct Display *display, const char *line, size_t length, SreadlnRoom *room);

// Shows the whole lines at the start of the count bytes (a newline or a NUL
// byte ends each, as for Sreadln), as displayLine would one by one, and
// returns how many bytes they took, their ends included; a last line not
// ended within the bytes is left.  The bytes are only read during the call.
size_t displayLines(struct Display *display, const char *bytes, size_t count);

// Writes the current screen line again from its start (the terminal may
// have written something at the cursor, such as the echo of an interrupt
// key) and erases extra columns after it.
void displayRedraw(struct Display *display, int extra);

// At the end of input: releases everything and leaves the final newline
// pending.
void displayEnd(struct Display *display);

// Erases oldLength - newLength stale columns at the end of a screen line:
// that many blanks, then as many backspaces (nothing when oldLength is not
// greater).  Returns newLength.
int blankExcess(int oldLength, int newLength);

#endif
