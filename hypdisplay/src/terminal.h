// The terminal on standard output: how many columns and lines it has, asked
// afresh whenever the display needs to know, so that a resize is never
// missed (also when no resize signal reaches the program); and, for the
// in-place display, the controls that move its cursor up and clear, from its
// terminfo description.
#ifndef HYPDISPLAY_TERMINAL_H
#define HYPDISPLAY_TERMINAL_H

// When fd is a terminal whose size the system reports, sets columns to its
// width and returns true.
bool terminalColumns(int fd, int *columns);

// The same with its height too (lines is left as it was when the system
// reports none).
bool terminalSize(int fd, int *columns, int *lines);

// The display's width on a terminal of the given columns: two spare, as on
// the usual 80 (78); a terminal of one or two columns still wraps before
// every word rather than never (0).
int widthOnTerminal(int columns);

// The control strings of a terminal, as its terminfo description gives them;
// they live until the program ends.
struct TerminalControls {
  const char *carriageReturn;  // to the start of the line (cr)
  const char *clearLine;       // from the cursor to the end of the line (el)
  const char *clearBelow;      // from the cursor to the end of the screen (ed)
  const char *up;              // one line up (cuu1), or null
  const char *upBy;            // a count of lines up (cuu), or null
  const char *rightBy;         // a count of columns right (cuf), or null
};

// Reads the terminfo description of the terminal named term (null: the
// TERM variable's) for the terminal on fd.  True when it has every control
// that the in-place display needs: cr, el, ed, and cuu1 or cuu.  Otherwise
// *problem says what is wrong, as words that follow the terminal's name
// ("is not described in terminfo", "cannot ...").
bool terminalControls(const char *term, int fd, TerminalControls *controls, const char **problem);

// The name of the terminal that terminalControls was asked about.
const char *terminalName(void);

// Appends a control string (with any padding it asks for) to the pending
// output.
void outputControl(const char *control);

// Appends a control string that takes a count (cuu, cuf) with that count.
void outputControlBy(const char *control, int count);

// The bytes that outputControlBy would append.
int controlLength(const char *control, int count);

#endif
