/*
 * Draws the plot with one X request per guide line, bar, boundary and red bar, so that the
 * viewer's batched drawing can be compared with it. learnColours looks up black and red once per
 * plot widget and forgets them when that widget is destroyed. lineGC asks the toolkit for a shared
 * GC for each colour and byte value; drawPlotEachBar takes all 512 before drawing and releases
 * them afterwards. A byte of 255 gives a thin dashed line and marks a phone that gets no bar in
 * that frame.
 */
#include "each_bar_plot.h"

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <math.h>

#include "frame_view.h"
#include "lna_reader.h"
#include "name_strip.h"
#include "plot.h"
#include "plot_lines.h"
#include "viewer.h"
#include "widget_size.h"

namespace {

const unsigned long lineMask = GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle;
const int dashedByte = 255;

// The pixels of black and red, asked for once per plot window.
Widget coloursOf = nullptr;
unsigned long blackPixel = 0, redPixel = 0;

void forgetColours(Widget, XtPointer, XtPointer) {
  coloursOf = nullptr;
}

void learnColours() {
  if (coloursOf == data) return;
  blackPixel = assignColor("black").pixel;
  redPixel = assignColor("red").pixel;
  coloursOf = data;
  XtAddCallback(data, XtNdestroyCallback, forgetColours, nullptr);
}

// The viewer's GC for a byte value: asked for with the same values, the
// toolkit hands out the very GC the viewer uses (and sends nothing).
GC lineGC(unsigned long pixel, int byte, int rowPitch, bool dashList) {
  XGCValues values{};
  values.foreground = pixel;
  values.line_width = byte == dashedByte ? 0 : barWidth(byte, rowPitch, logDomain);
  values.line_style = byte == dashedByte ? LineOnOffDash : LineSolid;
  values.cap_style = CapButt;
  values.join_style = JoinRound;
  unsigned long mask = lineMask;
  if (byte == dashedByte && dashList) {
    values.dashes = 1;
    values.dash_offset = 0;
    mask |= GCDashList | GCDashOffset;
  }
  return XtGetGC(dataLabel, mask, &values);
}

}  // namespace

void drawPlotEachBar() {
  learnColours();
  Display *display = XtDisplay(data);
  Window window = XtWindow(data);
  XClearWindow(display, window);
  XClearWindow(XtDisplay(dataLabel), XtWindow(dataLabel));
  drawNames();

  const int width = widgetWidth(data);
  const int height = widgetHeight(data);
  const int rowPitch = height / numPhones;
  GC black[256], red[256];
  for (int b = 0; b < 256; b++) {
    black[b] = lineGC(blackPixel, b, rowPitch, true);
    red[b] = lineGC(redPixel, b, rowPitch, false);
  }
  shownTotal = readLna();
  const int live = liveScale();
  // When live and not zoomed, this shows the newest frames at the live scale. Otherwise it shows
  // the frames frameView selects, with the scale set to their count so that they fill the whole
  // width.
  shownRange = live > 0 && !frameView.zoomed ? liveFrames(shownTotal, live) : shownFrames(frameView, shownTotal);
  shownScale = live > 0 && !frameView.zoomed ? live : shownRange.count;
  const int numFrames = shownRange.count, scale = shownScale;

  // The row's centre, rounded: a height of 540 with 54 phones puts phone 0 at 5 and phone 1 at 15.
  auto centre = [&](int p) { return static_cast<int>(floor((p + 0.5) * height / numPhones + 0.5)); };
  for (int p = 0; p < numPhones; p++) XDrawLine(display, window, black[dashedByte], 0, centre(p), width, centre(p));
  int lastBest = 0;
  for (int f = 0; f < numFrames; f++) {
    const unsigned char *row = lnaArray[shownRange.first + f];
    const int x0 = bandStart(f, scale, width), x1 = bandStart(f + 1, scale, width);
    int best = 0;
    for (int p = 0; p < numPhones; p++) {
      if (row[p] != dashedByte) XDrawLine(display, window, black[row[p]], x0, centre(p), x1, centre(p));
      // best is the phone with the lowest byte, the earliest one on ties. lastBest starts at 0, so
      // a first frame whose best is another phone gets a boundary at its left edge.
      if (row[p] < row[best]) best = p;
    }
    if (drawSeg && best != lastBest) {
      XDrawLine(display, window, black[dashedByte], x0, 0, x0, height);
      lastBest = best;
    }
    if (colour && row[best] != dashedByte) {
      XDrawLine(display, window, red[row[best]], x0, centre(best), x1, centre(best));
    }
  }
  for (int b = 0; b < 256; b++) {
    XtReleaseGC(dataLabel, black[b]);
    XtReleaseGC(dataLabel, red[b]);
  }
  if (afterRedraw != nullptr) afterRedraw();
}
