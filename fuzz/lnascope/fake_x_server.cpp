// The X server in memory (fake_x_server.h): its state, and the Xlib and Xt
// calls of the drawing as the X libraries declare them.
#include "fake_x_server.h"

#include <X11/StringDefs.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

namespace fakex {

// ---------------------------------------------------------------------------
// The X server in memory.

extern const char *const labelFontName;
// The label font's name: XLoadQueryFont hands out the label font for it only while
// server.labelFontExists is set, and compares every other name against "fixed".
const char *const labelFontName = "-misc-fixed-medium-*-normal-*-9-*-78-78-*-*-*-1";
// Window ids that XtWindow returns and that the drawing calls check; drawLine turns blackPixel
// into '#' and redPixel into 'r', and fails on any other foreground.
const Window labelWindow = 11, plotWindow = 12;
const Colormap colourMap = 33;
const unsigned long blackPixel = 5, redPixel = 9;
const Font labelFontId = 101, fixedFontId = 102;

namespace {
// Zero-filled storage of the structure that Display points to, so Xlib's screen macros read the
// screen fields that setUpServer fills in.
std::remove_pointer<_XPrivDisplay>::type displayRecord{};
}  // namespace
Screen screen{};
Display *const display = reinterpret_cast<Display *>(&displayRecord);

// Stand-ins for the widgets; only their addresses are used.
namespace {
char labelWidgetRecord, plotWidgetRecord, topWidgetRecord;
}  // namespace
const Widget labelWidget = reinterpret_cast<Widget>(&labelWidgetRecord);
const Widget plotWidget = reinterpret_cast<Widget>(&plotWidgetRecord);
const Widget topWidget = reinterpret_cast<Widget>(&topWidgetRecord);

Server server;

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "plot_fuzz: %s\n", what);
  abort();
}

// A GC handle is an integer id, gcBase plus its index in gcs. Example: with gcBase 1 and three GCs
// obtained, the ids are 1, 2 and 3; clearServer then raises gcBase to 4, so id 2 from that input
// fails here.
GcRecord &gcRecord(GC gc) {
  uintptr_t id = reinterpret_cast<uintptr_t>(gc);
  if (id < server.gcBase || id - server.gcBase >= server.gcs.size()) fail("a GC that was never obtained");
  GcRecord &r = server.gcs[id - server.gcBase];
  if (r.released) fail("a released GC is used");
  return r;
}

namespace {

// Clips to the plot window and counts the pixels a line inks, so drawLine can tell a line that
// inks nothing.
OWN_WORK void dot(int x, int y, char ink, int &inked) {
  if (x < 0 || y < 0 || x >= server.plotWidth || y >= server.plotHeight) return;
  server.pixels[static_cast<size_t>(y) * server.plotWidth + x] = ink;
  inked++;
}

OWN_WORK void drawLine(Drawable d, GC gc, int x1, int y1, int x2, int y2) {
  if (d != plotWindow) fail("a line outside the plot window");
  const GcRecord &g = gcRecord(gc);
  const XGCValues &v = g.values;
  // With no foreground in the mask the pixel is taken as 0, which is neither blackPixel nor
  // redPixel, so the check below fails.
  const unsigned long foreground = g.mask & GCForeground ? v.foreground : 0;
  const char ink = foreground == blackPixel ? '#' : foreground == redPixel ? 'r' : 0;
  if (ink == 0) fail("a line neither black nor red");
  const int width = g.mask & GCLineWidth ? v.line_width : 0;
  const int style = g.mask & GCLineStyle ? v.line_style : LineSolid;
  if ((g.mask & GCCapStyle ? v.cap_style : CapButt) != CapButt) fail("a cap style other than CapButt");
  if (style != LineSolid && style != LineOnOffDash) fail("a double-dashed line");
  if (x1 != x2 && y1 != y2) fail("a line neither horizontal nor vertical");
  const int W = server.plotWidth, H = server.plotHeight;
  // An end may equal W or H, one past the last pixel; dot clips the pixels there.
  if (std::min({x1, x2, y1, y2}) < 0 || std::max(x1, x2) > W || std::max(y1, y2) > H) {
    fail("a line beyond the window's edges");
  }
  int inked = 0;
  if (width == 0) {
    // A dash pattern of equal on and off runs, 4 each by default. Example: on 4 and offset 2 ink
    // steps 0 and 1, leave steps 2 to 5 blank, and ink again from step 6.
    const int on = g.mask & GCDashList ? v.dashes : 4, period = 2 * on;
    const int offset = g.mask & GCDashOffset ? v.dash_offset : 0;
    // Both end points are covered: a line from x 3 to x 7 has 4 steps and inks 5 pixels.
    const int steps = std::max(abs(x2 - x1), abs(y2 - y1));
    const int dx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, dy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
    for (int k = 0; k <= steps; k++) {
      if (style == LineSolid || (k + offset) % period < on) dot(x1 + k * dx, y1 + k * dy, ink, inked);
    }
  } else {
    if (style != LineSolid || y1 != y2) fail("a wide line that is dashed or not horizontal");
    // The rows run from ceil(y - w/2) up to, but not including, ceil(y + w/2). Example: y 10 and w
    // 3 give rows 9, 10 and 11; w 4 gives rows 8 to 11.
    const int top = static_cast<int>(ceil(y1 - width / 2.0)), end = static_cast<int>(ceil(y1 + width / 2.0));
    for (int y = top; y < end; y++) {
      // The larger x is left out, so a wide line from x 2 to x 6 inks x 2 to 5.
      for (int x = std::min(x1, x2); x < std::max(x1, x2); x++) dot(x, y, ink, inked);
    }
  }
  if (inked == 0) server.linesDrawingNothing++;
}

}  // namespace

