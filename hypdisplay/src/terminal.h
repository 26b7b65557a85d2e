// The terminal on standard output: how many columns it has, asked afresh
// whenever the display needs to know, so that a resize is never missed
// (also when no resize signal reaches the program).
#ifndef HYPDISPLAY_TERMINAL_H
#define HYPDISPLAY_TERMINAL_H

// When fd is a terminal whose size the system reports, sets columns to its
// width and returns true.
bool terminalColumns(int fd, int *columns);

// The display's width on a terminal of the given columns: two spare, as on
// the usual 80 (78); a terminal of one or two columns still wraps before
// every word rather than never (0).
int widthOnTerminal(int columns);

#endif
