// The size a widget has now, as the toolkit keeps it: the plot and the name
// strip grow with the window, so every redraw, readout and zoom asks afresh.
#ifndef LNASCOPE_WIDGET_SIZE_H
#define LNASCOPE_WIDGET_SIZE_H

#include <X11/Intrinsic.h>

int widgetWidth(Widget w);
int widgetHeight(Widget w);

#endif
