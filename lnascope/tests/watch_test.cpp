// -watch inside the test process, with the real drawing and reader: the
// plot follows the LNA file each time it is renamed over or rewritten in
// place, with one redraw per change (a burst of changes gives one), and
// changes to other files of the folder redraw nothing; a zoomed view of the
// last utterance keeps its frames while the file grows.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "watch.h"

#include <X11/Intrinsic.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plot.h"
#include "plot_model.h"
#include "plot_viewer.h"
#include "support/files.h"
#include "support/process.h"
#include "support/text.h"
#include "viewer.h"
#include "x_session.h"

namespace {

Picture plotPicture() {
  XSync(XtDisplay(data), False);
  return readPicture(XtDisplay(data), XtWindow(data));
}

// A folder of the test's own, so that what happens in it is the test's doing.
class Watch : public ::testing::Test {
 protected:
  Watch() { writeFile(lna, lnaBytes(randomFrames(30, 54, 1))); }

  // Writes the frames under another name and renames that over the file,
  // as a recogniser bridge publishes an utterance.
  void replace(const std::vector<Frame> &frames, const std::string &name = "now.lna") {
    writeFile(folder + "/next.lna", lnaBytes(frames));
    ASSERT_EQ(rename((folder + "/next.lna").c_str(), (folder + "/" + name).c_str()), 0);
  }

