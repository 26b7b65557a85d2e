#include "name_strip.h"

#include <X11/Intrinsic.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "viewer.h"
#include "viewer_exit.h"
#include "widget_size.h"

namespace {

const char *const labelFontName = "-misc-fixed-medium-*-normal-*-9-*-78-78-*-*-*-1";
const char *const uprightFontName = "-misc-fixed-medium-r-normal--9-*-*-*-*-*-iso8859-1";
const char *const fallbackFontName = "fixed";

// Status of a font that the viewer cannot have.
const int fontFailStatus = 1;

Display *labelDisplay = nullptr;
Window labelWindow = 0;
GC labelGC = nullptr;
XFontStruct *labelFont = nullptr;

[[noreturn]] void noFont() {
  fputs("Can't even open fixed font - exiting\n", stderr);
  viewerExit(fontFailStatus);
}

XFontStruct *fallBackToFixed(Display *display, const char *wanted) {
  fprintf(stderr, "Can't open %s font\nUsing font \"fixed\".\n", wanted);
  XFontStruct *font = XLoadQueryFont(display, fallbackFontName);
  if (font == nullptr) noFont();
  return font;
}

// Whether the font has the named property, and its value.
bool fontProperty(Display *display, XFontStruct *font, const char *name, unsigned long *value) {
  Atom atom = XInternAtom(display, name, True);  // no atom: no font has it
  return atom != None && XGetFontProperty(font, atom, value);
}

// Upright (its SLANT is "R"), and drawn from a bitmap of its own size: the
// server gives the RAW_ properties only to a font it has scaled (or
// rendered from an outline) for the size asked.  A font that does not say
// its slant counts as upright.
bool readable(Display *display, XFontStruct *font) {
  unsigned long value = 0;
  if (fontProperty(display, font, "SLANT", &value)) {
    char *slant = XGetAtomName(display, value);
    const bool upright = slant != nullptr && strcasecmp(slant, "R") == 0;
    if (slant != nullptr) XFree(slant);
    if (!upright) return false;
  }
  return !fontProperty(display, font, "RAW_PIXEL_SIZE", &value);
}

// An uncovered name strip gets its names back; the plot is left alone.
void namesExposed(Widget, XtPointer, XEvent *event, Boolean *) {
  if (event->type == Expose && event->xexpose.count == 0) drawNames();
}

}  // namespace

XFontStruct *loadNameFont(Display *display, const char *chosen) {
  if (chosen != nullptr) {
    XFontStruct *font = XLoadQueryFont(display, chosen);
    return font != nullptr ? font : fallBackToFixed(display, chosen);
  }
  XFontStruct *font = XLoadQueryFont(display, labelFontName);
  if (font != nullptr && readable(display, font)) return font;
  XFontStruct *upright = XLoadQueryFont(display, uprightFontName);
  if (upright != nullptr) {
    if (font != nullptr) XFreeFont(display, font);
    return upright;
  }
  // No upright one: a slanted font is still better than none.
  return font != nullptr ? font : fallBackToFixed(display, labelFontName);
}

void setUpNameStrip(const XGCValues &black, unsigned long mask) {
  labelDisplay = XtDisplay(dataLabel);
  labelWindow = XtWindow(dataLabel);
  // The font goes into the values the label GC is obtained with: a GC from
  // XtGetGC is shared and must not be changed afterwards.
  labelFont = loadNameFont(labelDisplay, nameFontName);
  XGCValues values = black;
  values.font = labelFont->fid;
  labelGC = XtGetGC(dataLabel, mask | GCFont, &values);
  XtAddEventHandler(dataLabel, ExposureMask, False, namesExposed, nullptr);
}

// Each name centred on its row, a quarter of the strip's width from its
// left edge.
void drawNames() {
  int labelWidth = widgetWidth(dataLabel);
  int labelHeight = widgetHeight(dataLabel);
  int ascent = labelFont->max_bounds.ascent;
  for (int p = 0; p < numPhones; p++) {
    int y = static_cast<int>(floor((p + 0.5) * labelHeight / numPhones + 0.5 * ascent + 0.5));
    XDrawString(labelDisplay, labelWindow, labelGC, labelWidth / 4, y, phones[p], static_cast<int>(strlen(phones[p])));
  }
}
