// The in-place display (-inplace): each utterance is a block of screen lines
// that stays where it is and always shows the current hypothesis.  A change
// anywhere in it, also behind a wrap, moves the cursor up to the screen line
// where the change begins and rewrites from the first changed word on,
// clearing what is left over; earlier utterances' blocks stay untouched
// above.  The cursor moves and clears with the terminal's own controls
// (terminal.h).  Words wrap and show as in the one-line display: a screen
// line stays shorter than the width, "?" stands for what must not reach the
// terminal, UTF-8 text counts columns; a word wider than the width is broken
// at it.
#ifndef HYPDISPLAY_IN_PLACE_DISPLAY_H
#define HYPDISPLAY_IN_PLACE_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "line_display.h"
#include "terminal.h"

// A word of a hypothesis in its shown form: where it lies in the shown text,
// its columns, and its first piece on the screen.
struct BlockWord {
  uint32_t start;
  uint32_t bytes;
  int columns;
  int firstPiece;
};

// What a hypothesis puts on the screen: a whole word, or a piece of a word
// too wide for a screen line; where it begins (row within the block, column)
// and how much it takes.
struct BlockPiece {
  uint32_t start;  // in the shown text
  uint32_t bytes;
  int columns;
  int row;
  int column;
};

// A hypothesis in shown form: its words' bytes one after another, and the
// words.  The display keeps two, the one on the screen and the next one.
struct BlockText {
  char *bytes;
  size_t length;
  size_t capacity;
  BlockWord *words;
  int count;
  int wordCapacity;
};

struct InPlaceDisplay {
  TerminalControls controls;
  bool utf8;
  TerminalSize terminal;  // asked again at every utterance start
  int width;              // as given, or the terminal's columns less 2
  int columns;            // the terminal's columns
  int lines;              // the terminal's lines
  int rowWidth;           // a screen line with words appended stays narrower than this
  int pieceColumns;       // the widest piece of a broken word

  char label[LABEL_SIZE];  // the utterance number, empty before the first
  int labelLength;
  long long utteranceCount;
  bool shownAny;  // something is on the screen: the next utterance begins on a new line

  BlockText shown, next;  // on the screen, and being read
  // The words of the last update line as it came (after field 0): a line
  // that repeats them changes nothing, and is known so without reading its
  // words.
  char *lastLine;
  size_t lastLength;
  size_t lastCapacity;
  BlockPiece *pieces;  // the layout of shown, piece by piece
  int pieceCount;
  int pieceCapacity;
  int row, column;  // the cursor: just after the block's last piece
  int deepestRow;   // the lowest row the block has reached: rows from deepestRow - (lines - 1) on are on the screen
};

// Sets up an empty block display with the terminal's controls, the given
// width (or, with terminal.follow, the terminal's columns less 2), on a
// terminal of the given columns and lines; terminal.ask asks the terminal on
// standard output again at every utterance start.
void blockStart(struct InPlaceDisplay *block, const TerminalControls *controls, int width, int columns, int lines,
                struct TerminalSize terminal, bool utf8);

// Shows an input line of length bytes (without its newline): an utterance
// start or a whole new hypothesis.  The bytes to write are left pending in
// the output buffer (output.h).
void blockLine(struct InPlaceDisplay *block, const char *line, size_t length);

// Shows the whole lines at the start of the count bytes (a newline or a NUL
// byte ends each) and returns how many bytes they took, their ends included.
size_t blockLines(struct InPlaceDisplay *block, const char *bytes, size_t count);

// Writes the cursor's screen line again from its start and clears the rest
// of it (the terminal may have written something at the cursor, such as the
// echo of an interrupt key).
void blockRedraw(struct InPlaceDisplay *block);

// At the end of input: releases everything and leaves the final newline
// pending.
void blockEnd(struct InPlaceDisplay *block);

#endif
