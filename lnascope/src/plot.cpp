// The probability plot.  Time runs from left to right, one column band per
// frame; phones run from top to bottom, one row per phone.  Every phone in
// every frame is a horizontal bar on its row whose width grows with its
// probability; dashed guide lines mark the row centres, dashed vertical
// boundaries (Segment) mark where the best phone changes, and the best
// phone of each frame can be redrawn in red (Colour).
//
// This file sends the picture: it clears the windows, has the names drawn
// (name_strip.cpp), reads the LNA file, and sends the lines that
// plot_lines.cpp works out for the frames shown, black first, one request
// per width, then red.  The GCs are kept from run to run while the row
// pitch and the domain stay the same.
#include "plot.h"

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "lna_reader.h"
#include "name_strip.h"
#include "plot_lines.h"
#include "viewer.h"
#include "viewer_exit.h"
#include "widget_size.h"
#include "word_reader.h"
#include "word_strip.h"

namespace {

// The values every line GC is made from: foreground, line width, line
// style, cap style and join style (0xF4).
const unsigned long lineMask = GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle;

// The byte value that is never drawn as a bar; its GC draws the dashed guide
// lines and boundaries, one pixel on and one off.
const int dashedByte = 255;
const int byteValues = 256;

// Status of a colour that the viewer cannot have.
const int colourFailStatus = 1;

// Set up by the first run, kept for the life of the program.
bool firstRun = true;
Display *labelDisplay = nullptr;
Window labelWindow = 0;
Display *plotDisplay = nullptr;
Window plotWindow = 0;
XGCValues blackValues{};
XGCValues redValues{};

// assignColor's display and colour map, set on its first call.
Display *colourDisplay = nullptr;
Colormap colourMap = 0;

// The GCs of the bars, indexed by byte value, for the row pitch and domain
// of `levels`.
struct LineGCs {
  bool valid = false;
  BarLevels levels;
  GC black[byteValues] = {};
  GC red[byteValues] = {};
};
LineGCs gcs;

PlotLines lines;  // kept from run to run, for its storage

// A bar GC for a byte value; the dashed one for 255.  Only the black dashed
// GC gets its dash list, one pixel on and one off from the start of every
// line (dashes 1 is the list {1, 1}); it goes into the values the GC is
// obtained with, since a GC from XtGetGC is shared and must not be changed.
GC obtainLineGC(const XGCValues &base, int width, int byte, bool dashList) {
  XGCValues values = base;
  values.line_width = width;
  values.line_style = byte == dashedByte ? LineOnOffDash : LineSolid;
  unsigned long mask = lineMask;
  if (byte == dashedByte && dashList) {
    values.dashes = 1;
    values.dash_offset = 0;
    mask |= GCDashList | GCDashOffset;
  }
  return XtGetGC(dataLabel, mask, &values);
}

void prepareLineGCs(int rowPitch) {
  if (gcs.valid && gcs.levels.rowPitch == rowPitch && gcs.levels.logDomain == logDomain) return;
  if (gcs.valid) {
    for (int b = 0; b < byteValues; b++) {
      XtReleaseGC(dataLabel, gcs.black[b]);
      XtReleaseGC(dataLabel, gcs.red[b]);
    }
  }
  computeBarLevels(gcs.levels, rowPitch, logDomain);
  for (int b = 0; b < byteValues; b++) {
    gcs.black[b] = obtainLineGC(blackValues, gcs.levels.width[b], b, true);
    gcs.red[b] = obtainLineGC(redValues, gcs.levels.width[b], b, false);
  }
  gcs.valid = true;
}

// The drawing state belongs to the plot's window: when the plot goes, a new
// one (on another display connection, in a viewer started anew in the same
// process) sets it up afresh at its first run.
void forgetDrawing(Widget, XtPointer, XtPointer) {
  firstRun = true;
  colourDisplay = nullptr;
  gcs.valid = false;
  gcs.levels = BarLevels();
}

void setUpDrawing() {
  firstRun = false;
  XtAddCallback(data, XtNdestroyCallback, forgetDrawing, nullptr);
  labelDisplay = XtDisplay(dataLabel);
  labelWindow = XtWindow(dataLabel);
  plotDisplay = XtDisplay(data);
  plotWindow = XtWindow(data);

  blackValues.line_width = 0;
  blackValues.line_style = LineSolid;
  blackValues.cap_style = CapButt;
  blackValues.join_style = JoinRound;
  blackValues.foreground = assignColor("black").pixel;
  redValues = blackValues;
  redValues.foreground = assignColor("red").pixel;
  setUpNameStrip(blackValues, lineMask);
}

void send(GC gc, std::vector<XSegment> &list) {
  if (!list.empty()) XDrawSegments(plotDisplay, plotWindow, gc, list.data(), static_cast<int>(list.size()));
}

void drawFrames(const unsigned char *const *frames, int numFrames, int scale, int width, int height) {
  planPlot(lines, gcs.levels, frames, numFrames, scale, numPhones, width, height, drawSeg != 0, colour != 0);
  const BarLevels &l = gcs.levels;
  send(gcs.black[dashedByte], lines.dashed);
  for (int level = 1; level <= l.levels; level++) send(gcs.black[l.levelByte[level]], lines.black[level]);
  for (int level = 1; level <= l.levels; level++) send(gcs.red[l.levelByte[level]], lines.red[level]);
}

}  // namespace

int liveScale() {
  // (-snapshot draws once: it ignores -watch)
  if (!watching || snapshotPath != nullptr || (wordFile == nullptr && !plotSecondsGiven)) return 0;
  return static_cast<int>(static_cast<long>(plotSeconds) * 1000 / frameMs);
}

XColor assignColor(const char *name) {
  if (colourDisplay == nullptr) {
    colourDisplay = XtDisplay(topLevel);
    int screen = DefaultScreen(colourDisplay);
    colourMap = DefaultColormap(colourDisplay, screen);
    if (DefaultDepth(colourDisplay, screen) < 2) {
      fputs("Sorry, really likes color.  ", stderr);
      fputs("Will do the best we can ...\n", stderr);
    }
  }
  XColor colour{};
  if (XParseColor(colourDisplay, colourMap, name, &colour) == 0) {
    fprintf(stderr, "Color name %s is not in the database\n", name);
    viewerExit(colourFailStatus);
  }
  if (XAllocColor(colourDisplay, colourMap, &colour) == 0) {
    fprintf(stderr, "Can't allocate %s\n", name);
    viewerExit(colourFailStatus);
  }
  return colour;
}

void getLnaData() {
  if (firstRun) setUpDrawing();

  XClearWindow(plotDisplay, plotWindow);
  XClearWindow(labelDisplay, labelWindow);
  drawNames();

  const int width = widgetWidth(data);
  const int height = widgetHeight(data);
  prepareLineGCs(height / numPhones);
  shownTotal = readLna();
  // The frames shown are drawn as if the file held only them, or in a live
  // view on its fixed time scale.
  const int live = liveScale();
  if (live > 0 && !frameView.zoomed) {
    shownRange = liveFrames(shownTotal, live);
    shownScale = live;
  } else {
    shownRange = shownFrames(frameView, shownTotal);
    shownScale = shownRange.count;
  }
  const unsigned char *const *frames = lnaArray + shownRange.first;

  drawFrames(frames, shownRange.count, shownScale, width, height);
  if (wordStrip != nullptr) {
    readWordFile();
    if (wordBounds) drawWordBounds();
    drawWordStrip();
  }
  if (afterRedraw != nullptr) afterRedraw();
}
