// The word strip inside the test process, with the real drawing: the boxes
// read back from the virtual display against a plain model of the plot's
// frame -> column rule (plot_model.h), for all frames, zoomed and scrolled;
// partial words outlined and short neighbours alternating; the Words toggle,
// the readout and the title; a word file that is missing, bad or about other
// utterances; and a live view under -watch with its fixed time scale.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "word_strip.h"

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plot.h"
#include "plot_model.h"
#include "plot_viewer.h"
#include "support/process.h"
#include "readout.h"
#include "viewer.h"
#include "watch.h"

namespace {

Picture windowPicture(Widget w) {
  XSync(XtDisplay(w), False);
  return readPicture(XtDisplay(w), XtWindow(w));
}

void writeFile(const std::string &path, const std::string &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// A word as the test writes it: its frames, its text and its confidence
// (negative: none).
struct TestWord {
  int first, last;
  std::string text;
  double confidence;
};

std::string ctm(int lnaUtterance, const std::string &comment, const std::vector<TestWord> &words) {
  std::string text = comment.empty() ? "" : ";; " + comment + "\n";
  char line[200];
  for (const TestWord &w : words) {
    snprintf(line, sizeof line, "%d A %.2f %.2f %s", lnaUtterance, w.first / 100.0, (w.last - w.first + 1) / 100.0,
             w.text.c_str());
    text += line;
    if (w.confidence >= 0) {
      snprintf(line, sizeof line, " %.2f", w.confidence);
      text += line;
    }
    text += "\n";
  }
  return text;
}

// The top pixel row of the boxes of each row of words.
const int rowTops[2] = {1, 1 + wordRowHeight};

// Which columns of the strip hold ink on the top line of either row.
std::string inkedColumns(const Picture &strip, char what) {
  std::string columns(strip.width, '.');
  for (int x = 0; x < strip.width; x++) {
    for (int top : rowTops) {
      if (strip.at(x, top) == what) columns[x] = what;
    }
  }
  return columns;
}

// What the model says: the final words filled between their boundary
// columns, frame a to b of a view of `scale` frames from frame `first` at
// bandStart(a - first) to bandStart(b - first + 1).
std::string modelFills(const std::vector<TestWord> &words, int first, int count, int scale, int width) {
  std::string columns(width, '.');
  for (const TestWord &w : words) {
    const int a = std::max(w.first, first), b = std::min(w.last, first + count - 1);
    if (a > b) continue;
    const int x0 = modelColumn(a - first, scale, width), x1 = modelColumn(b - first + 1, scale, width);
    if (x1 - x0 < 2) {
      columns[x0] = '?';
      continue;
    }
    for (int x = x0 + 1; x < x1; x++) columns[x] = '?';
  }
  return columns;
}

const std::vector<TestWord> someWords = {{5, 14, "A", 0.1},  {15, 34, "B", 0.95}, {40, 44, "C", 0.5},
                                         {45, 47, "D", 0.7}, {60, 79, "E", -1},   {85, 99, "F", 0.3}};

TEST(WordStrip, FinalWordsLieUnderTheirFramesWholeZoomedAndScrolled) {
  TempFile words(ctm(1, "utterance 2 final from 1.50", someWords));
  std::vector<Frame> frames = randomFrames(100, 54, 7);
  PlotViewer v({"-word_file", words.path(), "-colour"}, lnaBytes(frames));
  ASSERT_NE(wordStrip, nullptr);
  const int width = v.settings().width;
  EXPECT_EQ(windowPicture(wordStrip).width, width);

  const struct {
    FrameView view;
    int first, count;
  } views[] = {{FrameView(), 0, 100},
               {FrameView{true, 20, 40}, 20, 40},
               {FrameView{true, 55, 45}, 55, 45},
               {FrameView{true, 42, 3}, 42, 3}};
  for (const auto &c : views) {
    frameView = c.view;
    getLnaData();
    v.settle();
    Picture strip = windowPicture(wordStrip);
    EXPECT_EQ(inkedColumns(strip, '?'), modelFills(someWords, c.first, c.count, c.count, width))
        << "frames " << c.first << " to " << c.first + c.count - 1;
    // the plot above is the plot without words
    Settings s = v.settings();
    EXPECT_EQ(pictureDifference(
                  modelPlot(s, std::vector<Frame>(frames.begin() + c.first, frames.begin() + c.first + c.count)),
                  windowPicture(data)),
              "");
  }
  frameView = FrameView();

  // an exposure of the strip alone draws its words again, and not the plot
  const Picture strip = windowPicture(wordStrip);
  const int runs = picturesDrawn;
  XClearArea(XtDisplay(wordStrip), XtWindow(wordStrip), 0, 0, 0, 0, True);
  v.settle();
  EXPECT_EQ(pictureDifference(strip, windowPicture(wordStrip)), "");
  EXPECT_EQ(picturesDrawn, runs);
}

TEST(WordStrip, PartialWordsAreOutlinedAndShortNeighboursAlternateRows) {
  const std::vector<TestWord> partial = {
      {0, 9, "LONGWORDNUMBERONE", -1}, {10, 19, "LONGWORDNUMBERTWO", -1}, {20, 29, "LONGWORDNUMBERTHREE", -1}};
  TempFile words(ctm(1, "utterance 3 partial from 0.00", partial));
  PlotViewer v({"-word_file", words.path()}, lnaBytes(randomFrames(100, 54, 8)));
  const int width = v.settings().width;
  Picture strip = windowPicture(wordStrip);
  const int rows[] = {0, 1, 0};
  for (int i = 0; i < 3; i++) {
    const int x0 = modelColumn(partial[i].first, 100, width), x1 = modelColumn(partial[i].last + 1, 100, width);
    for (int x = x0; x <= x1; x++) {
      EXPECT_EQ(strip.at(x, rowTops[rows[i]]), '#') << "word " << i << " column " << x;
      if (x > x0 + 1 && x < x1 - 1) {
        EXPECT_EQ(strip.at(x, rowTops[1 - rows[i]]), '.') << "word " << i << " column " << x;
      }
    }
  }
  String title = nullptr;
  XtVaGetValues(topLevel, XtNtitle, &title, nullptr);
  EXPECT_EQ(std::string(title),
            "lnascope: " + v.lnaPath() + ", utterance 1 of 1, frames 1-100 of 100, stream utterance 3, partial");
}

TEST(WordStrip, TheWordsToggleDrawsTheirBoundariesAndTheReadoutNamesTheWord) {
  TempFile words(ctm(1, "utterance 1 final from 0.00", someWords));
  std::vector<Frame> frames = sparseFrames(100, 54, {});  // no bars: only the guide lines
  PlotViewer v({"-word_file", words.path()}, lnaBytes(frames));
  const Settings s = v.settings();
  EXPECT_EQ(pictureDifference(modelPlot(s, frames), windowPicture(data)), "");
  wordBounds = 1;
  getLnaData();
  Picture expected = modelPlot(s, frames);
  for (const TestWord &w : someWords) {
    for (int x : {modelColumn(w.first, 100, s.width), modelColumn(w.last + 1, 100, s.width)}) {
      for (int y = 0; y < s.height; y++) expected.ink[static_cast<size_t>(y) * s.width + x] = '?';
    }
  }
  EXPECT_EQ(pictureDifference(expected, windowPicture(data)), "");
  wordBounds = 0;

  // the pointer over frame 20 (word B), then over frame 50 (none)
  auto pointAt = [&](int frame) {
    XEvent motion{};
    motion.type = MotionNotify;
    motion.xmotion.x = modelColumn(frame, 100, s.width) + 1;
    motion.xmotion.y = 10;
    readoutAction(data, &motion, nullptr, nullptr);
    String text = nullptr;
    XtVaGetValues(readout, XtNlabel, &text, nullptr);
    std::string all = text;
    return all.substr(all.rfind('\n') + 1);
  };
  EXPECT_EQ(pointAt(20), "word B 0.95");
  EXPECT_EQ(pointAt(65), "word E");
  EXPECT_EQ(pointAt(50), "no word");
}

TEST(WordStrip, AMissingOrBadFileIsSaidOnceAndWordsOfOtherFramesAreClipped) {
  const std::string path = "/tmp/lnascope-no-such-words.ctm";
  unlink(path.c_str());
  std::vector<Frame> frames = randomFrames(100, 54, 9);
  std::string said = captureStderr([&] {
    PlotViewer v({"-word_file", path}, lnaBytes(frames));
    getLnaData();
    getLnaData();
    EXPECT_EQ(inkedColumns(windowPicture(wordStrip), '?'), std::string(v.settings().width, '.'));
  });
  EXPECT_EQ(said, "Warning: " + path + ": No such file or directory; no words are shown\n");

  TempFile words("1 A 0.10 0.20 GOOD\n1 A 0.30 x BAD\n");
  said = captureStderr([&] {
    PlotViewer v({"-word_file", words.path()}, lnaBytes(frames));
    getLnaData();
    EXPECT_EQ(inkedColumns(windowPicture(wordStrip), '?'), std::string(v.settings().width, '.'));
    // good again: the words come back; the utterance the LNA file lacks is left out
    writeFile(words.path(), ctm(1, "", {{90, 150, "PAST", 0.9}}) + ctm(2, "", {{0, 10, "ELSEWHERE", 0.9}}));
    getLnaData();
    EXPECT_EQ(inkedColumns(windowPicture(wordStrip), '?'),
              modelFills({{90, 99, "PAST", 0.9}}, 0, 100, 100, v.settings().width));
  });
  EXPECT_EQ(said,
            "Warning: " + words.path() + ": line 2: the duration is not a number of seconds; no words are shown\n");
}

// A live view: the plot holds 5 seconds (500 frames of 10 ms); a growing
// utterance stays where it was drawn until it reaches the right edge, then
// moves on by half a width.  A change of the word file alone redraws.
TEST(WordStrip, ALiveViewKeepsItsTimeScaleAndFollowsTheWordFile) {
  char name[] = "/tmp/lnascope-words-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name, lna = folder + "/now.lna", words = folder + "/now.ctm";
  auto publish = [&](const std::string &path, const std::string &bytes) {
    writeFile(folder + "/next", bytes);
    ASSERT_EQ(rename((folder + "/next").c_str(), path.c_str()), 0);
  };
  std::vector<Frame> frames = randomFrames(600, 54, 10);
  writeFile(lna, lnaBytes(std::vector<Frame>(frames.begin(), frames.begin() + 100), false));
  writeFile(words, ctm(1, "utterance 4 partial from 2.00", {{20, 60, "GROWING", -1}}));
  {
    PlotViewer v({"-watch", "-lna_file", lna, "-word_file", words}, "");
    watchLnaFile();
    v.settle();
    Settings s = v.settings();
    s.scale = 500;
    for (int total : {100, 300, 500, 600}) {
      const int runs = picturesDrawn;
      publish(lna, lnaBytes(std::vector<Frame>(frames.begin(), frames.begin() + total), false));
      v.settle();
      EXPECT_EQ(picturesDrawn, runs + 1);
      const int first = total <= 500 ? 0 : 250;
      EXPECT_EQ(pictureDifference(modelPlot(s, std::vector<Frame>(frames.begin() + first, frames.begin() + total)),
                                  windowPicture(data)),
                "")
          << total << " frames";
      // the word is outlined where its frames are, or gone when they are
      Picture strip = windowPicture(wordStrip);
      const int x0 = modelColumn(20 - first, 500, s.width);
      if (first == 0) {
        EXPECT_EQ(strip.at(x0, rowTops[0]), '#') << total;
        EXPECT_EQ(strip.at(modelColumn(61, 500, s.width), rowTops[0]), '#') << total;
      } else {
        EXPECT_EQ(inkedColumns(strip, '#'), std::string(s.width, '.')) << total;
      }
    }
    // zooming in keeps the frame under the pointer where it was
    XEvent wheel{};
    wheel.type = ButtonPress;
    wheel.xbutton.window = XtWindow(data);
    wheel.xbutton.x = modelColumn(400 - 250, 500, s.width);
    wheel.xbutton.state = ControlMask;
    wheel.xbutton.button = Button4;
    XtCallActionProc(data, "zoomIn", &wheel, nullptr, 0);
    EXPECT_TRUE(frameView.zoomed);
    EXPECT_EQ(shownRange.count, 250);  // half the scale
    EXPECT_NEAR(shownRange.first + frameAtColumn(wheel.xbutton.x, shownRange.count, s.width), 400, 1);
    XtCallActionProc(data, "wholeUtterance", &wheel, nullptr, 0);
    EXPECT_FALSE(frameView.zoomed);  // back to the live view
    EXPECT_EQ(shownRange.first, 250);
    EXPECT_EQ(shownScale, 500);

    // the words become final: only the word file changes
    const int runs = picturesDrawn;
    publish(words, ctm(1, "utterance 4 final from 2.00", {{20, 60, "GROWING", 0.9}, {300, 340, "LATE", 0.9}}));
    v.settle();
    EXPECT_EQ(picturesDrawn, runs + 1);
    String title = nullptr;
    XtVaGetValues(topLevel, XtNtitle, &title, nullptr);
    EXPECT_NE(std::string(title).find(", stream utterance 4, final"), std::string::npos) << title;
    EXPECT_EQ(inkedColumns(windowPicture(wordStrip), '?'),
              modelFills({{300, 340, "LATE", 0.9}}, 250, 350, 500, s.width));
    stopWatchingLnaFile();
  }
  for (const std::string &path : {lna, words}) unlink(path.c_str());
  rmdir(folder.c_str());
}

}  // namespace
