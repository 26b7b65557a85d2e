// The redraw.  For now it only clears the name strip and the plot: the phone
// names and the probability plot are drawn here once the LNA reader exists.
#include "plot.h"

#include "viewer.h"

void getLnaData() {
  XClearWindow(XtDisplay(data), XtWindow(data));
  XClearWindow(XtDisplay(dataLabel), XtWindow(dataLabel));
}
