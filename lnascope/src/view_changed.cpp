/*
 * Counts each redraw, then refreshes the window title and the readout.
 */
#include "view_changed.h"

#include "readout.h"
#include "viewer.h"
#include "window_title.h"

void viewChanged() {
  picturesDrawn++;
  updateTitle();
  refreshReadout();
}
