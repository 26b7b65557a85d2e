// The whole decoder text stream: header, update lines, end of input.
#ifndef HYPDISPLAY_STREAM_H
#define HYPDISPLAY_STREAM_H

#include "line_display.h"
#include "terminal.h"

struct StreamOptions {
  int width;              // characters (columns) across the screen
  int columns;            // the terminal's columns (0: the output is no terminal)
  TerminalSize terminal;  // what is asked of the terminal at every utterance start
  bool utf8;              // words are UTF-8 text, measured in columns
  bool stopSignals;       // SIGINT and SIGTERM let the display read on (stop.h)
  // The in-place display (block.h) with these controls of the terminal;
  // null: one screen line per utterance, as above.
  const TerminalControls *inplace;
  int lines;  // the terminal's lines, for the in-place display
};

// Reads the decoder text stream from the descriptor fd and shows it: the header first (a
// mismatch ends the program through Spanic with "failed to read vantro
// header"), then each line as it comes, and at the end of input the final
// newline.  What the lines change is written out whenever no whole line is
// left waiting in the input's buffer, so the terminal is never behind what
// could be read, and a backlog goes out in few writes.  With stopSignals,
// after a stop signal the input is read for two seconds at most, and what
// ends it ends the stream; the caller then ends by the signal.  Everything
// the display allocated is released on return.
void showStream(int fd, const StreamOptions *options);

#endif
