// The viewer's window: the Athena widget tree, its fallback resources and the
// plot size.
#ifndef LNASCOPE_WIDGETS_H
#define LNASCOPE_WIDGETS_H

#include <X11/Intrinsic.h>

// The resource lines the toolkit uses when no resource file of the class
// LNASCOPE exists, then a null entry: the window's 24, then those of the
// readout.  Users override any of them in the
// usual ways (-xrm, their resource files, the server's resources).
extern String fallbackResources[];

// The plot is an exact multiple of numPhones in both directions, at most
// 600 x 400 pixels.
int plotWidth(int phoneCount);
int plotHeight(int phoneCount);

// Builds the widget tree under topLevel (needs numPhones and the three
// flags), sets dataLabel and data, realises the window and has a window
// manager's close end the program through quit.
void createWidgets();

#endif
