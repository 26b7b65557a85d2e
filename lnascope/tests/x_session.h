// The X side of the tests: the shared virtual display, a client connection of
// the test's own that finds the viewer's windows, reads their pixels and
// clicks them through XTest, and lists of phone names to start the viewer
// with.
//
// Windows are found by structure and place, not by name (only the shell has
// a name): every widget of the viewer has a window of its own, so the shell's
// tree is
//   shell -> bigBrother -> { majorControls -> 5 buttons and the readout,
//                            plotDataArea -> { dataLabel, data } }
// where the shell is the top-level window whose WM_CLASS class is LNASCOPE,
// the control column is the child with six windows, its buttons from top to
// bottom are Display (getLna), Quit, Segment, tog_log and Colour, then the
// readout, and the name strip is left of the plot.  (The toolkit realises children last first, so
// the stacking order of the windows is no guide to the order of creation.)
#ifndef LNASCOPE_TESTS_X_SESSION_H
#define LNASCOPE_TESTS_X_SESSION_H

// clang-format off
// Google Test before the X headers, whose macros (None, Bool, Status) it would trip over.
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/text.h"

// Where the display fixture left its files; set up by the test environment.
std::string testXDir();

struct Geometry {
  int x, y, width, height;
};

struct ViewerWindows {
  Window shell, bigBrother, majorControls, getLna, quit, segment, togLog, colour, readout, plotDataArea, dataLabel,
      data;
};

class XClient {
 public:
  XClient();
  ~XClient();
  XClient(const XClient &) = delete;
  XClient &operator=(const XClient &) = delete;

  Display *display() const { return display_; }
  // The top-level windows of class LNASCOPE that are on the screen.
  std::vector<Window> viewerShells();
  // Waits until exactly one viewer is on the screen with its whole tree
  // mapped, and walks its tree.  Fails the test (fatally) on time-out.
  bool findViewer(ViewerWindows &found, double seconds = 10);
  // Waits until no viewer is on the screen (an earlier one may still be
  // going away).
  bool waitForNoViewer(double seconds = 10);

  std::vector<Window> children(Window w);
  Geometry geometry(Window w);
  Geometry rootGeometry(Window w);  // position relative to the root window
  bool viewable(Window w);

  void click(Window w);  // button 1 pressed and released at its centre
  void movePointerAway();
  void movePointer(Window w, int x, int y);  // to (x, y) of the window
  // A key pressed and released, with Shift when the key symbol needs it,
  // and with Control when asked; likewise a button (4 and 5: the wheel).
  void pressKey(KeySym key, bool control = false);
  void pressButton(unsigned int button, bool control = false);
  // The window's title (WM_NAME).
  std::string title(Window w);
  unsigned long pixelOf(const char *colourName);
  unsigned long commonestPixel(Window w);
  // Polls until the commonest pixel of w is the given one.
  bool waitForCommonestPixel(Window w, unsigned long pixel, double seconds = 5);

 private:
  Display *display_;
};

// The text of a phone-name list of count names p0, p1, ...
std::string numberedList(int count);
// A numbered list of as many names as the arguments' -num_phones (the
// leftmost) or 54, so that the viewer has nothing to say about the list.
std::string listFor(const std::vector<std::string> &args);

// The viewer program under test and the phone-name list that comes with it.
const char *const viewerProgram = LNASCOPE_PROGRAM;
const char *const shippedPhones = LNASCOPE_SOURCE_DIR "/phones.txt";

#endif
