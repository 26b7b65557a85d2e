// The lnascope program itself on the virtual display: its exits with their
// exact standard-error bytes, its window as the X server sees it, and clicks
// on it through XTest.

// clang-format off
// Google Test before the X headers, whose macros (None, Bool, Status) it would trip over.
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/text.h"
#include "usage_text.h"
#include "x_session.h"

namespace {

std::string usage() {
  return ::usage(viewerProgram, LNASCOPE_DEFAULT_ORTHO_FILE);
}

std::string numPhonesRefused(const std::string &value) {
  return "-num_phones must be a number from 1 to 400, not \"" + value + "\"\n";
}

std::string utteranceRefused(const std::string &value) {
  return "-utterance must be a whole number from 1 or last, not \"" + value + "\"\n";
}

std::string frameMsRefused(const std::string &value) {
  return "-frame_ms must be a whole number from 1 to 1000, not \"" + value + "\"\n";
}

struct FailureCase {
  std::vector<std::string> args;
  int status;
  std::string err;
};

TEST(ProgramExits, EveryCommandLineFailureHasItsMessageAndStatus) {
  const std::string list = shippedPhones;
  const std::string noList = testXDir() + "/no-such-list";
  const std::string aFolder = testXDir() + "/no-resources";
  const std::string aFifo = testXDir() + "/list-fifo";
  unlink(aFifo.c_str());
  EXPECT_EQ(mkfifo(aFifo.c_str(), 0600), 0);
  const FailureCase cases[] = {
      // -h anywhere: the usage text with the defaults, status 1
      {{"-h"}, 1, usage()},
      {{"-lna_file", "x.lna", "-h"}, 1, usage()},
      {{"-h", "-num_phones", "0", "-ortho_file", noList}, 1, usage()},
      {{"-display", getenv("DISPLAY"), "-colour", "-h", "stray"}, 1, usage()},
      // a word left over: the usage text, status 255
      {{"-colour", "extra", "-ortho_file", list}, 255, usage()},
      {{"extra", "-ortho_file", list}, 255, usage()},
      {{"-num_phones=5", "-ortho_file", list}, 255, usage()},
      {{"-Colour", "-ortho_file", list}, 255, usage()},
      // a value option with no value left to take
      {{"-ortho_file", list, "-num_phones"}, 255, usage()},
      {{"-ortho_file"}, 255, usage()},
      {{"-ortho_file", list, "-lna_file"}, 255, usage()},
      {{"-ortho_file", list, "-num_phones", "-colour"}, 255, usage()},
      // -num_phones outside what the window can show, or not a number
      {{"-num_phones", "0"}, 255, numPhonesRefused("0")},
      {{"-num_phones", "401"}, 255, numPhonesRefused("401")},
      {{"-num_phones", "-5"}, 255, numPhonesRefused("-5")},
      {{"-num_phones", "abc"}, 255, numPhonesRefused("abc")},
      {{"-num_phones", "12abc"}, 255, numPhonesRefused("12abc")},
      {{"-num_phones", ""}, 255, numPhonesRefused("")},
      {{"-num_phones", "99999999999999999999"}, 255, numPhonesRefused("99999999999999999999")},
      {{"-num_phones", "0", "extra"}, 255, numPhonesRefused("0")},
      // -utterance counts from 1
      {{"-utterance", "0"}, 255, utteranceRefused("0")},
      {{"-utterance", "-1"}, 255, utteranceRefused("-1")},
      {{"-utterance", "2x"}, 255, utteranceRefused("2x")},
      {{"-utterance", "2147483648"}, 255, utteranceRefused("2147483648")},
      {{"-utterance", "Last"}, 255, utteranceRefused("Last")},
      {{"-ortho_file", list, "-utterance"}, 255, usage()},
      // -frame_ms: whole milliseconds, up to a second
      {{"-frame_ms", "0"}, 255, frameMsRefused("0")},
      {{"-frame_ms", "1001"}, 255, frameMsRefused("1001")},
      {{"-frame_ms", "2.5"}, 255, frameMsRefused("2.5")},
      {{"-ortho_file", list, "-snapshot"}, 255, usage()},
      // a phone-name list that cannot be read; it is read before leftovers are refused
      {{"-ortho_file", noList}, 255, noList + ": No such file or directory\n"},
      {{"-ortho_file", noList, "extra"}, 255, noList + ": No such file or directory\n"},
      // only a regular file will do: no wait for a fifo's writer, no endless device
      {{"-ortho_file", aFolder}, 255, aFolder + ": Not a regular file\n"},
      {{"-ortho_file", aFifo}, 255, aFifo + ": Not a regular file\n"},
      {{"-ortho_file", "/dev/zero"}, 255, "/dev/zero: Not a regular file\n"},
      // a read error is not the end of the list
      {{"-ortho_file", "/proc/self/mem"}, 255, "/proc/self/mem: Input/output error\n"},
  };
  for (const FailureCase &c : cases) {
    ChildResult r = runProgram(viewerProgram, c.args);
    std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << shown << visible(r.err);
    EXPECT_EQ(visible(r.err), visible(c.err)) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
  unlink(aFifo.c_str());
}

// A viewer started for one test, ended (killed if need be) with it.
class ProgramWindow : public ::testing::Test {
 protected:
  void start(std::vector<std::string> args) {
    ASSERT_TRUE(x.waitForNoViewer()) << "a viewer of an earlier test is still on the screen";
    list = std::make_unique<TempFile>(listFor(args));
    args.insert(args.begin(), {"-ortho_file", list->path()});
    // an empty plot unless the test names its own LNA file (the leftmost wins)
    args.insert(args.end(), {"-lna_file", emptyLna.path()});
    program = std::make_unique<Running>(viewerProgram, args);
    ASSERT_TRUE(x.findViewer(w)) << "no viewer window appeared";
  }
  ChildResult waitForExit() { return program->finish(10); }

  XClient x;
  std::unique_ptr<TempFile> list;
  TempFile emptyLna{""};
  std::unique_ptr<Running> program;
  ViewerWindows w{};
};

struct SizeCase {
  int phones;
  int plotWidth, plotHeight;
};

TEST_F(ProgramWindow, PlotIsAWholeNumberOfPixelsPerPhone) {
  const SizeCase cases[] = {{54, 594, 378}, {40, 600, 400}, {61, 549, 366}, {1, 600, 400}, {400, 400, 400}};
  for (const SizeCase &c : cases) {
    start({"-num_phones", std::to_string(c.phones)});
    if (HasFatalFailure()) return;
    Geometry label = x.geometry(w.dataLabel), plot = x.geometry(w.data);
    EXPECT_EQ(plot.width, c.plotWidth) << c.phones << " phones";
    EXPECT_EQ(plot.height, c.plotHeight) << c.phones << " phones";
    EXPECT_EQ(label.width, 30) << c.phones << " phones";
    EXPECT_EQ(label.height, c.plotHeight) << c.phones << " phones";
    // the plot sits right of the name strip, with no gap between their borders
    EXPECT_EQ(plot.x, label.x + label.width + 2) << c.phones << " phones";
    for (Window button : {w.getLna, w.quit, w.segment, w.togLog, w.colour}) {
      EXPECT_EQ(x.geometry(button).width, 100) << c.phones << " phones";
    }
    program.reset();
  }
}

TEST_F(ProgramWindow, ShellIsNamedForTheProgramAndClassedLnascope) {
  start({});
  if (HasFatalFailure()) return;
  XClassHint hint;
  ASSERT_NE(XGetClassHint(x.display(), w.shell, &hint), 0);
  EXPECT_STREQ(hint.res_name, "lnascope");
  EXPECT_STREQ(hint.res_class, "LNASCOPE");
  XFree(hint.res_name);
  XFree(hint.res_class);
  // the column of controls: Display, Quit, a gap, then the three toggles
  Geometry display = x.geometry(w.getLna), quit = x.geometry(w.quit), segment = x.geometry(w.segment);
  EXPECT_LT(display.y, quit.y);
  EXPECT_GE(segment.y - (quit.y + quit.height), 50);
  EXPECT_LT(x.geometry(w.segment).y, x.geometry(w.togLog).y);
  EXPECT_LT(x.geometry(w.togLog).y, x.geometry(w.colour).y);
  EXPECT_LT(x.geometry(w.majorControls).x, x.geometry(w.plotDataArea).x);
}

TEST_F(ProgramWindow, XrmOverridesAFallbackResource) {
  start({"-xrm", "*dataLabel.width: 50", "-geometry", "+20+30"});
  if (HasFatalFailure()) return;
  EXPECT_EQ(x.geometry(w.dataLabel).width, 50);
  EXPECT_EQ(x.geometry(w.data).width, 594);
  EXPECT_EQ(x.geometry(w.shell).x, 20);
  EXPECT_EQ(x.geometry(w.shell).y, 30);
}

// A set toggle is filled with its foreground (misty rose), an unset one with
// its background (dim grey).
TEST_F(ProgramWindow, TogglesStartAsTheCommandLineSaysAndFlipWhenClicked) {
  start({"-draw_seg", "-colour"});
  if (HasFatalFailure()) return;
  x.movePointerAway();
  const unsigned long set = x.pixelOf("mistyrose"), unset = x.pixelOf("dimgray");
  EXPECT_TRUE(x.waitForCommonestPixel(w.segment, set));
  EXPECT_TRUE(x.waitForCommonestPixel(w.togLog, unset));
  EXPECT_TRUE(x.waitForCommonestPixel(w.colour, set));

  x.click(w.togLog);
  x.click(w.segment);
  x.movePointerAway();
  EXPECT_TRUE(x.waitForCommonestPixel(w.segment, unset));
  EXPECT_TRUE(x.waitForCommonestPixel(w.togLog, set));
  EXPECT_TRUE(x.waitForCommonestPixel(w.colour, set));
  EXPECT_FALSE(program->exited());
}

TEST_F(ProgramWindow, QuitEndsTheProgramWithStatusZero) {
  start({});
  if (HasFatalFailure()) return;
  x.click(w.quit);
  ChildResult r = waitForExit();
  EXPECT_EQ(r.status, 0) << visible(r.err);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

// No window manager runs on the test display, so the test sends what one
// sends on close: a WM_PROTOCOLS message to the shell.
void sendProtocolMessage(Display *display, Window shell, const char *protocol) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = shell;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, protocol, False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, shell, False, NoEventMask, &e);
  XSync(display, False);
}

TEST_F(ProgramWindow, WindowManagerCloseEndsTheProgramWithStatusZero) {
  start({});
  if (HasFatalFailure()) return;
  Atom *protocols = nullptr;
  int count = 0;
  ASSERT_NE(XGetWMProtocols(x.display(), w.shell, &protocols, &count), 0);
  std::vector<Atom> listed(protocols, protocols + count);
  XFree(protocols);
  EXPECT_EQ(listed, std::vector<Atom>{XInternAtom(x.display(), "WM_DELETE_WINDOW", False)});

  // another protocol's message is not a close
  sendProtocolMessage(x.display(), w.shell, "WM_TAKE_FOCUS");
  usleep(300000);
  EXPECT_FALSE(program->exited());

  sendProtocolMessage(x.display(), w.shell, "WM_DELETE_WINDOW");
  ChildResult r = waitForExit();
  EXPECT_EQ(r.status, 0) << visible(r.err);
  EXPECT_EQ(r.err, "");
}

}  // namespace
