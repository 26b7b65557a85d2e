// The X server in memory that the plot fuzz target draws into: stand-ins
// for the Xlib and Xt calls of the viewer's drawing, with no X library
// linked.  The plot window is a picture of '.' (background), '#' (black) and
// 'r' (red) that every line request paints with X's rules for the lines the
// viewer asks for (only horizontal and vertical ones are accepted):
//   - a thin solid line covers every pixel from its first point to its last;
//   - a thin dashed line covers, from its first point on, the pixels that
//     fall on the "on" dashes of its GC's dash list (X's default {4, 4}
//     unless the GC sets one) from its dash offset;
//   - a wide horizontal line of width w from x1 to x2 at y covers the
//     pixels whose centres lie in the rectangle [x1, x2) x [y - w/2, y + w/2)
//     (the top and left edges in, the bottom and right edges out).
// The names drawn in the label window are recorded.  Anything the drawing
// must never do (a line outside the plot, a GC never obtained or already
// released, an unknown widget) ends the process through fail().
#ifndef FUZZ_LNASCOPE_FAKE_X_SERVER_H
#define FUZZ_LNASCOPE_FAKE_X_SERVER_H

#include <X11/Intrinsic.h>
#include <stdint.h>

#include <string>
#include <vector>

// The stand-in server and the model are the target's own work, not the code
// under test: their comparisons are left out of the fuzzer's coverage, which
// would otherwise spend most of the time on them.
#if defined(__clang__)
#define OWN_WORK __attribute__((no_sanitize("coverage")))
#else
#define OWN_WORK
#endif

namespace fakex {

extern const char *const labelFontName;
extern const Window labelWindow, plotWindow;
extern const Colormap colourMap;
extern const unsigned long blackPixel, redPixel;

extern const Font labelFontId, fixedFontId;

extern Screen screen;
extern Display *const display;

// The display with its one screen (of depth 24 until the target says
// otherwise) and the fonts' ids; the viewer's widgets are the stand-ins.
void setUpServer();

// Stand-ins for the widgets; only their addresses are used.
extern const Widget labelWidget, plotWidget, topWidget;

struct GcRecord {
  unsigned long mask;
  XGCValues values;
  bool released;
};

struct Text {
  int x, y;
  std::string text;
  GC gc;
  bool operator==(const Text &o) const { return x == o.x && y == o.y && text == o.text && gc == o.gc; }
};

struct Server {
  int plotWidth = 0, plotHeight = 0, labelWidth = 0, labelHeight = 0;
  std::string pixels;  // the plot window, row after row
  std::vector<Text> texts;
  std::vector<std::string> coloursAllocated;
  bool labelFontExists = true;
  XFontStruct labelFont{}, fixedFont{};
  std::vector<GcRecord> gcs;
  uintptr_t gcBase = 1;  // GC ids of earlier inputs are below this
  XtEventHandler handler = nullptr;
  bool batched = true;
  int linesDrawingNothing = 0;
  // the plot's destroy callbacks: run when the plot goes (destroyPlot)
  std::vector<std::pair<XtCallbackProc, XtPointer>> plotDestroyed;
};
extern Server server;

[[noreturn]] void fail(const char *what);

// The record of a GC obtained and not released.
GcRecord &gcRecord(GC gc);

// Forgets the GCs, names, colours and handlers of the last input.
void clearServer();

// The plot widget goes, as when its viewer is torn down: its destroy
// callbacks run, and the next viewer's plot starts without any.
void destroyPlot();

}  // namespace fakex

#endif
