// The arithmetic of the keys and the readout, without a display: which
// frames a zoom or a scroll shows, which frame and phone lie under a pixel,
// and the texts of the readout, the title and the saved picture's name.
#include "frame_view.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "readout_text.h"
#include "snapshot.h"
#include "window_title.h"

namespace {

FrameView zoomed(int first, int count) {
  FrameView v;
  v.zoomed = true;
  v.first = first;
  v.count = count;
  return v;
}

TEST(FrameView, TheStretchWantedIsFittedIntoTheFramesThereAre) {
  const struct {
    FrameView view;
    int total, first, count;
  } cases[] = {
      {FrameView(), 120, 0, 120},  // not zoomed: all of them
      {FrameView(), 0, 0, 0},         {zoomed(40, 40), 120, 40, 40},
      {zoomed(100, 40), 120, 80, 40},  // moved back from the end
      {zoomed(100, 40), 110, 70, 40},  // the utterance shrank (another one)
      {zoomed(40, 40), 30, 0, 30},     // fewer frames than wanted: all of them
      {zoomed(40, 40), 0, 0, 0},
  };
  for (const auto &c : cases) {
    FrameRange r = shownFrames(c.view, c.total);
    EXPECT_EQ(r.first, c.first) << c.view.first << "+" << c.view.count << " of " << c.total;
    EXPECT_EQ(r.count, c.count) << c.view.first << "+" << c.view.count << " of " << c.total;
  }
  // the stretch wanted is kept, so it comes back as the utterance grows
  FrameView v = zoomed(100, 40);
  shownFrames(v, 110);
  EXPECT_EQ(shownFrames(v, 200).first, 100);
}

// A 601-pixel plot: the pointer's share of the width is x / 600.
TEST(FrameView, ZoomKeepsTheFrameUnderThePointerWhereItIs) {
  const int width = 601;
  const struct {
    FrameView view;
    int total;
    bool in;
    int x;
    bool changed;
    FrameView after;
  } cases[] = {
      {FrameView(), 120, true, 300, true, zoomed(30, 60)},    // about the middle
      {FrameView(), 120, true, 0, true, zoomed(0, 60)},       // about the left edge
      {FrameView(), 120, true, 600, true, zoomed(60, 60)},    // about the right edge
      {FrameView(), 120, true, 150, true, zoomed(15, 60)},    // frame 30 stays a quarter in
      {zoomed(30, 60), 120, false, 300, false, FrameView()},  // out to all frames: the zoom ends
      {zoomed(40, 20), 120, false, 0, true, zoomed(40, 40)},
      {zoomed(90, 20), 120, false, 600, true, zoomed(70, 40)},  // frame 110 stays at the right edge
      {zoomed(95, 20), 120, false, 0, true, zoomed(80, 40)},    // kept within the utterance
      {zoomed(7, 1), 120, true, 300, false, zoomed(7, 1)},      // one frame is as far as it goes
      {zoomed(7, 3), 120, true, 300, true, zoomed(8, 2)},
      {FrameView(), 0, true, 300, false, FrameView()},  // nothing to zoom into
      {FrameView(), 1, true, 300, false, FrameView()},
  };
  for (const auto &c : cases) {
    FrameView v = c.view;
    std::string shown = std::to_string(c.view.first) + "+" + std::to_string(c.view.count) + (c.in ? " in" : " out") +
                        " at " + std::to_string(c.x);
    bool changed = zoomView(v, c.total, c.in, c.x, width);
    // zooming out to all frames changes the view but draws the same frames
    if (!c.in && !c.after.zoomed) changed = !changed;
    EXPECT_EQ(changed, c.changed) << shown;
    EXPECT_EQ(v.zoomed, c.after.zoomed) << shown;
    if (c.after.zoomed) {
      EXPECT_EQ(v.first, c.after.first) << shown;
      EXPECT_EQ(v.count, c.after.count) << shown;
    }
  }
}

TEST(FrameView, ScrollMovesByATenthWithinTheUtterance) {
  const struct {
    FrameView view;
    int total, direction;
    bool changed;
    int first;
  } cases[] = {
      {zoomed(40, 40), 200, 1, true, 44}, {zoomed(40, 40), 200, -1, true, 36},  {zoomed(2, 40), 200, -1, true, 0},
      {zoomed(0, 40), 200, -1, false, 0}, {zoomed(158, 40), 200, 1, true, 160}, {zoomed(160, 40), 200, 1, false, 160},
      {zoomed(10, 5), 200, 1, true, 11},  // at least one frame
      {FrameView(), 200, 1, false, 0},    // all frames shown: nowhere to go
  };
  for (const auto &c : cases) {
    FrameView v = c.view;
    EXPECT_EQ(scrollView(v, c.total, c.direction), c.changed) << c.view.first << " by " << c.direction;
    EXPECT_EQ(shownFrames(v, c.total).first, c.first) << c.view.first << " by " << c.direction;
  }
  FrameView v = zoomed(40, 40);
  EXPECT_TRUE(wholeView(v));
  EXPECT_FALSE(v.zoomed);
  EXPECT_FALSE(wholeView(v));
}

// Frame f's band runs from bandStart(f) to bandStart(f + 1), the step
// (width - 1) / count in single precision; the frame seen at a column is the
// last one whose band starts there or before.
TEST(FrameView, TheFrameUnderAColumnIsTheLastDrawnThere) {
  EXPECT_EQ(bandStart(1, 100, 594), 6);  // 593 / 100 = 5.93, rounded
  EXPECT_EQ(bandStart(99, 100, 594), 587);
  EXPECT_EQ(bandStart(100, 100, 594), 593);
  for (int count : {1, 7, 100, 593, 1500, 4999}) {
    for (int width : {1, 2, 400, 594}) {
      for (int x = 0; x < width; x++) {
        int last = 0;
        for (int f = 0; f < count; f++) {
          if (bandStart(f, count, width) <= x) last = f;
        }
        ASSERT_EQ(frameAtColumn(x, count, width), last) << count << " frames, width " << width << ", x " << x;
      }
    }
  }
  EXPECT_EQ(frameAtColumn(10, 0, 594), -1);
}

TEST(FrameView, ThePhoneUnderARowIsTheRowsPhone) {
  // 54 phones on 378 pixels: rows of 7
  EXPECT_EQ(phoneAtRow(0, 54, 378), 0);
  EXPECT_EQ(phoneAtRow(6, 54, 378), 0);
  EXPECT_EQ(phoneAtRow(7, 54, 378), 1);
  EXPECT_EQ(phoneAtRow(377, 54, 378), 53);
  EXPECT_EQ(phoneAtRow(500, 54, 378), 53);  // below the plot: the last row
  EXPECT_EQ(phoneAtRow(-3, 54, 378), 0);
  EXPECT_EQ(phoneAtRow(399, 400, 400), 399);
}

TEST(Texts, ReadoutTitleAndPictureName) {
  EXPECT_EQ(readoutText(122, 10, "AO", 15, "AY", 0), "frame 123\n1.22 s\nAO 0.524 (15)\nbest AY 0.979");
  EXPECT_EQ(readoutText(0, 8, "sil", 255, "sil", 255), "frame 1\n0.000 s\nsil 0.000 (255)\nbest sil 0.000");
  EXPECT_EQ(readoutText(4998, 25, "p", 24, "q", 48), "frame 4999\n124.950 s\np 0.360 (24)\nbest q 0.133");
  EXPECT_NEAR(byteProbability(24), exp(-24.5 / 24), 1e-12);

  EXPECT_EQ(titleText("now.lna", 2, 3, 40, 40, 120), "lnascope: now.lna, utterance 2 of 3, frames 41-80 of 120");
  EXPECT_EQ(titleText("a/b.lna", 1, 1, 0, 7, 7), "lnascope: a/b.lna, utterance 1 of 1, frames 1-7 of 7");
  EXPECT_EQ(titleText("tmp.lna", 0, 0, 0, 0, 0), "lnascope: tmp.lna, no utterance");

  const FrameRange all{0, 120}, stretch{40, 40}, none{0, 0};
  EXPECT_EQ(snapshotName("/tmp/live/now.lna", nullptr, 3, all, 120), "lnascope-now-3.png");
  EXPECT_EQ(snapshotName("/tmp/live/now.lna", nullptr, 3, stretch, 120), "lnascope-now-3-41-80.png");
  EXPECT_EQ(snapshotName("weather", nullptr, 1, all, 120), "lnascope-weather-1.png");
  EXPECT_EQ(snapshotName(".lna", nullptr, 0, none, 0), "lnascope-.lna-0.png");
  EXPECT_EQ(snapshotName("now.lna", "/tmp/picture.png", 2, stretch, 120), "/tmp/picture.png");
}

}  // namespace
