// The real drawing inside the test process: its picture against the line
// by line picture worked out in plot_model, and against the same plot drawn
// by the server line by line (one request per line, in the order of the
// picture); plots lower than one pixel per row; what a redraw sends; and
// what an exposure redraws.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xlibint.h>  // the flush hook
#undef min                // which comes with macros of these names
#undef max
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "each_bar_plot.h"
#include "plot.h"
#include "plot_model.h"
#include "plot_viewer.h"
#include "viewer.h"
#include "x_session.h"

namespace {

Picture plotPicture() {
  XSync(XtDisplay(data), False);
  return readPicture(XtDisplay(data), XtWindow(data));
}

Picture labelPicture() {
  XSync(XtDisplay(dataLabel), False);
  return readPicture(XtDisplay(dataLabel), XtWindow(dataLabel));
}

struct Flags {
  bool log, seg, colour;
};

const Flags allFlags[] = {{false, false, false}, {false, false, true}, {false, true, false}, {false, true, true},
                          {true, false, false},  {true, false, true},  {true, true, false},  {true, true, true}};

std::string describe(const Settings &s, int frames) {
  return std::to_string(s.phones) + " phones, plot " + std::to_string(s.width) + "x" + std::to_string(s.height) + ", " +
         std::to_string(frames) + " frames, log " + std::to_string(s.logDomain) + " seg " + std::to_string(s.drawSeg) +
         " colour " + std::to_string(s.colour);
}

// Draws the frames with every flag combination, batched and line by line,
// and compares both with the worked-out picture.
void checkEveryFlagCombination(PlotViewer &v, const std::vector<Frame> &frames) {
  v.setLna(lnaBytes(frames));
  for (const Flags &f : allFlags) {
    logDomain = f.log;
    drawSeg = f.seg;
    colour = f.colour;
    Settings s = v.settings();
    Picture expected = modelPlot(s, frames);
    getLnaData();
    EXPECT_EQ(pictureDifference(expected, plotPicture()), "") << "batched, " << describe(s, frames.size());
    drawPlotEachBar();
    EXPECT_EQ(pictureDifference(expected, plotPicture()), "") << "line by line, " << describe(s, frames.size());
  }
}

TEST(PlotDrawing, MatchesTheLineByLinePictureAtTheDefaultGeometry) {
  PlotViewer v({}, "");
  for (int count : {1, 7, 100, 593, 1500}) {
    checkEveryFlagCombination(v, randomFrames(count, 54, 100 + count));
    checkEveryFlagCombination(v, peakedFrames(count, 54, 200 + count));
  }
  // A thin red bar ends on the first column of the next frame; there the
  // next frame draws no bar but a dashed boundary, whose dash falls on the
  // red bar's row (phone 4, row 32) or not (phone 5, row 39).
  checkEveryFlagCombination(v, sparseFrames(4, 54, {{0, 4, 100}, {1, 20, 100}, {2, 5, 100}, {3, 30, 100}}));
  // the same over and over, with more frames than columns
  std::vector<Byte> bytes;
  for (int f = 0; f < 1200; f++) bytes.push_back({f, f % 2 == 0 ? 4 + f % 3 : 20, 100 + f % 50});
  checkEveryFlagCombination(v, sparseFrames(1200, 54, bytes));
}

TEST(PlotDrawing, MatchesTheLineByLinePictureForOtherPhoneCounts) {
  for (int phones : {1, 61, 400}) {
    PlotViewer v({"-num_phones", std::to_string(phones)}, "");
    for (int count : {3, 250, 1200}) {
      checkEveryFlagCombination(v, randomFrames(count, phones, phones * 7 + count));
      checkEveryFlagCombination(v, peakedFrames(count, phones, phones * 11 + count));
    }
  }
}

// With fewer pixels than rows the widths of the probability domain would be
// negative: every bar is then a thin line.
TEST(PlotDrawing, APlotLowerThanItsRowsDrawsThinLines) {
  PlotViewer v({"-num_phones", "400"}, "");
  v.resizePlot(400, 150);
  ASSERT_EQ(v.settings().height, 150);
  for (int b : {0, 100, 254}) {
    EXPECT_EQ(barWidth(b, 0, 0), 0) << b;
    EXPECT_EQ(barWidth(b, 0, 1), 0) << b;
  }
  checkEveryFlagCombination(v, randomFrames(300, 400, 5));
  checkEveryFlagCombination(v, peakedFrames(900, 400, 6));

  // byte 0 everywhere: one-pixel lines on the rows' centres, nothing wider
  std::vector<Frame> strongest(10, Frame(400, 0));
  v.setLna(lnaBytes(strongest));
  logDomain = drawSeg = colour = 0;
  getLnaData();
  Picture p = plotPicture();
  EXPECT_EQ(pictureDifference(modelPlot(v.settings(), strongest), p), "");
  std::vector<int> centres;
  for (int row = 0; row < 400; row++) {
    int y = static_cast<int>((row + 0.5) * 150 / 400 + 0.5);
    if (y < 150 && (centres.empty() || centres.back() != y)) centres.push_back(y);
  }
  EXPECT_EQ(p.rowsIn(101, '#'), centres);  // an odd column: no guide-line dash
}

TEST(PlotDrawing, FollowsTheNewSizeAfterAResize) {
  PlotViewer v({}, "");
  v.resizePlot(301, 250);
  checkEveryFlagCombination(v, randomFrames(80, 54, 9));
  v.resizePlot(594, 378);
  checkEveryFlagCombination(v, randomFrames(80, 54, 9));
}

// What the viewer sends the server during one redraw: every byte Xlib hands
// to the connection (its flush hook), read back as PolySegment requests.
std::vector<unsigned char> *wire = nullptr;
void logWire(Display *, XExtCodes *, const char *bytes, long length) {
  if (wire != nullptr) wire->insert(wire->end(), bytes, bytes + length);
}

struct SentSegment {
  unsigned long gc;
  short x1, y1, x2, y2;
};

std::vector<SentSegment> segmentsOfARedraw() {
  Display *d = XtDisplay(data);
  static Display *hooked = nullptr;
  if (hooked != d) {
    XESetBeforeFlush(d, XAddExtension(d)->extension, logWire);
    hooked = d;
  }
  std::vector<unsigned char> bytes;
  XSync(d, False);
  wire = &bytes;
  getLnaData();
  XFlush(d);
  wire = nullptr;
  const int polySegment = 66;
  std::vector<SentSegment> segments;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    uint16_t units;
    memcpy(&units, &bytes[at + 2], 2);
    size_t header = 4, length = units * 4u;
    if (units == 0) {  // the big-requests form
      uint32_t big;
      memcpy(&big, &bytes[at + 4], 4);
      header = 8;
      length = big * 4u;
    }
    if (length < header + 8 || at + length > bytes.size()) break;
    if (bytes[at] == polySegment) {
      uint32_t gc;
      memcpy(&gc, &bytes[at + header + 4], 4);
      for (size_t s = at + header + 8; s + 8 <= at + length; s += 8) {
        short v[4];
        memcpy(v, &bytes[s], sizeof v);
        segments.push_back({gc, v[0], v[1], v[2], v[3]});
      }
    }
    at += length;
  }
  return segments;
}

