// The viewer's picture: the phone names in the strip on the left and the
// probability plot beside it.
#ifndef LNASCOPE_PLOT_H
#define LNASCOPE_PLOT_H

#include <X11/Xlib.h>

#include "plot_lines.h"  // barWidth

// Redraws both windows from the current state: clears them, draws the phone
// names, reads the LNA file afresh and draws the guide lines and every frame
// shown (frameView: all of them unless zoomed), then sets shownRange and
// shownTotal.  Run at every exposure sequence of the plot, at every press of
// Display and by the keys.  The first run allocates the colours (black, then
// red) and loads the label font.
void getLnaData();

// Called at the end of every redraw when set (the title and the readout
// follow what was drawn).
extern void (*afterRedraw)();

// The frames the plot's width holds in a live view (viewer.h: plotSeconds),
// or 0 when the view is not live or keeps no fixed scale.
int liveScale();

// The named colour, parsed and allocated in the default colour map of
// topLevel's screen.  Ends the program (status 1) when the name is unknown
// or no cell can be had.
XColor assignColor(const char *name);

#endif
