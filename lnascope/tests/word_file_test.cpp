// The word file as the viewer reads it, the place of each word in the strip,
// the live view's frames, and the texts the words add to the readout and the
// title: plain functions, without a display.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "word_file.h"

#include <string>
#include <vector>

#include "frame_view.h"
#include "readout_text.h"
#include "window_title.h"
#include "word_layout.h"

namespace {

std::string wordsOf(const WordUtterance &u) {
  std::string text;
  for (const Word &w : u.words) {
    text += w.text + " " + std::to_string(w.first) + "-" + std::to_string(w.last);
    if (w.confidence >= 0) text += " " + std::to_string(static_cast<int>(w.confidence * 100 + 0.5));
    text += ";";
  }
  return text;
}

TEST(WordFile, ReadsUtterancesTheirCommentLinesAndTheirWordsFrames) {
  const std::string text =
      ";; a comment that says nothing of an utterance\n"
      ";; utterance 7 final from 12.34\n"
      "1 A 0.15 0.29 GOOD 0.97\n"
      "1\tA  0.44 0.48 MORNING 1\r\n"
      "\n"
      ";; utterance 8 partial from 15.50\n"
      "2 A 0.00 0.01 AND\n"
      "2 A 1.01 0 TO\n";  // no duration: one frame all the same
  std::vector<WordUtterance> u;
  ASSERT_EQ(parseWordFile(text, 10, u), "");
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(u[0].lnaUtterance, 1);
  EXPECT_TRUE(u[0].described);
  EXPECT_EQ(u[0].streamUtterance, 7);
  EXPECT_TRUE(u[0].final);
  EXPECT_DOUBLE_EQ(u[0].from, 12.34);
  EXPECT_EQ(wordsOf(u[0]), "GOOD 15-43 97;MORNING 44-91 100;");
  EXPECT_EQ(u[1].lnaUtterance, 2);
  EXPECT_EQ(u[1].streamUtterance, 8);
  EXPECT_FALSE(u[1].final);
  EXPECT_EQ(wordsOf(u[1]), "AND 0-0;TO 101-101;");
  EXPECT_EQ(wordsBeside(u, 2), &u[1]);
  EXPECT_EQ(wordsBeside(u, 3), nullptr);
  EXPECT_EQ(wordAtFrame(u[0], 44)->text, "MORNING");
  EXPECT_EQ(wordAtFrame(u[0], 92), nullptr);

  // frames of 20 ms halve the frame numbers
  ASSERT_EQ(parseWordFile("3 A 0.30 0.20 X\n", 20, u), "");
  EXPECT_EQ(u[0].lnaUtterance, 3);
  EXPECT_EQ(wordsOf(u[0]), "X 15-24;");
}

TEST(WordFile, UtterancesWithoutWordsOrWithoutCommentLines) {
  std::vector<WordUtterance> u;
  // a silent utterance has its comment line and no words: it goes beside
  // the LNA utterance after the one named last
  ASSERT_EQ(parseWordFile(";; utterance 4 final from 0.00\n1 A 0 1 A\n;; utterance 5 final from 2.00\n"
                          ";; utterance 6 partial from 3.00\n3 A 0 1 C\n",
                          10, u),
            "");
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u[1].lnaUtterance, 2);
  EXPECT_EQ(u[1].streamUtterance, 5);
  EXPECT_TRUE(u[1].words.empty());
  EXPECT_EQ(u[2].lnaUtterance, 3);
  // plain CTM, without comment lines: each utterance number its own
  ASSERT_EQ(parseWordFile("1 A 0 1 A 0.5\n1 A 1 1 B\n2 A 0 1 C\n", 10, u), "");
  ASSERT_EQ(u.size(), 2u);
  EXPECT_FALSE(u[0].described);
  EXPECT_EQ(wordsOf(u[0]), "A 0-99 50;B 100-199;");
  EXPECT_EQ(wordsOf(u[1]), "C 0-99;");
  // nothing at all
  ASSERT_EQ(parseWordFile("", 10, u), "");
  EXPECT_TRUE(u.empty());
}

