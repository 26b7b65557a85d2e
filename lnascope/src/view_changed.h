// What follows every redraw of the plot (afterRedraw, plot.h): the count of
// pictures drawn, the title and the readout, which tell about what was drawn.
#ifndef LNASCOPE_VIEW_CHANGED_H
#define LNASCOPE_VIEW_CHANGED_H

// Counts the picture (picturesDrawn), then the title and the readout follow
// what was drawn.
void viewChanged();

#endif
