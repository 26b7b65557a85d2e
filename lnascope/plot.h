// The viewer's picture: the phone names in the strip on the left and the
// probability plot beside it.
#ifndef LNASCOPE_PLOT_H
#define LNASCOPE_PLOT_H

#include <X11/Xlib.h>

// Redraws both windows from the current state: clears them, draws the phone
// names, reads the LNA file afresh and draws the guide lines and every frame.
// Run at every exposure sequence of the plot and at every press of Display.
// The first run allocates the colours (black, then red) and loads the label
// font.
void getLnaData();

// The named colour, parsed and allocated in the default colour map of
// topLevel's screen.  Ends the program (status 1) when the name is unknown
// or no cell can be had.
XColor assignColor(const char *name);

// The width of the bar for byte value b (0 to 254) in a plot of rowPitch
// pixels per phone row; 0 is the one-pixel thin line.  logDomain 0: the
// width follows the probability exp(-(b + 0.5) / 24); 1: it falls linearly
// with the byte.  Never negative, also for a row pitch of 0.
int barWidth(int b, int rowPitch, int logDomain);

#ifdef LNASCOPE_PLOT_VARIANTS
// Builds that compare the drawing with its plain form (the benchmark, the
// tests) set this to draw every guide line, bar and boundary with a request
// of its own, one after the other.
extern bool plotEachBar;
// Full runs of getLnaData so far (each reads the LNA file once).
extern int plotRuns;
// Forgets the drawing state of the first run, for a viewer started anew on
// another display connection in the same process.
void plotForget();
#endif

#endif
