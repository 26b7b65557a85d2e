// The lnascope program on the virtual display: its plot and name strip read
// back pixel by pixel against the worked values of the default geometry
// (54 phones, plot 594 x 378, 7 pixels per row), a click on Log-Domain and
// Display, and its exits on bad LNA files with their exact messages.

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xutil.h>
#include <math.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "plot_model.h"
#include "support/files.h"
#include "support/process.h"
#include "support/text.h"
#include "x_session.h"

namespace {

const int phones = 54, plotW = 594, plotH = 378;

// Row centres of the default geometry: 4, 11, 18, ... 375.
int centre(int p) {
  return 4 + 7 * p;
}

class PlotProgram : public ::testing::Test {
 protected:
  void start(const std::vector<Frame> &frames, std::vector<std::string> args, bool flagLast = true) {
    ASSERT_TRUE(x.waitForNoViewer()) << "a viewer of an earlier test is still on the screen";
    lna = std::make_unique<TempFile>(lnaBytes(frames, flagLast));
    list = std::make_unique<TempFile>(listFor(args));
    args.insert(args.end(), {"-ortho_file", list->path(), "-lna_file", lna->path()});
    program = std::make_unique<Running>(viewerProgram, args);
    ASSERT_TRUE(x.findViewer(w)) << "no viewer window appeared";
  }

  // Waits until the plot shows the expected picture; on time-out, says how
  // it differs.
  std::string awaitPlot(const Picture &expected, Picture *shown = nullptr) {
    std::string difference;
    double deadline = monotonicSeconds() + 5;
    do {
      Picture p = readPicture(x.display(), w.data);
      difference = pictureDifference(expected, p);
      if (shown != nullptr) *shown = p;
      if (difference.empty()) break;
      usleep(20000);
    } while (monotonicSeconds() < deadline);
    return difference;
  }

  // How the name strip differs from the names drawn by the test itself with
  // the given font, a quarter of the strip's width in, each centred on its
  // row.
  std::string namesDifference(const char *fontName) {
    Geometry strip = x.geometry(w.dataLabel);
    Display *d = x.display();
    XFontStruct *font = XLoadQueryFont(d, fontName);
    if (font == nullptr) return std::string("no font ") + fontName;
    Pixmap expected = XCreatePixmap(d, w.dataLabel, strip.width, strip.height, DefaultDepth(d, DefaultScreen(d)));
    XGCValues v;
    v.foreground = x.pixelOf("white");
    v.font = font->fid;
    GC gc = XCreateGC(d, expected, GCForeground | GCFont, &v);
    XFillRectangle(d, expected, gc, 0, 0, strip.width, strip.height);
    XSetForeground(d, gc, x.pixelOf("black"));
    for (int k = 0; k < phones; k++) {
      std::string name = "p" + std::to_string(k);
      int y = static_cast<int>(floor((k + 0.5) * strip.height / phones + 0.5 * font->max_bounds.ascent + 0.5));
      XDrawString(d, expected, gc, strip.width / 4, y, name.data(), static_cast<int>(name.size()));
    }
    XSync(d, False);
    Picture names = readPicture(d, expected);
    XFreeGC(d, gc);
    XFreePixmap(d, expected);
    XFreeFont(d, font);
    return pictureDifference(names, readPicture(d, w.dataLabel));
  }

  Settings defaults(bool logDomain = false, bool drawSeg = false, bool colour = false) {
    Settings s;
    s.logDomain = logDomain;
    s.drawSeg = drawSeg;
    s.colour = colour;
    return s;
  }

