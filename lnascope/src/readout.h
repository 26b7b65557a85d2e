// The pointer readout: a Label under the toggles that tells what lies under
// the pointer in the plot (readout_text.h), and is empty when the pointer is
// elsewhere.  An update is one change of the label's text, sent only when
// the text changes; the plot is never redrawn for it.
#ifndef LNASCOPE_READOUT_H
#define LNASCOPE_READOUT_H

#include <X11/Intrinsic.h>

// Creates the Label (named "readout") in the control column below the
// toggles, tall enough for the four lines of the readout.
Widget createReadout(Widget column, Widget above);

// The action readout(), bound to the plot's pointer motion, entry and
// exit: follows the pointer.
void readoutAction(Widget, XEvent *event, String *, Cardinal *);

// After a redraw: the readout tells what now lies under the pointer.
void refreshReadout();

// Where the pointer is in the plot; false when it is not in it.
bool pointerInPlot(int *x, int *y);

// Empties the readout for a picture of the window (true), and gives it its
// text back afterwards (false).
void blankReadout(bool blank);

#endif
