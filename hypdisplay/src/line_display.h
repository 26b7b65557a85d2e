// The one-line display: one terminal line per utterance, kept up to date by
// rewriting only what changed, with carriage return, blanks and backspaces.
#ifndef HYPDISPLAY_LINE_DISPLAY_H
#define HYPDISPLAY_LINE_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

// Size of the label buffer, terminator included.
#define LABEL_SIZE 32

// Where the display's width and the terminal's columns come from.
struct TerminalSize {
  bool ask;     // standard output is a terminal: ask its size at every utterance start
  bool follow;  // the width is the terminal's columns less 2 (no -width given)
};

// A word of the hypothesis on display, in its shown form: where it ends in
// the shown text (it begins one blank after the word before, the first at
// offset 1), and its columns.
struct LineWord {
  uint32_t end;
  int columns;
};

// Everything the display keeps from one input line to the next.  Slot 0 is
// the label (the utterance number), slots 1 to nShown - 1 the words.
struct LineDisplay {
  int width;  // characters across the screen for the current utterance
  bool utf8;  // words are UTF-8 text and lengths count columns
  // The terminal's columns for the current utterance, 0 when the output is
  // no terminal: a word it cannot hold on one screen line is broken.
  int columns;
  TerminalSize terminal;  // asked again at every utterance start

  // The words on display in their shown form, each after one blank
  // (" w1 w2 w3"), so that the words of a screen line go out as one piece.
  char *text;
  size_t textLength;
  size_t textCapacity;
  LineWord *words;  // words[i] is slot i, 1 to nShown - 1
  size_t wordCapacity;
  char *scratch;  // the shown form of a word being compared
  size_t scratchCapacity;

  char label[LABEL_SIZE];    // slot 0: the utterance number, empty before the first
  int labelLength;           // its length (bytes and columns)
  int nShown;                // slots on display, the label included
  long long utteranceCount;  // utterances begun so far: the current label
  int lineStart;             // slot that begins the current screen line (0: the label)
  size_t lineStartOffset;    // where the current screen line begins in that word (a broken word: its last piece)
  int lineStartColumns;      // the columns of that word from there on
  int lineLength;            // columns on the current screen line up to the cursor
  int shownLength;           // columns of the current screen line after the previous update
};

// Sets up an empty display of the given width on a terminal of the given
// columns (0: no terminal); with utf8, words are read as UTF-8 and measured
// in terminal columns, otherwise one byte is one column.  With terminal.ask,
// both are taken from the terminal on standard output again at every
// utterance start (the width only with terminal.follow).
void lineDisplayStart(struct LineDisplay *display, int width, int columns, struct TerminalSize terminal, bool utf8);

// Shows an input line of length bytes (without its line end): an utterance
// start ("0" alone) or a whole new hypothesis.  The bytes to write are left
// pending in the output buffer (output.h).
void lineDisplayShow(struct LineDisplay *display, const char *line, size_t length);

// Shows the whole lines at the start of the count bytes (a newline or a NUL
// byte ends each) one by one, and returns how many bytes they took, their
// ends included; a last line not ended within the bytes is left.
size_t lineDisplayLines(struct LineDisplay *display, const char *bytes, size_t count);

// Writes the current screen line again from its start (the terminal may
// have written something at the cursor, such as the echo of an interrupt
// key) and erases extra columns after it.
void lineDisplayRedraw(struct LineDisplay *display, int extra);

// At the end of input: releases everything and leaves the final newline
// pending.
void lineDisplayEnd(struct LineDisplay *display);

// Erases oldLength - newLength stale columns at the end of a screen line:
// that many blanks, then as many backspaces (nothing when oldLength is not
// greater).  Returns newLength.
int blankExcess(int oldLength, int newLength);

#endif
