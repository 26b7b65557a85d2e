// The plot drawn the plain way, as the reference the viewer's batched
// drawing is held to: the same run as getLnaData (both windows cleared, the
// names, the LNA file read afresh, the frames shown), but every guide line,
// bar, boundary and red bar sent with a request of its own, one after the
// other in the order of the picture.  The tests compare the server's pixels
// of both; the plot benchmark measures both; the plot fuzz target draws
// both into its own server.
#ifndef LNASCOPE_TESTS_EACH_BAR_PLOT_H
#define LNASCOPE_TESTS_EACH_BAR_PLOT_H

// Redraws the plot line by line from the viewer's current state and sets
// shownRange, shownScale and shownTotal as getLnaData does, then runs
// afterRedraw.  (The word strip is not drawn.)  The
// plot must have been drawn once by getLnaData (the colours and the names'
// font are the viewer's own).
void drawPlotEachBar();

#endif
