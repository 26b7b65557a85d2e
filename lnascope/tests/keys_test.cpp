// The readout and the keys, in the test process with the real drawing and
// the real translations: the pointer moved and the keys pressed through
// XTest on the virtual display.  Each key is checked by the picture it
// gives (a zoomed view is the whole view of a file holding only the frames
// shown), by the window's title, and by the number of redraws.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/keysym.h>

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

std::string readoutText() {
  String text = nullptr;
  XtVaGetValues(readout, XtNlabel, &text, nullptr);
  return text != nullptr ? text : "(none)";
}

std::vector<Frame> slice(const std::vector<Frame> &frames, int first, int count) {
  return std::vector<Frame>(frames.begin() + first, frames.begin() + first + count);
}

// The bands of 100 frames in the 594-pixel plot start every 5.93 pixels:
// column 100 is in frame 16 (95 to 101), column 299 in frame 50.  Rows are 7
// pixels: row 75 is phone 10's.
TEST(Readout, TellsWhatLiesUnderThePointerWithoutARedraw) {
  const std::vector<Frame> frames = sparseFrames(100, 54, {{16, 10, 30}, {16, 3, 5}, {50, 0, 20}});
  PlotViewer v({}, lnaBytes(frames));
  XClient x;
  const int runs = picturesDrawn;
  EXPECT_EQ(readoutText(), "");
  const struct {
    int x, y;
    std::string text;
  } cases[] = {
      {100, 75, "frame 17\n0.16 s\np10 0.281 (30)\nbest p3 0.795"},
      {100, 0, "frame 17\n0.16 s\np0 0.000 (255)\nbest p3 0.795"},
      {299, 3, "frame 51\n0.50 s\np0 0.426 (20)\nbest p0 0.426"},
      {593, 377, "frame 100\n0.99 s\np53 0.000 (255)\nbest p0 0.000"},
  };
  for (const auto &c : cases) {
    x.movePointer(XtWindow(data), c.x, c.y);
    v.settle();
    EXPECT_EQ(readoutText(), c.text) << c.x << "," << c.y;
  }
  x.movePointerAway();
  v.settle();
  EXPECT_EQ(readoutText(), "");
  EXPECT_EQ(picturesDrawn, runs) << "the readout redrew the plot";
}

TEST(Readout, CountsTimeInFramesOfFrameMs) {
  const std::vector<Frame> frames = sparseFrames(100, 54, {{16, 10, 30}, {16, 3, 5}});
  PlotViewer v({"-frame_ms", "8"}, lnaBytes(frames));
  XClient x;
  x.movePointer(XtWindow(data), 100, 75);
  v.settle();
  EXPECT_EQ(readoutText(), "frame 17\n0.128 s\np10 0.281 (30)\nbest p3 0.795");
  x.movePointerAway();
  v.settle();
}

struct Step {
  const char *what;
  KeySym key;           // or 0 for a button
  unsigned int button;  // 4, 5: the wheel
  bool control;
  int first, count;  // the frames then shown
  bool redraws;
};