// The width of each line GC by its id: the GCs are shared, so asking for
// the same values gives the same GC.
int widthOfGC(unsigned long id) {
  Display *d = XtDisplay(data);
  Colormap map = DefaultColormap(d, DefaultScreen(d));
  for (const char *name : {"black", "red"}) {
    XColor c;
    XParseColor(d, map, name, &c);
    XAllocColor(d, map, &c);
    for (int w = 1; w <= 2 * 400; w++) {
      XGCValues v{};
      v.foreground = c.pixel;
      v.line_width = w;
      v.line_style = LineSolid;
      v.cap_style = CapButt;
      v.join_style = JoinRound;
      GC gc = XtGetGC(dataLabel, GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle, &v);
      bool same = XGContextFromGC(gc) == id;
      XtReleaseGC(dataLabel, gc);
      if (same) return w;
    }
  }
  return 0;  // the thin and the dashed GCs
}

// Every line sent draws something, no line is sent twice, and lines of one
// GC on one row neither overlap nor touch (they would have been one line).
void checkSentLines(const std::string &what) {
  std::map<unsigned long, int> widths;
  std::map<std::tuple<unsigned long, int>, std::vector<std::pair<int, int>>> rows;
  std::set<std::tuple<unsigned long, short, short, short, short>> seen;
  for (const SentSegment &s : segmentsOfARedraw()) {
    if (widths.count(s.gc) == 0) widths[s.gc] = widthOfGC(s.gc);
    int w = widths[s.gc];
    EXPECT_TRUE(seen.insert({s.gc, s.x1, s.y1, s.x2, s.y2}).second) << what << ": sent twice";
    if (s.x1 == s.x2 && s.y1 != s.y2) continue;  // a boundary
    ASSERT_EQ(s.y1, s.y2) << what;
    EXPECT_TRUE(w == 0 || s.x2 > s.x1) << what << ": a line of width " << w << " and no length";
    rows[{s.gc, s.y1}].push_back({std::min(s.x1, s.x2), w == 0 ? std::max(s.x1, s.x2) : s.x2 - 1});
  }
  for (auto &row : rows) {
    auto &spans = row.second;
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); i++) {
      EXPECT_GT(spans[i].first, spans[i - 1].second + 1)
          << what << ": lines of one GC on row " << std::get<1>(row.first) << " join";
    }
  }
}

