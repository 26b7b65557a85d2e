// The real drawing inside the test process: its picture against the line
// by line picture worked out in plot_model, and against the same plot drawn
// by the server line by line (one request per line, in the order of the
// picture); plots lower than one pixel per row; and what an exposure
// redraws.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include <string>
#include <vector>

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
    plotEachBar = false;
    getLnaData();
    EXPECT_EQ(pictureDifference(expected, plotPicture()), "") << "batched, " << describe(s, frames.size());
    plotEachBar = true;
    getLnaData();
    EXPECT_EQ(pictureDifference(expected, plotPicture()), "") << "line by line, " << describe(s, frames.size());
    plotEachBar = false;
  }
}

TEST(PlotDrawing, MatchesTheLineByLinePictureAtTheDefaultGeometry) {
  PlotViewer v({}, "");
  for (int count : {1, 7, 100, 593, 1500}) {
    checkEveryFlagCombination(v, randomFrames(count, 54, 100 + count));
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
    int runs = plotRuns;
    exposures = 0;
    covers.uncoverFrame();
    v.settle();
    EXPECT_GE(exposures, 2);
    EXPECT_EQ(plotRuns, runs + 1);
  }
  v.settle();
  EXPECT_EQ(pictureDifference(plot, plotPicture()), "");
  EXPECT_EQ(pictureDifference(label, labelPicture()), "");

  // the name strip alone: its names come back, the plot is not redrawn
  int runs = plotRuns;
  {
    Covers covers(x, XtWindow(dataLabel));
    v.settle();
    EXPECT_NE(pictureDifference(label, labelPicture()), "");  // covered: the strip shows the cover
    covers.uncoverFrame();
  }
  v.settle();
  EXPECT_EQ(plotRuns, runs);
  EXPECT_EQ(pictureDifference(label, labelPicture()), "");
  EXPECT_EQ(pictureDifference(plot, plotPicture()), "");
}

}  // namespace