  XClient x;
  std::unique_ptr<TempFile> list;
  std::unique_ptr<TempFile> lna;
  std::unique_ptr<Running> program;
  ViewerWindows w{};
};

struct WidthCase {
  int byte, width;
};

// One frame, so that each bar spans the whole plot: columns 0 to 593, or to
// 592 for a wide bar (butt caps end at the last column's centre); rows
// centre - w/2 to centre - w/2 + w - 1, or the centre alone for a thin bar.
TEST_F(PlotProgram, BarWidthsFollowTheProbabilityOrTheByte) {
  const std::vector<WidthCase> probability = {{0, 12}, {8, 8}, {16, 6}, {24, 4}, {48, 2}, {60, 1}, {100, 0}};
  const std::vector<WidthCase> logarithm = {{0, 7}, {64, 5}, {127, 4}, {128, 3}, {200, 2}, {254, 0}};
  for (bool logDomain : {false, true}) {
    const std::vector<WidthCase> &cases = logDomain ? logarithm : probability;
    std::vector<Byte> bytes;
    for (size_t i = 0; i < cases.size(); i++) bytes.push_back({0, 3 + 7 * static_cast<int>(i), cases[i].byte});
    std::vector<Frame> frames = sparseFrames(1, phones, bytes);
    std::vector<std::string> args;
    if (logDomain) args.push_back("-log_lna");
    start(frames, args);
    if (HasFatalFailure()) return;
    Picture p;
    EXPECT_EQ(awaitPlot(modelPlot(defaults(logDomain), frames), &p), "");
    for (size_t i = 0; i < cases.size(); i++) {
      int y = centre(3 + 7 * static_cast<int>(i)), wd = cases[i].width;
      std::vector<int> rows;
      for (int r = (wd == 0 ? y : y - wd / 2); r <= (wd == 0 ? y : y - wd / 2 + wd - 1); r++) rows.push_back(r);
      // column 297 is odd: no guide-line dash there
      std::vector<int> shown;
      for (int r : p.rowsIn(297, '#'))
        if (r > y - 10 && r < y + 10) shown.push_back(r);
      EXPECT_EQ(shown, rows) << "byte " << cases[i].byte << (logDomain ? " (log)" : "");
      EXPECT_EQ(p.at(0, y), '#');
      EXPECT_EQ(p.at(592, y), '#');
      // the last column only for the thin line (593 is odd: no dash)
      EXPECT_EQ(p.at(593, y), wd == 0 ? '#' : '.') << "byte " << cases[i].byte;
    }
    program.reset();
  }
}

TEST_F(PlotProgram, AnEmptyFileShowsTheNamesAndTheDashedGuideLines) {
  start({}, {});
  if (HasFatalFailure()) return;
  Picture p;
  EXPECT_EQ(awaitPlot(modelPlot(defaults(), {}), &p), "");
  std::vector<int> centres;
  for (int k = 0; k < phones; k++) centres.push_back(centre(k));
  EXPECT_EQ(centres.back(), 375);
  EXPECT_EQ(p.rowsIn(0, '#'), centres);
  EXPECT_EQ(p.rowsIn(592, '#'), centres);
  EXPECT_EQ(p.rowsIn(1, '#'), std::vector<int>{});
  EXPECT_EQ(p.rowsIn(593, '#'), std::vector<int>{});

  EXPECT_EQ(namesDifference("-misc-fixed-medium-r-normal--9-90-75-75-c-60-iso8859-1"), "");
}

// The names in the server's own upright 9-pixel bitmap font (the defined
// name gets a slanted font scaled to 78 dpi from this server), or in the
// font of the nameFont resource, or in "fixed" when that cannot be had.
TEST_F(PlotProgram, NamesAreDrawnUprightOrInTheFontChosen) {
  const struct {
    std::vector<std::string> args;
    const char *font;
    std::string err;
  } cases[] = {
      {{"-xrm", "*nameFont: 5x8"}, "5x8", ""},
      {{"-xrm", "lnascope.nameFont: no-such-font"}, "fixed", "Can't open no-such-font font\nUsing font \"fixed\".\n"},
      // an empty value sets no font: the upright default
      {{"-xrm", "*nameFont:"}, "-misc-fixed-medium-r-normal--9-90-75-75-c-60-iso8859-1", ""},
  };
  for (const auto &c : cases) {
    start({}, c.args);
    if (HasFatalFailure()) return;
    EXPECT_EQ(awaitPlot(modelPlot(defaults(), {})), "");
    EXPECT_EQ(namesDifference(c.font), "") << c.font;
    EXPECT_EQ(program->stop().err, c.err);
    program.reset();
  }
}

TEST_F(PlotProgram, AHundredFramesHaveBandsOfSixPixels) {
  // byte 0 (width 12) on row 10 in the even frames, on row 20 in the odd ones
  std::vector<Byte> bytes;
  for (int f = 0; f < 100; f++) bytes.push_back({f, f % 2 == 0 ? 10 : 20, 0});
  std::vector<Frame> frames = sparseFrames(100, phones, bytes);
  start(frames, {});
  if (HasFatalFailure()) return;
  Picture p;
  EXPECT_EQ(awaitPlot(modelPlot(defaults(), frames), &p), "");
  // the bands, from (593 / 100) f rounded to (593 / 100) (f + 1) rounded
  auto band = [](int f) {
    float step = 593.0f / 100.0f;
    return std::make_pair(static_cast<int>(floor(step * f + 0.5)), static_cast<int>(floor(step * (f + 1) + 0.5)));
  };
  EXPECT_EQ(band(0), std::make_pair(0, 6));
  EXPECT_EQ(band(1), std::make_pair(6, 12));
  EXPECT_EQ(band(99), std::make_pair(587, 593));
  // a wide bar covers its band up to the column before the next band
  std::vector<int> even, odd;
  for (int f = 0; f < 100; f++) {
    for (int col = band(f).first; col < band(f).second; col++) (f % 2 == 0 ? even : odd).push_back(col);
  }
  EXPECT_EQ(p.columnsIn(centre(10) + 1, '#'), even);
  EXPECT_EQ(p.columnsIn(centre(20) + 1, '#'), odd);
}

TEST_F(PlotProgram, TheBestPhoneIsRedAndTheLowestOfATieWins) {
  // frame 0: phones 3 and 7 share the smallest byte; frame 1: phone 30 alone
  std::vector<Frame> frames = sparseFrames(2, phones, {{0, 3, 10}, {0, 7, 10}, {0, 12, 40}, {1, 30, 100}, {1, 7, 120}});
  start(frames, {"-colour"});
  if (HasFatalFailure()) return;
  Picture p;
  EXPECT_EQ(awaitPlot(modelPlot(defaults(false, false, true), frames), &p), "");
  // two bands: 0 to 297 (593 / 2 rounded) and 297 to 593; byte 10 is 8
  // pixels wide: rows 21 to 28 red from column 0 to 296
  std::vector<int> red;
  for (int r = centre(3) - 4; r < centre(3) + 4; r++) red.push_back(r);
  EXPECT_EQ(p.rowsIn(100, 'r'), red);
  EXPECT_EQ(p.columnsIn(centre(3), 'r').size(), 297u);
  EXPECT_EQ(p.at(100, centre(7)), '#');  // the tied phone stays black
  // frame 1: a thin red line from 297 to 593 on phone 30's row
  EXPECT_EQ(p.columnsIn(centre(30), 'r').front(), 297);
  EXPECT_EQ(p.columnsIn(centre(30), 'r').back(), 593);
  EXPECT_EQ(p.at(400, centre(7)), '#');
}

TEST_F(PlotProgram, BoundariesAreDashedAndTheFirstIsAtZeroUnlessThePhoneIsPhoneZero) {
  struct Case {
    int firstBest;
    bool boundaryAtZero;
  };
  for (Case c : {Case{4, true}, Case{0, false}}) {
    std::vector<Frame> frames = sparseFrames(3, phones, {{0, c.firstBest, 20}, {1, 9, 20}, {2, 9, 30}});
    start(frames, {"-draw_seg"});
    if (HasFatalFailure()) return;
    Picture p;
    EXPECT_EQ(awaitPlot(modelPlot(defaults(false, true, false), frames), &p), "") << c.firstBest;
    // column 0 away from the bars: every other pixel from the top, besides
    // the guide lines (29 of them, rows 14 to 42 of the phones); or the guide
    // lines alone
    int evenRows = 0, guideRows = 0, others = 0;
    for (int y = 100; y < 300; y++) {
      bool guide = (y - 4) % 7 == 0;
      if (p.at(0, y) != '#') continue;
      if (guide) {
        guideRows++;
      } else if (y % 2 == 0) {
        evenRows++;
      } else {
        others++;
      }
    }
    EXPECT_EQ(guideRows, 29);
    EXPECT_EQ(evenRows, c.boundaryAtZero ? 100 - 15 : 0);  // 15 of the guide rows are even
    EXPECT_EQ(others, 0);
    // the change to phone 9 at frame 1 (band start 198), none at frame 2
    EXPECT_EQ(p.at(198, 300), '#');
    EXPECT_EQ(p.at(198, 301), '.');
    EXPECT_EQ(p.at(396, 300), '.');
    program.reset();
  }
}

TEST_F(PlotProgram, AFrameOfByte255DrawsNoBarAndItsBestPhoneIsPhoneZero) {
  // frame 1 has every byte 255: no bar, no red, and a boundary because the
  // best phone goes from 5 to 0; frame 2's best phone 0 then draws none
  std::vector<Frame> frames = sparseFrames(3, phones, {{0, 5, 0}, {2, 0, 0}});
  start(frames, {"-draw_seg", "-colour"});
  if (HasFatalFailure()) return;
  Picture p;
  EXPECT_EQ(awaitPlot(modelPlot(defaults(false, true, true), frames), &p), "");
  EXPECT_EQ(p.at(198, 301), '.');
  EXPECT_EQ(p.at(198, 300), '#');
  EXPECT_EQ(p.at(395, 301), '.');
  EXPECT_EQ(p.at(395, 300), '.');
  for (int y = 0; y < plotH; y++) EXPECT_NE(p.at(297, y), 'r');
}

TEST_F(PlotProgram, MoreFramesThanColumnsOverlapLaterOverEarlier) {
  std::vector<Frame> frames = randomFrames(2000, phones, 77);
  start(frames, {"-draw_seg", "-colour"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(awaitPlot(modelPlot(defaults(false, true, true), frames)), "");
}

TEST_F(PlotProgram, LogDomainAndDisplayChangeTheWidths) {
  std::vector<Frame> frames = sparseFrames(1, phones, {{0, 3, 0}});
  start(frames, {});
  if (HasFatalFailure()) return;
  Picture p;
  EXPECT_EQ(awaitPlot(modelPlot(defaults(), frames), &p), "");
  EXPECT_EQ(p.rowsIn(297, '#').size(), 12u);

  x.click(w.togLog);  // the toggle alone redraws nothing
  usleep(200000);
  EXPECT_EQ(pictureDifference(modelPlot(defaults(), frames), readPicture(x.display(), w.data)), "");

  x.click(w.getLna);
  EXPECT_EQ(awaitPlot(modelPlot(defaults(true), frames), &p), "");
  EXPECT_EQ(p.rowsIn(297, '#').size(), 7u);
  EXPECT_FALSE(program->exited());
}

TEST_F(PlotProgram, AMissingFlagIsReportedWithWarn) {
  std::vector<Frame> frames = sparseFrames(2, phones, {{0, 1, 0}});
  start(frames, {"-warn"}, false);
  if (HasFatalFailure()) return;
  EXPECT_EQ(awaitPlot(modelPlot(defaults(), frames)), "");
  x.click(w.quit);
  ChildResult r = program->finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: end-of-utterance flag not observed: " + lna->path() + ": end of file\n");
}

TEST(PlotProgramExits, BadLnaFilesEndTheViewerWithTheirMessage) {
  TempFile list(numberedList(54));
  std::string frame(1 + phones, '\x10');
  std::string fiveThousand;
  for (int f = 0; f < 5000; f++) fiveThousand += frame;
  fiveThousand[4999 * frame.size()] = '\x80';
  TempFile cut(frame + frame + std::string("\x80\x01\x02", 3)), tooLong(fiveThousand);
  const std::string missing = testXDir() + "/no-such.lna";
  const struct {
    std::string path;
    int status;
    std::string err;
  } cases[] = {
      {missing, 255, missing + ": No such file or directory\n"},
      {cut.path(), 1,
       cut.path() +
           ": 113 bytes is not a whole number of 55-byte frames (-num_phones 54); no -num_phones from 1 to "
           "400 fits\nCan't read phones for frame 2:" +
           cut.path() + ": unexpected end of file\n"},
      {tooLong.path(), 255, "Inadequate memory allocation, sorry\n"},
  };
  for (const auto &c : cases) {
    ChildResult r = runProgram(viewerProgram, {"-ortho_file", list.path(), "-lna_file", c.path});
    EXPECT_EQ(r.status, c.status) << c.path << visible(r.err);
    EXPECT_EQ(visible(r.err), visible(c.err));
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