// Raising gcBase by the number of GCs handed out keeps new ids above every earlier one, so a GC
// kept from the last input fails in gcRecord. The pixels and the plot's destroy callbacks are left
// here; destroyPlot runs and empties the callbacks.
void clearServer() {
  server.gcBase += server.gcs.size();
  server.gcs.clear();
  server.texts.clear();
  server.coloursAllocated.clear();
  server.handler = nullptr;
}

void setUpServer() {
  screen.cmap = colourMap;
  screen.root_depth = 24;
  displayRecord.default_screen = 0;
  displayRecord.nscreens = 1;
  displayRecord.screens = &screen;
  server.labelFont.fid = labelFontId;
  server.fixedFont.fid = fixedFontId;
}

// The list is swapped out before any callback runs, so a callback that registers another adds it
// to the emptied list and not to the one being walked.
void destroyPlot() {
  std::vector<std::pair<XtCallbackProc, XtPointer>> callbacks;
  callbacks.swap(server.plotDestroyed);
  for (auto &c : callbacks) c.first(plotWidget, c.second, nullptr);
}

}  // namespace fakex

using namespace fakex;

// The calls of the drawing, as the X libraries declare them.

Display *XtDisplay(Widget w) {
  if (w != labelWidget && w != plotWidget && w != topWidget) fail("XtDisplay of an unknown widget");
  return display;
}

Window XtWindow(Widget w) {
  if (w == labelWidget) return labelWindow;
  if (w == plotWidget) return plotWindow;
  fail("XtWindow of an unknown widget");
}

void XtGetValues(Widget w, ArgList args, Cardinal count) {
  if (w != labelWidget && w != plotWidget) fail("XtGetValues of an unknown widget");
  for (Cardinal i = 0; i < count; i++) {
    // Every value is written through as a Dimension pointer; only the width and height resources
    // are accepted.
    Dimension *size = reinterpret_cast<Dimension *>(args[i].value);
    if (strcmp(args[i].name, XtNwidth) == 0) {
      *size = static_cast<Dimension>(w == plotWidget ? server.plotWidth : server.labelWidth);
    } else if (strcmp(args[i].name, XtNheight) == 0) {
      *size = static_cast<Dimension>(w == plotWidget ? server.plotHeight : server.labelHeight);
    } else {
      fail("XtGetValues of a resource other than the size");
    }
  }
}

GC XtGetGC(Widget w, XtGCMask mask, XGCValues *values) {
  if (w != labelWidget) fail("a GC of a widget other than the name strip");
  server.gcs.push_back(GcRecord{mask, *values, false});
  // The first GC after setUpServer gets id 1, so a GC handle is never null.
  return reinterpret_cast<GC>(server.gcBase + server.gcs.size() - 1);
}

