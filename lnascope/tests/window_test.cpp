// The widget tree built by the real start-up code inside the test process
// (XtAppInitialize, the action table, procComLine, createWidgets), on the
// virtual display.  The redraw is redraw_counter.cpp's, so the tests see
// exactly when a redraw runs.

// clang-format off
// Google Test before the X headers, whose macros (None, Bool, Status) it would trip over.
#include <gtest/gtest.h>
// clang-format on

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Box.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Toggle.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "callbacks.h"
#include "command_line.h"
#include "in_process_viewer.h"
#include "redraw_counter.h"
#include "viewer.h"
#include "widgets.h"
#include "x_session.h"

namespace {

// One start-up of the viewer in this process, as main does it, torn down
// again at the end of the test.
class Viewer {
 public:
  // Builds argv as main would see it: the program name, the test's words, then -ortho_file naming
  // a temporary list made by listFor from the same arguments. list_ is declared before words_, so
  // it exists before the list path is appended.
  explicit Viewer(const std::vector<std::string> &args) : list_(listFor(args)), words_{"lnascope"} {
    words_.insert(words_.end(), args.begin(), args.end());
    words_.insert(words_.end(), {"-ortho_file", list_.path()});
    // Pointers into the strings are taken only once words_ is complete, because growing the vector
    // could move its strings and leave argv_ dangling. The trailing null keeps the usual argv
    // ending.
    for (auto &w : words_) argv_.push_back(&w[0]);
    argv_.push_back(nullptr);
    int argc = static_cast<int>(words_.size());
    // redrawCount is shared by every start-up in the process, so it is reset here to make each
    // test count from its own start-up.
    redrawCount = 0;
    left = startViewerInProcess(argc, argv_.data());
  }
  // Copying is deleted because each copy's destructor would stop the one in-process viewer again.
  ~Viewer() { stopViewerInProcess(); }
  Viewer(const Viewer &) = delete;
  Viewer &operator=(const Viewer &) = delete;

  void settle() { settleViewer(); }

  // Paths are Xt names from the shell, either dotted or with '*'. A miss is recorded as a
  // non-fatal failure and returns null, so callers must check before using the widget.
  Widget find(const char *path) {
    Widget w = XtNameToWidget(topLevel, path);
    if (w == nullptr) ADD_FAILURE() << "no widget " << path;
    return w;
  }

  int left;  // argc after procComLine

