// The viewer's picture.
#ifndef LNASCOPE_PLOT_H
#define LNASCOPE_PLOT_H

// Redraws both windows from the current state: run at every exposure of the
// plot and at every press of Display.
void getLnaData();

#endif
