// The probability plot.  Time runs from left to right, one column band per
// frame; phones run from top to bottom, one row per phone.  Every phone in
// every frame is a horizontal bar on its row whose width grows with its
// probability; dashed guide lines mark the row centres, dashed vertical
// boundaries (Segment) mark where the best phone changes, and the best
// phone of each frame can be redrawn in red (Colour).
//
// The picture is that of drawing, in this order: the names, the guide
// lines, then frame after frame the black bars from the top row down, the
// boundary and the red bar, each later line over the earlier ones.  It is
// drawn faster than line by line, with the same pixels:
//
//  - Every line is black or red and drawn with GXcopy, so the order of two
//    lines matters only where a red one and a black one share a pixel.
//    Black lines are collected per GC and red ones per GC, and sent as one
//    XDrawSegments each: first all the black, then all the red.
//  - A red bar lies within its frame's band, and the only column it can
//    share with a later frame is the last column of a thin (width 0) bar,
//    which is the first column of the next frame.  Where a black line of a
//    later frame covers that pixel, the red bar is shortened by it, which
//    leaves the pixel black as the line by line drawing does.  Where that
//    cannot be known for certain (a dashed boundary, and no bar, covers the
//    pixel's column in the next frame), everything collected so far is sent
//    before the next frame, so the order itself decides.
//  - Bars of one phone in consecutive frames with the same GC join into one
//    line: their pixels are the same.
//  - The GCs are kept from run to run while the row pitch and the domain
//    stay the same.
#include "plot.h"

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "lna_reader.h"
#include "viewer.h"

#ifdef LNASCOPE_PLOT_VARIANTS
bool plotEachBar = false;
int plotRuns = 0;
#endif