 private:
  TempFile list_;
  std::vector<std::string> words_;
  std::vector<char *> argv_;
};

// The result is value-initialised and filled by XtGetValues. XtGetValues writes the resource's own
// size of bytes at the address, so T must be the resource's type.
template <typename T>
T resource(Widget w, const char *name) {
  T value{};
  Arg arg;
  XtSetArg(arg, name, &value);
  XtGetValues(w, &arg, 1);
  return value;
}

// The widgets among the children (a shell also holds a hidden extension
// object of the toolkit's own).
std::vector<std::string> childNames(Widget w) {
  std::vector<std::string> names;
  WidgetList list = resource<WidgetList>(w, XtNchildren);
  Cardinal count = resource<Cardinal>(w, XtNnumChildren);
  // The children come in list order, which is creation order; that is the order the tree test
  // compares.
  for (Cardinal i = 0; i < count; i++) {
    if (XtIsWidget(list[i])) names.push_back(XtName(list[i]));
  }
  return names;
}

TEST(WidgetTree, HoldsTheNamedWidgetsInTheirOrderOfCreation) {
  Viewer v({});
  struct Node {
    const char *path;
    WidgetClass cls;
    const char *parent;
  };
  // Each entry gives a widget's path, its class and its parent's name. An empty parent stands for
  // the shell, whose name is the program name placed first in argv ("lnascope").
  const Node nodes[] = {
      {"bigBrother", formWidgetClass, ""},
      {"bigBrother.majorControls", formWidgetClass, "bigBrother"},
      {"bigBrother.majorControls.getLna", commandWidgetClass, "majorControls"},
      {"bigBrother.majorControls.Quit", commandWidgetClass, "majorControls"},
      {"bigBrother.majorControls.Segment", toggleWidgetClass, "majorControls"},
      {"bigBrother.majorControls.tog_log", toggleWidgetClass, "majorControls"},
      {"bigBrother.majorControls.Colour", toggleWidgetClass, "majorControls"},
      {"bigBrother.majorControls.readout", labelWidgetClass, "majorControls"},
      {"bigBrother.plotDataArea", formWidgetClass, "bigBrother"},
      {"bigBrother.plotDataArea.dataLabel", boxWidgetClass, "plotDataArea"},
      {"bigBrother.plotDataArea.data", boxWidgetClass, "plotDataArea"},
  };
  for (const Node &n : nodes) {
    Widget w = v.find(n.path);
    // find has already recorded the failure; skipping the entry avoids using a null widget below.
    if (w == nullptr) continue;
    EXPECT_EQ(XtClass(w), n.cls) << n.path;
    EXPECT_STREQ(XtName(XtParent(w)), *n.parent ? n.parent : "lnascope") << n.path;
    EXPECT_TRUE(XtIsManaged(w)) << n.path;
    EXPECT_TRUE(XtIsRealized(w)) << n.path;
  }
  // The shell holds bigBrother alone. The globals dataLabel and data must be the very widgets
  // found by name, since the drawing code uses the globals.
  EXPECT_EQ(XtParent(v.find("bigBrother")), topLevel);
  EXPECT_EQ(childNames(topLevel), std::vector<std::string>{"bigBrother"});
  EXPECT_EQ(childNames(v.find("bigBrother")), (std::vector<std::string>{"majorControls", "plotDataArea"}));
  EXPECT_EQ(childNames(v.find("*majorControls")),
            (std::vector<std::string>{"getLna", "Quit", "Segment", "tog_log", "Colour", "readout"}));
  EXPECT_EQ(childNames(v.find("*plotDataArea")), (std::vector<std::string>{"dataLabel", "data"}));
  EXPECT_EQ(dataLabel, v.find("*dataLabel"));
  EXPECT_EQ(data, v.find("*data"));
  EXPECT_STREQ(XtClass(topLevel)->core_class.class_name, "ApplicationShell");
}

TEST(WidgetTree, FormsChainTheirEdgesAsTheWindowResizes) {
  Viewer v({});
  Widget controls = v.find("*majorControls"), plotArea = v.find("*plotDataArea");
  // The controls column is held to the top and left edges; the plot area stretches downwards
  // between top and bottom as the window grows.
  EXPECT_EQ(resource<XtEdgeType>(controls, XtNbottom), XtChainTop);
  EXPECT_EQ(resource<XtEdgeType>(controls, XtNright), XtChainLeft);
  EXPECT_EQ(resource<XtEdgeType>(plotArea, XtNbottom), XtChainBottom);
  EXPECT_EQ(resource<XtEdgeType>(plotArea, XtNtop), XtChainTop);
  // the edges not set keep the Form's default
  EXPECT_EQ(resource<XtEdgeType>(controls, XtNtop), XtRubber);
  EXPECT_EQ(resource<XtEdgeType>(plotArea, XtNright), XtRubber);
}

TEST(WidgetTree, PlotSizeFollowsTheNumberOfPhones) {
  // Each iteration starts a viewer and tears it down before the next phone count.
  for (int n : {54, 40, 61, 1, 400}) {
    Viewer v({"-num_phones", std::to_string(n)});
    EXPECT_EQ(resource<Dimension>(data, XtNwidth), plotWidth(n)) << n;
    EXPECT_EQ(resource<Dimension>(data, XtNheight), plotHeight(n)) << n;
    EXPECT_EQ(resource<Dimension>(dataLabel, XtNheight), plotHeight(n)) << n;
    EXPECT_EQ(resource<Dimension>(dataLabel, XtNwidth), 30) << n;
  }
  // The sizes are pinned as numbers too. 54 phones give 594 by 378 (11 and 7 pixels a phone), 61
  // give 549 by 366 (9 and 6), and 400 give 400 by 400.
  EXPECT_EQ(plotWidth(54), 594);
  EXPECT_EQ(plotHeight(54), 378);
  EXPECT_EQ(plotWidth(61), 549);
  EXPECT_EQ(plotHeight(61), 366);
  EXPECT_EQ(plotWidth(400), 400);
  EXPECT_EQ(plotHeight(400), 400);
}

// What each of the 24 fallback lines of the window sets, read back from the
// widgets, and the three of the readout after them.
TEST(FallbackResources, TakeEffectWhenNoClassFileExists) {
  int lines = 0;
  while (fallbackResources[lines] != nullptr) lines++;
  EXPECT_EQ(lines, 33);  // and six for the word strip and its toggle, which exist only with a word file
  // Index 23 is the 24th line, the last of the window's own, before the readout's three.
  EXPECT_STREQ(fallbackResources[23], "*data.horizDistance: \t0");

  Viewer v({});
  XClient x;
  // Colour names are resolved through another client, so the expected pixel comes from the server
  // and not from the viewer's own lookup.
  auto pixel = [&](const char *name) { return x.pixelOf(name); };
  Widget big = v.find("bigBrother"), controls = v.find("*majorControls"), getLna = v.find("*getLna"),
         quit = v.find("*Quit"), segment = v.find("*Segment"), togLog = v.find("*tog_log"),
         colourToggle = v.find("*Colour"), plotArea = v.find("*plotDataArea");
  EXPECT_EQ(resource<Pixel>(big, XtNbackground), pixel("black"));
  // (line 2, "*bigBrother.foreground", names a resource the Form does not have)
  EXPECT_EQ(resource<Pixel>(controls, XtNborderColor), pixel("black"));
  EXPECT_EQ(resource<Pixel>(controls, XtNbackground), pixel("black"));
  for (Widget button : {getLna, quit, segment, togLog, colourToggle}) {
    EXPECT_EQ(resource<Pixel>(button, XtNbackground), pixel("dimgray")) << XtName(button);
    EXPECT_EQ(resource<Pixel>(button, XtNforeground), pixel("mistyrose")) << XtName(button);
    EXPECT_EQ(resource<Pixel>(button, XtNborderColor), pixel("white")) << XtName(button);
    EXPECT_EQ(resource<Dimension>(button, XtNwidth), 100) << XtName(button);
  }
  EXPECT_STREQ(resource<String>(getLna, XtNlabel), "Display");
  EXPECT_STREQ(resource<String>(quit, XtNlabel), "Quit");
  EXPECT_STREQ(resource<String>(segment, XtNlabel), "Segment");
  EXPECT_STREQ(resource<String>(togLog, XtNlabel), "Log-Domain");
  EXPECT_STREQ(resource<String>(colourToggle, XtNlabel), "Colour");
  EXPECT_EQ(resource<Widget>(quit, XtNfromVert), getLna);
  EXPECT_EQ(resource<Widget>(segment, XtNfromVert), quit);
  EXPECT_EQ(resource<int>(segment, XtNvertDistance), 50);
  EXPECT_EQ(resource<Widget>(togLog, XtNfromVert), segment);
  EXPECT_EQ(resource<Widget>(colourToggle, XtNfromVert), togLog);
  EXPECT_EQ(resource<Widget>(plotArea, XtNfromHoriz), controls);
  EXPECT_EQ(resource<Pixel>(plotArea, XtNbackground), pixel("black"));
  EXPECT_EQ(resource<Dimension>(dataLabel, XtNwidth), 30);
  EXPECT_EQ(resource<Pixel>(dataLabel, XtNbackground), pixel("white"));
  EXPECT_EQ(resource<Pixel>(dataLabel, XtNborderColor), pixel("white"));
  EXPECT_EQ(resource<Pixel>(data, XtNbackground), pixel("white"));
  EXPECT_EQ(resource<Pixel>(data, XtNborderColor), pixel("white"));
  EXPECT_EQ(resource<Widget>(data, XtNfromHoriz), dataLabel);
  EXPECT_EQ(resource<int>(data, XtNhorizDistance), 0);
  EXPECT_EQ(resource<XtJustify>(readout, XtNjustify), XtJustifyLeft);
  EXPECT_EQ(resource<Dimension>(readout, XtNborderWidth), 0);
  EXPECT_EQ(resource<Pixel>(readout, XtNbackground), pixel("black"));
  EXPECT_EQ(resource<Pixel>(readout, XtNforeground), pixel("mistyrose"));
  EXPECT_EQ(resource<Widget>(readout, XtNfromVert), colourToggle);
}

TEST(FallbackResources, GiveWayToTheUsersResources) {
  // Each -xrm pair is the toolkit's own option. A left of 1 means that after start-up only the
  // program name remains, the -ortho_file pair included.
  Viewer v({"-xrm", "*getLna.label: Redraw", "-xrm", "*majorControls*background: navy"});
  EXPECT_EQ(v.left, 1);  // the toolkit took its own options
  XClient x;
  EXPECT_STREQ(resource<String>(v.find("*getLna"), XtNlabel), "Redraw");
  // Quit takes the user's navy over the fallback's dimgray, while majorControls itself is expected
  // to keep black.
  EXPECT_EQ(resource<Pixel>(v.find("*Quit"), XtNbackground), x.pixelOf("navy"));
  EXPECT_EQ(resource<Pixel>(v.find("*majorControls"), XtNbackground), x.pixelOf("black"));
}

TEST(Toggles, StartInTheStateOfTheirFlags) {
  struct Case {
    std::vector<std::string> args;
    bool segment, log, colour;
  };
  // Each flag sets its own toggle only: -draw_seg sets Segment, -log_lna sets tog_log and -colour
  // sets Colour.
  const Case cases[] = {
      {{}, false, false, false},
      {{"-draw_seg", "-colour"}, true, false, true},
      {{"-log_lna"}, false, true, false},
      {{"-log_lna", "-draw_seg", "-colour"}, true, true, true},
  };
  for (const Case &c : cases) {
    Viewer v(c.args);
    std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(resource<Boolean>(v.find("*Segment"), XtNstate), c.segment) << shown;
    EXPECT_EQ(resource<Boolean>(v.find("*tog_log"), XtNstate), c.log) << shown;
    EXPECT_EQ(resource<Boolean>(v.find("*Colour"), XtNstate), c.colour) << shown;
  }
}

// A click on a toggle goes through the server (XTest) to the widget's own
// translations, its callback flips the flag, and nothing is redrawn.
TEST(Toggles, AClickFlipsOnlyItsFlagAndDoesNotRedraw) {
  // The viewer starts with -colour, so the flags begin at segment 0, log 0, colour 1. Each step's
  // row is the state after its click, e.g. the third click turns colour from 1 to 0.
  Viewer v({"-colour"});
  XClient x;
  const int redrawsBefore = redrawCount;
  struct Step {
    const char *toggle;
    int segment, log, colour;
  };
  const Step steps[] = {
      {"*Segment", 1, 0, 1}, {"*tog_log", 1, 1, 1}, {"*Colour", 1, 1, 0}, {"*Segment", 0, 1, 0}, {"*Colour", 0, 1, 1},
  };
  for (const Step &s : steps) {
    Widget toggle = v.find(s.toggle);
    // The click goes through the server. settle lets the viewer process it before the globals are
    // read.
    x.click(XtWindow(toggle));
    v.settle();
    EXPECT_EQ(drawSeg, s.segment) << "after " << s.toggle;
    EXPECT_EQ(logDomain, s.log) << "after " << s.toggle;
    EXPECT_EQ(colour, s.colour) << "after " << s.toggle;
  }
  // The widgets' own states must agree with the flags after the last step (0, 1, 1).
  EXPECT_EQ(resource<Boolean>(v.find("*Segment"), XtNstate), False);
  EXPECT_EQ(resource<Boolean>(v.find("*tog_log"), XtNstate), True);
  EXPECT_EQ(resource<Boolean>(v.find("*Colour"), XtNstate), True);
  // No click on a toggle may have redrawn the plot.
  EXPECT_EQ(redrawCount, redrawsBefore);
}

// Maps a window of another client over part of the screen and takes it away
// again, so that what was under it is exposed.
void uncover(XClient &x, Geometry area) {
  XSetWindowAttributes a;
  // override_redirect keeps a window manager from moving or framing the cover, so it lies exactly
  // over the given area.
  a.override_redirect = True;
  a.background_pixel = BlackPixel(x.display(), DefaultScreen(x.display()));
  Window cover = XCreateWindow(x.display(), DefaultRootWindow(x.display()), area.x, area.y, area.width, area.height, 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(x.display(), cover);
  // The first sync makes sure the cover is mapped before it is destroyed. The second makes sure
  // the destruction, and the Expose events it causes beneath, reach the server before the test
  // lets the viewer settle.
  XSync(x.display(), False);
  XDestroyWindow(x.display(), cover);
  XSync(x.display(), False);
}

TEST(Redraw, RunsOnDisplayAndOnExposureOfThePlotOnly) {
  Viewer v({});
  XClient x;
  // The plot is drawn at least once by its first exposure, so later checks count from whatever the
  // start-up did.
  EXPECT_GE(redrawCount, 1);  // the first exposure of the plot
  int count = redrawCount;

  // Pressing Display must run exactly one redraw.
  x.click(XtWindow(v.find("*getLna")));
  v.settle();
  EXPECT_EQ(redrawCount, count + 1) << "Display";
  count = redrawCount;

  Geometry label = x.rootGeometry(XtWindow(dataLabel)), plot = x.rootGeometry(XtWindow(data));
  // The cover is inset 2 pixels on each side of the name strip, so only the strip is exposed and
  // the plot beside it is not.
  uncover(x, {label.x + 2, label.y + 2, label.width - 4, label.height - 4});
  v.settle();
  EXPECT_EQ(redrawCount, count) << "name strip uncovered";

  // A 50-pixel square inside the plot exposes only the plot, which must redraw exactly once.
  uncover(x, {plot.x + 10, plot.y + 10, 50, 50});
  v.settle();
  EXPECT_EQ(redrawCount, count + 1) << "plot uncovered";
}

}  // namespace
