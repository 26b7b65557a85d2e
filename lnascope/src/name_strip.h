// The strip left of the plot with the phone names, each centred on its row,
// and the font they are drawn in.
#ifndef LNASCOPE_NAME_STRIP_H
#define LNASCOPE_NAME_STRIP_H

#include <X11/Xlib.h>

// The font the names are drawn in, chosen by name (the nameFont resource)
// or null for the viewer's own choice: the small fixed font that the
// viewer has always asked for, unless the server gives a slanted or scaled
// one for that name (a 9-pixel fixed font exists only upright, at 75 dpi,
// and the name leaves the slant open and asks for 78 dpi), then the upright
// 9-pixel fixed font.  When the font asked for cannot be had at all, says
// so and takes "fixed"; ends the program (status 1) without even that.
XFontStruct *loadNameFont(Display *display, const char *chosen);

// Obtains the names' GC with the font (first run of the plot), and has an
// exposure of the strip alone draw the names again.  The foreground and
// line values are those of the plot's black lines.
void setUpNameStrip(const XGCValues &black, unsigned long mask);

// Draws every name into the strip (cleared already).
void drawNames();

#endif