TEST(PlotDrawing, SendsNoLineThatDrawsNothingNoneTwiceAndJoinsWhatJoins) {
  for (int phones : {54, 400}) {
    PlotViewer v({"-num_phones", std::to_string(phones)}, "");
    for (bool peaked : {false, true}) {
      v.setLna(lnaBytes(peaked ? peakedFrames(1500, phones, 3) : randomFrames(1500, phones, 3)));
      for (const Flags &f : allFlags) {
        logDomain = f.log;
        drawSeg = f.seg;
        colour = f.colour;
        checkSentLines(describe(v.settings(), 1500));
      }
    }
  }
}

// Windows of another client over a viewer window: one over most of it, and
// a smaller one on top of that in the middle.  Taking the outer one away
// uncovers a frame of four rectangles, sent as four Expose events of one
// sequence.
class Covers {
 public:
  Covers(XClient &x, Window under) : x_(x) {
    Geometry g = x.rootGeometry(under);
    outer_ = cover(g.x + 2, g.y + 2, g.width - 4, g.height - 4);
    inner_ = cover(g.x + g.width / 4, g.y + g.height / 4, g.width / 2, g.height / 2);
    XSync(x.display(), False);
  }
  ~Covers() {
    XDestroyWindow(x_.display(), inner_);
    XSync(x_.display(), False);
  }
  void uncoverFrame() {
    XDestroyWindow(x_.display(), outer_);
    XSync(x_.display(), False);
  }

 private:
  Window cover(int left, int top, int width, int height) {
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = BlackPixel(x_.display(), DefaultScreen(x_.display()));
    Window w = XCreateWindow(x_.display(), DefaultRootWindow(x_.display()), left, top, width, height, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(x_.display(), w);
    return w;
  }
  XClient &x_;
  Window outer_, inner_;
};

int exposures = 0;
void countExposure(Widget, XtPointer, XEvent *event, Boolean *) {
  if (event->type == Expose) exposures++;
}

TEST(PlotDrawing, AnUncoveringRedrawsOnceAndTheNameStripGetsItsNamesBack) {
  std::vector<Frame> frames = randomFrames(60, 54, 3);
  PlotViewer v({"-colour", "-draw_seg"}, lnaBytes(frames));
  XClient x;
  Picture plot = plotPicture(), label = labelPicture();
  EXPECT_EQ(pictureDifference(modelPlot(v.settings(), frames), plot), "");
  XtAddEventHandler(data, ExposureMask, False, countExposure, nullptr);

  // the plot: several Expose events, one redraw
  {
    Covers covers(x, XtWindow(data));
    v.settle();
    int runs = picturesDrawn;
    exposures = 0;
    covers.uncoverFrame();
    v.settle();
    EXPECT_GE(exposures, 2);
    EXPECT_EQ(picturesDrawn, runs + 1);
  }
  v.settle();
  EXPECT_EQ(pictureDifference(plot, plotPicture()), "");
  EXPECT_EQ(pictureDifference(label, labelPicture()), "");

  // the name strip alone: its names come back, the plot is not redrawn
  int runs = picturesDrawn;
  {
    Covers covers(x, XtWindow(dataLabel));
    v.settle();
    EXPECT_NE(pictureDifference(label, labelPicture()), "");  // covered: the strip shows the cover
    covers.uncoverFrame();
  }
  v.settle();
  EXPECT_EQ(picturesDrawn, runs);
  EXPECT_EQ(pictureDifference(label, labelPicture()), "");
  EXPECT_EQ(pictureDifference(plot, plotPicture()), "");
}

}  // namespace