namespace {

const char *const labelFontName = "-misc-fixed-medium-*-normal-*-9-*-78-78-*-*-*-1";
const char *const fallbackFontName = "fixed";

// The values every line GC is made from: foreground, line width, line
// style, cap style and join style (0xF4).
const unsigned long lineMask = GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle;

// The byte value that is never drawn as a bar; its GC draws the dashed guide
// lines and boundaries, one pixel on and one off.
const int dashedByte = 255;
const int byteValues = 256;

// Status of a colour or font that the viewer cannot have.
const int resourceFailStatus = 1;

// Lines collected before they are sent; bounds the memory of one run.
const size_t maxPendingLines = 1 << 16;

// Set up by the first run, kept for the life of the program.
bool firstRun = true;
Display *labelDisplay = nullptr;
Window labelWindow = 0;
Display *plotDisplay = nullptr;
Window plotWindow = 0;
XGCValues blackValues{};
XGCValues redValues{};
GC labelGC = nullptr;
XFontStruct *labelFont = nullptr;

// assignColor's display and colour map, set on its first call.
Display *colourDisplay = nullptr;
Colormap colourMap = 0;

// The GCs of the bars, indexed by byte value, for one row pitch and domain.
// Bytes whose GCs are the same (XtGetGC shares equal ones) share a batch.
struct LineGCs {
  bool valid = false;
  int rowPitch = 0;
  int logDomain = 0;
  GC black[byteValues] = {};
  GC red[byteValues] = {};
  int width[byteValues] = {};
  int blackBatch[byteValues] = {};
  int redBatch[byteValues] = {};
  std::vector<GC> blackBatchGC;
  std::vector<GC> redBatchGC;
};
LineGCs gcs;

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

int batchOf(std::vector<GC> &batchGC, GC gc) {
  for (size_t i = 0; i < batchGC.size(); i++) {
    if (batchGC[i] == gc) return static_cast<int>(i);
  }
  batchGC.push_back(gc);
  return static_cast<int>(batchGC.size() - 1);
}

void prepareLineGCs(int rowPitch) {
  if (gcs.valid && gcs.rowPitch == rowPitch && gcs.logDomain == logDomain) return;
  if (gcs.valid) {
    for (int b = 0; b < byteValues; b++) {
      XtReleaseGC(dataLabel, gcs.black[b]);
      XtReleaseGC(dataLabel, gcs.red[b]);
    }
  }
  gcs.blackBatchGC.clear();
  gcs.redBatchGC.clear();
  for (int b = 0; b < byteValues; b++) {
    gcs.width[b] = b == dashedByte ? 0 : barWidth(b, rowPitch, logDomain);
    gcs.black[b] = obtainLineGC(blackValues, gcs.width[b], b, true);
    gcs.red[b] = obtainLineGC(redValues, gcs.width[b], b, false);
    gcs.blackBatch[b] = batchOf(gcs.blackBatchGC, gcs.black[b]);
    gcs.redBatch[b] = batchOf(gcs.redBatchGC, gcs.red[b]);
  }
  gcs.valid = true;
  gcs.rowPitch = rowPitch;
  gcs.logDomain = logDomain;
}

XFontStruct *loadLabelFont() {
  XFontStruct *font = XLoadQueryFont(labelDisplay, labelFontName);
  if (font != nullptr) return font;
  fprintf(stderr, "Can't open %s font\nUsing font \"fixed\".\n", labelFontName);
  font = XLoadQueryFont(labelDisplay, fallbackFontName);
  if (font != nullptr) return font;
  fputs("Can't even open fixed font - exiting\n", stderr);
  exit(resourceFailStatus);
}

void drawNames();

// An uncovered name strip gets its names back; the plot is left alone.
void namesExposed(Widget, XtPointer, XEvent *event, Boolean *) {
  if (event->type == Expose && event->xexpose.count == 0) drawNames();
}

void setUpDrawing() {
  firstRun = false;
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

  // The font goes into the values the label GC is obtained with: a GC from
  // XtGetGC is shared and must not be changed afterwards.
  labelFont = loadLabelFont();
  XGCValues labelValues = blackValues;
  labelValues.font = labelFont->fid;
  labelGC = XtGetGC(dataLabel, lineMask | GCFont, &labelValues);

  XtAddEventHandler(dataLabel, ExposureMask, False, namesExposed, nullptr);
}

Dimension widgetSize(Widget w, const char *which) {
  Dimension size = 0;
  Arg arg;
  XtSetArg(arg, which, &size);
  XtGetValues(w, &arg, 1);
  return size;
}

// Each name centred on its row, a quarter of the strip's width from its
// left edge.
void drawNames() {
  int labelWidth = widgetSize(dataLabel, XtNwidth);
  int labelHeight = widgetSize(dataLabel, XtNheight);
  int ascent = labelFont->max_bounds.ascent;
  for (int p = 0; p < numPhones; p++) {
    int y = static_cast<int>(floor((p + 0.5) * labelHeight / numPhones + 0.5 * ascent + 0.5));
    XDrawString(labelDisplay, labelWindow, labelGC, labelWidth / 4, y, phones[p], static_cast<int>(strlen(phones[p])));
  }
}

// What the plot of one run is made of: the row centres, the frame bands and
// the best phone of each frame with its boundary.
struct Layout {
  int width = 0, height = 0, numFrames = 0;
  std::vector<int> rowCentre;  // per phone
  std::vector<int> bandStart;  // per frame, and one more: frame f runs from bandStart[f] to bandStart[f + 1]
  std::vector<int> bestPhone;  // per frame: the smallest byte, the lowest phone of equal ones
  std::vector<char> boundary;  // per frame: a boundary is drawn at its band's start
};

void computeLayout(Layout &l) {
  l.rowCentre.resize(numPhones);
  for (int p = 0; p < numPhones; p++) {
    l.rowCentre[p] = static_cast<int>(floor((p + 0.5) * l.height / numPhones + 0.5));
  }
  l.bandStart.assign(l.numFrames + 1, 0);
  l.bestPhone.assign(l.numFrames, 0);
  l.boundary.assign(l.numFrames, 0);
  if (l.numFrames == 0) return;
  float step = static_cast<float>(l.width - 1) / static_cast<float>(l.numFrames);
  for (int f = 0; f <= l.numFrames; f++) {
    float x = step * static_cast<float>(f);
    l.bandStart[f] = static_cast<int>(floor(x + 0.5));
  }
  int lastBest = 0;
  for (int f = 0; f < l.numFrames; f++) {
    const unsigned char *row = lnaArray[f];
    int least = byteValues, best = 0;
    for (int p = 0; p < numPhones; p++) {
      if (row[p] < least) {
        least = row[p];
        best = p;
      }
    }
    l.bestPhone[f] = best;
    if (drawSeg && best != lastBest) {
      l.boundary[f] = 1;
      lastBest = best;
    }
  }
}

XSegment segment(int x1, int y1, int x2, int y2) {
  XSegment s;
  s.x1 = static_cast<short>(x1);
  s.y1 = static_cast<short>(y1);
  s.x2 = static_cast<short>(x2);
  s.y2 = static_cast<short>(y2);
  return s;
}

// Whether a black line of frame g covers the pixel (x, y), where x is the
// first column of g's band: 1 yes, 0 no, -1 not known for certain.  A thin
// bar covers its row from its first to its last column; a bar of width w
// from x0 to x1 covers columns x0 to x1 - 1 and the w rows from
// centre - w / 2 on (wide lines with butt caps cover the pixels whose
// centres lie inside, or on the top or left edge); a bar of no length and
// width covers nothing.  Whether the dashed boundary covers the pixel is not
// worked out.
int coversFirstColumn(const Layout &l, int g, int y) {
  const unsigned char *row = lnaArray[g];
  bool hasLength = l.bandStart[g + 1] > l.bandStart[g];
  for (int p = 0; p < numPhones; p++) {
    int b = row[p];
    if (b == dashedByte) continue;
    int w = gcs.width[b];
    int centre = l.rowCentre[p];
    if (w == 0) {
      if (centre == y) return 1;
    } else if (hasLength) {
      int top = centre - w / 2;
      if (y >= top && y < top + w) return 1;
    }
  }
  return l.boundary[g] ? -1 : 0;
}

// The lines of one run, collected per GC and sent black first, then red.
class Batches {
 public:
  explicit Batches(const Layout &layout)
      : layout_(layout), black_(gcs.blackBatchGC.size()), red_(gcs.redBatchGC.size()), runs_(numPhones), pending_(0) {}