TEST(WordFile, ALineThatIsNotCtmIsNamedAndNothingIsKept) {
  const struct {
    std::string text, problem;
  } cases[] = {
      {"1 A 0.1 0.2\n", "line 1: not <utterance> <channel> <begin> <duration> <word> [<confidence>]"},
      {"1 A 0.1 0.2 W 0.5 extra\n", "line 1: not <utterance> <channel> <begin> <duration> <word> [<confidence>]"},
      {"1 A 0 1 OK\n0 A 0.1 0.2 W\n", "line 2: the utterance is not a whole number from 1"},
      {"x A 0.1 0.2 W\n", "line 1: the utterance is not a whole number from 1"},
      {"1.5 A 0.1 0.2 W\n", "line 1: the utterance is not a whole number from 1"},
      {"99999999999 A 0.1 0.2 W\n", "line 1: the utterance is not a whole number from 1"},
      {"1 A -0.1 0.2 W\n", "line 1: the begin time is not a number of seconds"},
      {"1 A nan 0.2 W\n", "line 1: the begin time is not a number of seconds"},
      {"1 A 0.1s 0.2 W\n", "line 1: the begin time is not a number of seconds"},
      {"1 A 1e300 0.2 W\n", "line 1: the begin time is not a number of seconds"},
      {"1 A 0.1 inf W\n", "line 1: the duration is not a number of seconds"},
      {"\n\n1 A 0.1 0.2 W 1.5\n", "line 3: the confidence is not from 0 to 1"},
      {"1 A 0.1 0.2 W -0\n", "line 1: the confidence is not from 0 to 1"},
  };
  for (const auto &c : cases) {
    std::vector<WordUtterance> u;
    EXPECT_EQ(parseWordFile(c.text, 10, u), c.problem) << c.text;
    EXPECT_TRUE(u.empty()) << c.text;
  }
  // comment lines that are not the utterance line are comments, whatever they say
  std::vector<WordUtterance> u;
  EXPECT_EQ(
      parseWordFile(";; utterance x final from 1\n;;utterance 1 final from 0\n;; utterance 1 done from 0\n", 10, u),
      "");
  EXPECT_TRUE(u.empty());
}

WordUtterance utteranceOf(const std::vector<std::pair<std::string, std::pair<int, int>>> &words) {
  WordUtterance u;
  for (const auto &w : words) {
    Word word;
    word.text = w.first;
    word.first = w.second.first;
    word.last = w.second.second;
    u.words.push_back(word);
  }
  return u;
}

// The columns come from the plot's own rule: a word from frame a to b of
// the frames shown covers bandStart(a) to bandStart(b + 1).
TEST(WordLayout, BoxesFollowTheFramesShownAndAreCutToThem) {
  const WordUtterance u = utteranceOf({{"A", {0, 9}}, {"B", {10, 49}}, {"C", {50, 99}}, {"D", {120, 130}}});
  const int width = 594;
  FrameRange all{0, 100}, zoomed{30, 40};
  std::vector<WordBox> boxes = layOutWords(u, all, 100, width, 6);
  ASSERT_EQ(boxes.size(), 3u);  // D lies past the frames there are
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(boxes[i].x0, bandStart(u.words[i].first, 100, width)) << i;
    EXPECT_EQ(boxes[i].x1, bandStart(u.words[i].last + 1, 100, width)) << i;
    EXPECT_EQ(boxes[i].row, 0) << i;
    EXPECT_EQ(boxes[i].chars, 1) << i;
  }
  boxes = layOutWords(u, zoomed, 40, width, 6);
  ASSERT_EQ(boxes.size(), 2u);  // A is left of the stretch
  EXPECT_EQ(boxes[0].word->text, "B");
  EXPECT_EQ(boxes[0].x0, 0);
  EXPECT_EQ(boxes[0].x1, bandStart(20, 40, width));
  EXPECT_EQ(boxes[1].x1, width - 1);
  // a live view's scale leaves the right of the plot empty
  boxes = layOutWords(u, all, 500, width, 6);
  EXPECT_EQ(boxes[2].x1, bandStart(100, 500, width));
}