  ScratchFolder scratch;
  const std::string folder = scratch.path(), lna = scratch.path("now.lna");
};

TEST_F(Watch, ThePlotFollowsEveryChangeWithOneRedrawEach) {
  PlotViewer v({"-watch", "-colour", "-draw_seg", "-lna_file", lna}, "");
  watchLnaFile();
  v.settle();
  EXPECT_EQ(pictureDifference(modelPlot(v.settings(), randomFrames(30, 54, 1)), plotPicture()), "");

  // three replacements by rename, then one rewrite in place
  for (int change = 0; change < 4; change++) {
    std::vector<Frame> frames = randomFrames(20 + 40 * change, 54, 10 + change);
    int runs = picturesDrawn;
    if (change < 3) {
      replace(frames);
    } else {
      writeFile(lna, lnaBytes(frames));
    }
    v.settle();
    EXPECT_EQ(picturesDrawn, runs + 1) << "change " << change;
    EXPECT_EQ(pictureDifference(modelPlot(v.settings(), frames), plotPicture()), "") << "change " << change;
  }

  // a burst: three replacements before the viewer looks
  int runs = picturesDrawn;
  for (int seed : {21, 22, 23}) replace(randomFrames(50, 54, seed));
  v.settle();
  EXPECT_EQ(picturesDrawn, runs + 1);
  EXPECT_EQ(pictureDifference(modelPlot(v.settings(), randomFrames(50, 54, 23)), plotPicture()), "");

  // another file of the folder, written and renamed, is none of its business
  runs = picturesDrawn;
  writeFile(folder + "/other.lna", lnaBytes(randomFrames(5, 54, 4)));
  replace(randomFrames(5, 54, 5), "other.lna");
  v.settle();
  EXPECT_EQ(picturesDrawn, runs);
  stopWatchingLnaFile();
}

// A bad version still redraws once (an exposure would too), showing the
// last complete picture, and its problem is said once.  A folder that goes
// away ends the watch, with a warning.
TEST_F(Watch, ABadVersionKeepsTheLastCompletePicture) {
  PlotViewer v({"-watch", "-lna_file", lna}, "");
  watchLnaFile();
  v.settle();
  Picture good = plotPicture();
  EXPECT_EQ(pictureDifference(modelPlot(v.settings(), randomFrames(30, 54, 1)), good), "");

  std::string cut = lnaBytes(randomFrames(3, 54, 2)).substr(0, 2 * 55 + 9);
  int runs = picturesDrawn;
  std::string said = captureStderr([&] {
    writeFile(lna, cut);
    v.settle();
    getLnaData();  // as an exposure does
  });
  EXPECT_EQ(picturesDrawn, runs + 2);
  EXPECT_EQ(said, lna + ": 119 bytes is not a whole number of 55-byte frames (-num_phones 54); -num_phones 118 fits\n" +
                      "Can't read phones for frame 2:" + lna + ": unexpected end of file\n");
  EXPECT_EQ(pictureDifference(good, plotPicture()), "");

  said = captureStderr([&] {
    unlink(lna.c_str());
    getLnaData();
    replace(randomFrames(7, 54, 3));
    v.settle();
  });
  EXPECT_EQ(said, lna + ": No such file or directory\n");
  EXPECT_EQ(pictureDifference(modelPlot(v.settings(), randomFrames(7, 54, 3)), plotPicture()), "");

  // the folder itself goes: the watch ends, and says so
  said = captureStderr([&] {
    unlink(lna.c_str());
    rmdir(folder.c_str());
    v.settle();
  });
  EXPECT_EQ(said, "Warning: the folder " + folder + " is gone: " + lna + " is no longer watched\n");
  stopWatchingLnaFile();
}

// Following the last utterance of a file that grows, as a recogniser
// publishes an utterance while it is spoken and then the next: a zoomed
// view keeps its frames while the utterance grows, and comes back to them
// when the next utterance has grown as far.
TEST_F(Watch, AZoomedViewKeepsItsFramesWhileTheUtteranceGrows) {
  const std::vector<Frame> first = randomFrames(120, 54, 31), second = randomFrames(50, 54, 32);
  auto upTo = [](const std::vector<Frame> &frames, int count) {
    return std::vector<Frame>(frames.begin(), frames.begin() + count);
  };
  auto shows = [&](const std::vector<Frame> &frames, int from, int count) {
    return pictureDifference(
        modelPlot(Settings{}, std::vector<Frame>(frames.begin() + from, frames.begin() + from + count)), plotPicture());
  };
  writeFile(lna, lnaBytes(upTo(first, 40), false));  // unflagged: being written
  PlotViewer v({"-watch", "-utterance", "last", "-lna_file", lna}, "");
  watchLnaFile();
  XClient x;
  x.movePointer(XtWindow(data), 0, 50);
  v.settle();
  x.pressKey(XK_plus);  // frames 1-20
  v.settle();
  EXPECT_EQ(shows(first, 0, 20), "");
  x.pressKey(XK_Right);  // frames 3-22
  v.settle();
  EXPECT_EQ(shows(first, 2, 20), "");

  writeFile(folder + "/next.lna", lnaBytes(upTo(first, 80), false));
  ASSERT_EQ(rename((folder + "/next.lna").c_str(), lna.c_str()), 0);
  v.settle();
  EXPECT_EQ(shows(first, 2, 20), "") << "grown to 80 frames";
  EXPECT_EQ(x.title(XtWindow(topLevel)), "lnascope: " + lna + ", utterance 1 of 1, frames 3-22 of 80");

  // the utterance ends, the next one begins: shown, all 10 of its frames
  writeFile(folder + "/next.lna", lnaBytes(first) + lnaBytes(upTo(second, 10), false));
  ASSERT_EQ(rename((folder + "/next.lna").c_str(), lna.c_str()), 0);
  v.settle();
  EXPECT_EQ(shows(second, 0, 10), "") << "the next utterance";
  EXPECT_EQ(x.title(XtWindow(topLevel)), "lnascope: " + lna + ", utterance 2 of 2, frames 1-10 of 10");

  writeFile(folder + "/next.lna", lnaBytes(first) + lnaBytes(second));
  ASSERT_EQ(rename((folder + "/next.lna").c_str(), lna.c_str()), 0);
  v.settle();
  EXPECT_EQ(shows(second, 2, 20), "") << "the next utterance grown to 50 frames";
  x.movePointerAway();
  v.settle();
  stopWatchingLnaFile();
}

}  // namespace
