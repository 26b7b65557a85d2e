// The bytes of one update, gathered in memory and written to standard output
// in one write(2), so that the terminal gets them at once and cheaply.
#ifndef HYPDISPLAY_OUTPUT_H
#define HYPDISPLAY_OUTPUT_H

#include <stddef.h>

// Appends bytes to the pending output.
void outputBytes(const char *bytes, size_t count);
// Appends a NUL-terminated string.
void outputString(const char *text);
// Appends one byte.
void outputChar(char byte);
// Appends count copies of byte (nothing when count is not positive).
void outputRepeat(char byte, int count);

// Writes everything pending to standard output and empties the buffer.  Short
// writes and interrupted calls are retried; a failed write ends the program
// through Sperror ("write to standard output" and the system's error text).
// Nothing pending: no write at all.
void outputFlush(void);

// Releases the buffer (after the last flush).
void outputRelease(void);

#endif