void XtReleaseGC(Widget, GC gc) {
  gcRecord(gc).released = true;
}

void XtAddCallback(Widget w, _Xconst char *name, XtCallbackProc callback, XtPointer client) {
  if (w != plotWidget || strcmp(name, XtNdestroyCallback) != 0) fail("a callback other than the plot's destroy");
  server.plotDestroyed.emplace_back(callback, client);
}

void XtAddEventHandler(Widget w, EventMask mask, _XtBoolean, XtEventHandler handler, XtPointer) {
  if (w != labelWidget || !(mask & ExposureMask)) fail("an event handler other than the name strip's exposure");
  // Only the latest handler is kept; checkPicture calls it directly with Expose events.
  server.handler = handler;
}

XFontStruct *XLoadQueryFont(Display *, _Xconst char *name) {
  if (strcmp(name, labelFontName) == 0) return server.labelFontExists ? &server.labelFont : nullptr;
  if (strcmp(name, "fixed") == 0) return &server.fixedFont;
  return nullptr;
}

// The fonts of this server say nothing of their slant or scaling: the
// label font, when it exists, is taken as it is (the choice between slanted
// and upright fonts is tested on a real server).
Atom XInternAtom(Display *, _Xconst char *, Bool onlyIfExists) {
  // No atom exists here: only a lookup that must not create one is allowed, and it gets None.
  if (!onlyIfExists) fail("an atom made");
  return None;
}

Bool XGetFontProperty(XFontStruct *, Atom, unsigned long *) {
  fail("a font property of an atom that does not exist");
}

char *XGetAtomName(Display *, Atom) {
  fail("the name of an atom that does not exist");
}

int XFree(void *) {
  return 1;
}

int XFreeFont(Display *, XFontStruct *) {
  fail("a font freed");
}

Status XParseColor(Display *d, Colormap map, _Xconst char *name, XColor *colour) {
  if (d != display || map != colourMap) fail("a colour parsed in another colour map");
  *colour = XColor{};
  // Black is all zero; red sets only its red channel, which XAllocColor uses to tell the two
  // apart.
  if (strcmp(name, "black") == 0) return 1;
  if (strcmp(name, "red") == 0) {
    colour->red = 0xFFFF;
    return 1;
  }
  return 0;
}

Status XAllocColor(Display *, Colormap map, XColor *colour) {
  if (map != colourMap) fail("a colour allocated in another colour map");
  // Records the order of allocations for the check that black then red are allocated once each.
  server.coloursAllocated.push_back(colour->red == 0 ? "black" : "red");
  colour->pixel = colour->red == 0 ? blackPixel : redPixel;
  return 1;
}

int XClearWindow(Display *, Window w) {
  if (w == plotWindow) {
    // The pixels are sized here from the current plot width and height; lines drawn afterwards
    // index them by plotWidth.
    server.pixels.assign(static_cast<size_t>(server.plotWidth) * server.plotHeight, '.');
  } else if (w == labelWindow) {
    server.texts.clear();
  } else {
    fail("XClearWindow of an unknown window");
  }
  return 1;
}

int XDrawString(Display *, Drawable d, GC gc, int x, int y, _Xconst char *text, int length) {
  if (d != labelWindow) fail("a name outside the name strip");
  // Called only to fail on a GC never obtained or already released.
  gcRecord(gc);
  server.texts.push_back(Text{x, y, std::string(text, length), gc});
  return 1;
}

int XDrawSegments(Display *, Drawable d, GC gc, XSegment *segments, int count) {
  // An empty request fails; each segment goes through the same rules as XDrawLine.
  if (count <= 0) fail("a request of no lines");
  for (int i = 0; i < count; i++) drawLine(d, gc, segments[i].x1, segments[i].y1, segments[i].x2, segments[i].y2);
  return 1;
}

// The word strip is not drawn here (the target gives no word file).
int XFillRectangle(Display *, Drawable, GC, int, int, unsigned int, unsigned int) {
  // Any rectangle fill ends the run.
  fail("a rectangle filled");
}

int XDrawRectangle(Display *, Drawable, GC, int, int, unsigned int, unsigned int) {
  fail("a rectangle drawn");
}

int XDrawLine(Display *, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
  drawLine(d, gc, x1, y1, x2, y2);
  return 1;
}
