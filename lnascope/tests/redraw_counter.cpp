// The redraw, replaced for the tests of the window: it counts its runs, so a
// test can tell whether an exposure, a button or a toggle led to a redraw.
#include "redraw_counter.h"

#include "plot.h"

int redrawCount = 0;

void getLnaData() {
  redrawCount++;
}