  void addBlack(int batch, const XSegment &s) {
    black_[batch].push_back(s);
    pending_++;
  }

  // The bar of phone p in a frame: joins the phone's open bar when it has
  // the same GC and goes on where that one ends.
  void addBar(int p, int b, int x0, int x1) {
    int batch = gcs.blackBatch[b];
    Run &run = runs_[p];
    if (run.open && run.batch == batch && run.end == x0) {
      run.end = x1;
      return;
    }
    closeRun(p);
    run = Run{true, batch, x0, x1};
  }

  // The red bar of a frame, from x0 to x1 on row y; a thin bar may have had
  // its last column taken away (x1 < x0: nothing is left of it).  Joins the
  // open red bar when it has the same GC and row and its pixels go on from
  // those of the open one.
  void addRed(int b, int x0, int x1, int y) {
    if (x1 < x0) return;
    int batch = gcs.redBatch[b];
    bool thin = gcs.width[b] == 0;
    if (redOpen_ && redRun_.batch == batch && redRow_ == y && (x0 == redRun_.end || (thin && x0 == redRun_.end + 1))) {
      if (x1 > redRun_.end) redRun_.end = x1;
      return;
    }
    closeRed();
    redOpen_ = true;
    redRun_ = Run{true, batch, x0, x1};
    redRow_ = y;
  }

  bool full() const { return pending_ >= maxPendingLines; }

  void flush() {
    for (int p = 0; p < numPhones; p++) closeRun(p);
    closeRed();
    send(black_, gcs.blackBatchGC);
    send(red_, gcs.redBatchGC);
    pending_ = 0;
  }

 private:
  struct Run {
    bool open;
    int batch;
    int start, end;
  };

  void closeRun(int p) {
    Run &run = runs_[p];
    if (!run.open) return;
    int y = layout_.rowCentre[p];
    addBlack(run.batch, segment(run.start, y, run.end, y));
    run.open = false;
  }

  void closeRed() {
    if (!redOpen_) return;
    red_[redRun_.batch].push_back(segment(redRun_.start, redRow_, redRun_.end, redRow_));
    pending_++;
    redOpen_ = false;
  }

  void send(std::vector<std::vector<XSegment>> &batches, const std::vector<GC> &batchGC) {
    for (size_t i = 0; i < batches.size(); i++) {
      if (batches[i].empty()) continue;
      XDrawSegments(plotDisplay, plotWindow, batchGC[i], batches[i].data(), static_cast<int>(batches[i].size()));
      batches[i].clear();
    }
  }

