// A virtual X server that a benchmark starts for itself and stops at the end.
#ifndef BENCH_LNASCOPE_VIRTUAL_DISPLAY_H
#define BENCH_LNASCOPE_VIRTUAL_DISPLAY_H

// Starts Xvfb on a free display (-displayfd) and points DISPLAY at it, with
// the user's resources out of the way.  A display just given up by another
// server now and then does not take clients at once: another start picks it
// or the next one.  Ends the program when no server starts.
void startDisplay();

// Stops it.
void stopDisplay();

#endif