TEST(WordLayout, ShortNeighboursAlternateRowsAndTextIsCutToItsRoom) {
  // 10 frames of 100 in 594 pixels: about 59 pixels a word; 6-pixel letters
  const WordUtterance u = utteranceOf({{"LONGWORDNUMBERONE", {0, 9}},
                                       {"LONGWORDNUMBERTWO", {10, 19}},
                                       {"LONGWORDNUMBERTHREE", {20, 29}},
                                       {"FIT", {40, 49}},
                                       {"FITS", {50, 59}}});
  std::vector<WordBox> boxes = layOutWords(u, FrameRange{0, 100}, 100, 594, 6);
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].row, 0);
  EXPECT_EQ(boxes[1].row, 1);
  EXPECT_EQ(boxes[2].row, 0);
  EXPECT_EQ(boxes[3].row, 1);  // its neighbour before it is too short for its text
  EXPECT_EQ(boxes[4].row, 0);
  for (const WordBox &b : boxes) {
    // never past the next box of its row, nor the previous one
    EXPECT_LE(b.chars, static_cast<int>(b.word->text.size()));
    EXPECT_GE(b.textX, 0);
    EXPECT_LE(b.textX + 6 * b.chars, 594);
  }
  // the first word has the room up to the third: more than its own box
  EXPECT_GT(boxes[0].chars * 6, boxes[0].x1 - boxes[0].x0);
  EXPECT_LE(boxes[0].textX + 6 * boxes[0].chars, boxes[2].x0);
  // the third, between the first and the fifth in its row
  EXPECT_GE(boxes[2].textX, boxes[0].x1 + 1);
  EXPECT_LE(boxes[2].textX + 6 * boxes[2].chars, boxes[4].x0);
  EXPECT_EQ(boxes[4].chars, 4);
  // centred on its box
  EXPECT_EQ(boxes[4].textX, (boxes[4].x0 + boxes[4].x1 + 1) / 2 - 12);
  // without a font nothing is written
  for (const WordBox &b : layOutWords(u, FrameRange{0, 100}, 100, 594, 0)) EXPECT_EQ(b.chars, 0);
}

TEST(LiveFrames, AGrowingUtteranceStaysInPlaceAndMovesOnByHalfAWidth) {
  const struct {
    int total, scale, first, count;
  } cases[] = {
      {0, 500, 0, 0},       {1, 500, 0, 1},       {500, 500, 0, 500}, {501, 500, 250, 251},
      {750, 500, 250, 500}, {751, 500, 500, 251}, {7, 1, 6, 1},       {30, 0, 0, 30},
  };
  for (const auto &c : cases) {
    FrameRange r = liveFrames(c.total, c.scale);
    EXPECT_EQ(r.first, c.first) << c.total << " of " << c.scale;
    EXPECT_EQ(r.count, c.count) << c.total << " of " << c.scale;
  }
}

TEST(LiveFrames, ZoomingALiveViewHalvesOrDoublesItsScaleAboutThePointer) {
  // 600 frames shown from 250 on a scale of 500 in 594 pixels
  const FrameRange shown = liveFrames(600, 500);
  FrameView view;
  const int x = bandStart(150, 500, 594);  // frame 400
  ASSERT_TRUE(zoomLiveView(view, shown, 500, 600, true, x, 594));
  EXPECT_TRUE(view.zoomed);
  EXPECT_EQ(view.count, 250);
  EXPECT_NEAR(view.first + frameAtColumn(x, view.count, 594), 400, 1);
  view = FrameView();
  ASSERT_TRUE(zoomLiveView(view, shown, 500, 600, false, x, 594));
  EXPECT_EQ(view.count, 600);  // twice the scale, cut to the frames there are
  EXPECT_EQ(view.first, 0);
  view = FrameView();
  EXPECT_FALSE(zoomLiveView(view, FrameRange(), 500, 0, true, x, 594));
  EXPECT_FALSE(view.zoomed);
}

TEST(WordTexts, TheReadoutAndTheTitleNameTheWordsAndTheStream) {
  Word w;
  w.text = "WEATHER";
  w.confidence = 0.936;
  EXPECT_EQ(wordReadoutText(&w, false), "word WEATHER 0.94");
  EXPECT_EQ(wordReadoutText(&w, true), "word WEATHER (partial)");
  w.confidence = -1;
  EXPECT_EQ(wordReadoutText(&w, false), "word WEATHER");
  EXPECT_EQ(wordReadoutText(nullptr, false), "no word");
  EXPECT_EQ(streamTitleText(7, false), ", stream utterance 7, partial");
  EXPECT_EQ(streamTitleText(12, true), ", stream utterance 12, final");
}

}  // namespace
