// The terminal on standard output: the width it asks for, and its resizes.
#ifndef HYPDISPLAY_TERMINAL_H
#define HYPDISPLAY_TERMINAL_H

// When fd is a terminal whose size the system reports, sets width to its
// columns less 2 (78 on the usual 80; never below 0) and returns true.
bool terminalWidth(int fd, int *width);

// From now on, a resize of the terminal (SIGWINCH) is noted.
void watchTerminalResizes(void);

// Whether the terminal was resized since the last call.
bool terminalResized(void);

#endif