  const Layout &layout_;
  std::vector<std::vector<XSegment>> black_, red_;
  std::vector<Run> runs_;
  Run redRun_{false, 0, 0, 0};
  int redRow_ = 0;
  bool redOpen_ = false;
  size_t pending_;
};

// The red bar of frame f loses its last column where a later frame's black
// line covers it; -1 when that is not known and the order must decide.
int redBarEnd(const Layout &l, int f, int b, int y, bool &mustFlush) {
  int x1 = l.bandStart[f + 1];
  if (gcs.width[b] != 0) return x1;  // a wide bar stops short of the next band
  for (int g = f + 1; g < l.numFrames && l.bandStart[g] == x1; g++) {
    // The same phone's bar in the next frame covers it, unless it is not
    // drawn or is wide with no length.
    int next = lnaArray[g][l.bestPhone[f]];
    int covered =
        next != dashedByte && (gcs.width[next] == 0 || l.bandStart[g + 1] > x1) ? 1 : coversFirstColumn(l, g, y);
    if (covered == 1) return x1 - 1;
    if (covered < 0) {
      mustFlush = true;
      return x1;
    }
  }
  return x1;
}

void drawFramesBatched(const Layout &l) {
  Batches batches(l);
  const int dashed = gcs.blackBatch[dashedByte];
  for (int p = 0; p < numPhones; p++) {
    int y = l.rowCentre[p];
    batches.addBlack(dashed, segment(0, y, l.width, y));
  }
  for (int f = 0; f < l.numFrames; f++) {
    const unsigned char *row = lnaArray[f];
    int x0 = l.bandStart[f], x1 = l.bandStart[f + 1];
    for (int p = 0; p < numPhones; p++) {
      if (row[p] != dashedByte) batches.addBar(p, row[p], x0, x1);
    }
    if (l.boundary[f]) batches.addBlack(dashed, segment(x0, 0, x0, l.height));
    bool mustFlush = false;
    int best = l.bestPhone[f];
    if (colour && row[best] != dashedByte) {
      int y = l.rowCentre[best];
      batches.addRed(row[best], x0, redBarEnd(l, f, row[best], y, mustFlush), y);
    }
    if (mustFlush || batches.full()) batches.flush();
  }
  batches.flush();
}

#ifdef LNASCOPE_PLOT_VARIANTS
// Every line with a request of its own, in the order of the picture.
void drawFramesEachBar(const Layout &l) {
  for (int p = 0; p < numPhones; p++) {
    int y = l.rowCentre[p];
    XDrawLine(plotDisplay, plotWindow, gcs.black[dashedByte], 0, y, l.width, y);
  }
  for (int f = 0; f < l.numFrames; f++) {
    const unsigned char *row = lnaArray[f];
    int x0 = l.bandStart[f], x1 = l.bandStart[f + 1];
    for (int p = 0; p < numPhones; p++) {
      int y = l.rowCentre[p];
      if (row[p] != dashedByte) XDrawLine(plotDisplay, plotWindow, gcs.black[row[p]], x0, y, x1, y);
    }
    if (l.boundary[f]) XDrawLine(plotDisplay, plotWindow, gcs.black[dashedByte], x0, 0, x0, l.height);
    int best = l.bestPhone[f];
    if (colour && row[best] != dashedByte) {
      int y = l.rowCentre[best];
      XDrawLine(plotDisplay, plotWindow, gcs.red[row[best]], x0, y, x1, y);
    }
  }
}
#endif

}  // namespace

int barWidth(int b, int rowPitch, int logDomain) {
  double width;
  if (logDomain) {
    float fraction = static_cast<float>(b) / 255.0f;
    width = floor(rowPitch * (1.0 - fraction) + 0.5);
  } else {
    float probability = static_cast<float>(exp(-(b + 0.5) / 24));
    float scaled = static_cast<float>(2 * rowPitch - 2) * probability;
    width = floor(scaled + 0.5);
  }
  // A plot lower than one pixel per row would give negative widths: such
  // bars are drawn as thin lines.
  return width > 0 ? static_cast<int>(width) : 0;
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
    exit(resourceFailStatus);
  }
  if (XAllocColor(colourDisplay, colourMap, &colour) == 0) {
    fprintf(stderr, "Can't allocate %s\n", name);
    exit(resourceFailStatus);
  }
  return colour;
}

#ifdef LNASCOPE_PLOT_VARIANTS
void plotForget() {
  firstRun = true;
  colourDisplay = nullptr;
  gcs.valid = false;
}
#endif

void getLnaData() {
  if (firstRun) setUpDrawing();
#ifdef LNASCOPE_PLOT_VARIANTS
  plotRuns++;
#endif

  XClearWindow(plotDisplay, plotWindow);
  XClearWindow(labelDisplay, labelWindow);
  drawNames();

  Layout layout;
  layout.width = widgetSize(data, XtNwidth);
  layout.height = widgetSize(data, XtNheight);
  prepareLineGCs(layout.height / numPhones);
  layout.numFrames = readLna();
  computeLayout(layout);

#ifdef LNASCOPE_PLOT_VARIANTS
  if (plotEachBar) {
    drawFramesEachBar(layout);
    return;
  }
#endif
  drawFramesBatched(layout);
}