// Zoom and scroll with the pointer at the plot's left edge: zooming keeps
// frame 0 there.
TEST(Keys, ZoomAndScrollShowAStretchAsIfTheFileHeldOnlyIt) {
  const std::vector<Frame> frames = randomFrames(100, 54, 7);
  PlotViewer v({"-draw_seg", "-colour"}, lnaBytes(frames));
  XClient x;
  x.movePointer(XtWindow(data), 0, 50);
  v.settle();
  const std::string lna = v.lnaPath();
  EXPECT_EQ(x.title(XtWindow(topLevel)), "lnascope: " + lna + ", utterance 1 of 1, frames 1-100 of 100");
  const Step steps[] = {
      {"Left with all frames shown", XK_Left, 0, false, 0, 100, false},
      {"+", XK_plus, 0, false, 0, 50, true},
      {"keypad +", XK_KP_Add, 0, false, 0, 25, true},
      {"Right: a tenth of 25", XK_Right, 0, false, 2, 25, true},
      {"wheel down", 0, 5, false, 4, 25, true},
      {"Ctrl+wheel up", 0, 4, true, 4, 13, true},
      {"-", XK_minus, 0, false, 4, 26, true},
      {"wheel up", 0, 4, false, 2, 26, true},
      {"Left", XK_Left, 0, false, 0, 26, true},
      {"Left at the start", XK_Left, 0, false, 0, 26, false},
      {"Ctrl+wheel down", 0, 5, true, 0, 52, true},
      {"0", XK_0, 0, false, 0, 100, true},
      {"0 again", XK_0, 0, false, 0, 100, false},
  };
  for (const Step &s : steps) {
    const int runs = picturesDrawn;
    if (s.key != 0) {
      x.pressKey(s.key, s.control);
    } else {
      x.pressButton(s.button, s.control);
    }
    v.settle();
    EXPECT_EQ(picturesDrawn, runs + (s.redraws ? 1 : 0)) << s.what;
    EXPECT_EQ(pictureDifference(modelPlot(v.settings(), slice(frames, s.first, s.count)), plotPicture()), "") << s.what;
    EXPECT_EQ(x.title(XtWindow(topLevel)), "lnascope: " + lna + ", utterance 1 of 1, frames " +
                                               std::to_string(s.first + 1) + "-" + std::to_string(s.first + s.count) +
                                               " of 100")
        << s.what;
  }
  x.movePointerAway();
  v.settle();
}

// Zooming with the pointer elsewhere goes about the middle of the plot.
TEST(Keys, ZoomWithThePointerOutsideThePlotGoesAboutTheMiddle) {
  const std::vector<Frame> frames = randomFrames(100, 54, 8);
  PlotViewer v({}, lnaBytes(frames));
  XClient x;
  x.movePointer(XtWindow(dataLabel), 5, 5);  // the keys work anywhere in the window
  v.settle();
  x.pressKey(XK_plus);
  v.settle();
  EXPECT_EQ(pictureDifference(modelPlot(v.settings(), slice(frames, 25, 50)), plotPicture()), "");
  x.movePointerAway();
  v.settle();
}

// Three utterances, the last not yet flagged (a file still being written).
TEST(Keys, MoveThroughTheUtterancesOfTheFile) {
  const std::vector<Frame> one = randomFrames(20, 54, 1), two = randomFrames(30, 54, 2),
                           three = randomFrames(40, 54, 3);
  const std::vector<const std::vector<Frame> *> utterances = {&one, &two, &three};
  PlotViewer v({"-utterance", "last", "-colour"}, lnaBytes(one) + lnaBytes(two) + lnaBytes(three, false));
  XClient x;
  x.movePointer(XtWindow(data), 300, 50);
  v.settle();
  EXPECT_EQ(pictureDifference(modelPlot(v.settings(), three), plotPicture()), "") << "-utterance last";
  const struct {
    const char *what;
    KeySym key;
    int shown;
    bool redraws;
  } steps[] = {
      {"n at the last", XK_n, 3, false},
      {"p", XK_p, 2, true},
      {"Page Up", XK_Prior, 1, true},
      {"p at the first", XK_p, 1, false},
      {"n", XK_n, 2, true},
      {"Page Down", XK_Next, 3, true},
      {"Home", XK_Home, 1, true},
      {"Home again", XK_Home, 1, false},
      {"+ then End: all frames", XK_End, 3, true},
  };
  for (const auto &s : steps) {
    if (s.key == XK_End) {
      x.pressKey(XK_plus);
      v.settle();
    }
    const int runs = picturesDrawn;
    x.pressKey(s.key);
    v.settle();
    EXPECT_EQ(picturesDrawn, runs + (s.redraws ? 1 : 0)) << s.what;
    const std::vector<Frame> &shown = *utterances[s.shown - 1];
    EXPECT_EQ(pictureDifference(modelPlot(v.settings(), shown), plotPicture()), "") << s.what;
    EXPECT_EQ(x.title(XtWindow(topLevel)), "lnascope: " + v.lnaPath() + ", utterance " + std::to_string(s.shown) +
                                               " of 3, frames 1-" + std::to_string(shown.size()) + " of " +
                                               std::to_string(shown.size()))
        << s.what;
  }
  x.movePointerAway();
  v.settle();
}

}  // namespace
