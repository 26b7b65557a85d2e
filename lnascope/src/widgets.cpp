// The widget tree.  Widgets are created in this order, all managed:
//
//   topLevel (the shell)
//     bigBrother           Form
//       majorControls      Form      the control column
//         getLna           Command   "Display": redraws the plot
//         Quit             Command
//         Segment          Toggle    drawSeg
//         tog_log          Toggle    logDomain, "Log-Domain"
//         Colour           Toggle    colour
//         Words            Toggle    wordBounds (with a word file only)
//         readout          Label     what lies under the pointer
//       plotDataArea       Form
//         dataLabel        Box       the phone names
//         data             Box       the plot; every exposure redraws it
//         words            Box       the word strip (with a word file only)
//
// Colours and layout come from the resource database (fallbackResources
// unless the user says otherwise); only sizes, edge constraints, toggle
// states and the readout's place are given at creation.  The plot's
// translations are the user's (its translations resource), with the keys'
// defaults where the user bound nothing, and always the redraw on
// exposure.
#include "widgets.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Box.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Toggle.h>
#include <math.h>

#include "callbacks.h"
#include "key_actions.h"
#include "readout.h"
#include "viewer.h"
#include "window_title.h"
#include "word_strip.h"

String fallbackResources[] = {
    "*bigBrother.background: \tblack",
    "*bigBrother.foreground: \twhite",
    "*majorControls.borderColor: \tblack",
    "*majorControls.background: \tblack",
    "*majorControls*background: \tdimgray",
    "*majorControls*foreground: \tmistyrose",
    "*majorControls*borderColor: \twhite",
    "*majorControls*width: \t100",
    "*getLna.label:\t\tDisplay",
    "*Quit.fromVert:\t\tgetLna",
    "*Segment.fromVert:\t\tQuit",
    "*Segment.vertDistance:\t50",
    "*tog_log.fromVert:\t\tSegment",
    "*tog_log.label:\t\tLog-Domain",
    "*Colour.fromVert:\t\ttog_log",
    "*plotDataArea.fromHoriz: \tmajorControls",
    "*plotDataArea.background: \tblack",
    "*dataLabel.width: \t\t30",
    "*dataLabel.background: \twhite",
    "*dataLabel.borderColor:      white",
    "*data.background: \t\twhite",
    "*data.borderColor: \t\twhite",
    "*data.fromHoriz: \t\tdataLabel",
    "*data.horizDistance: \t0",
    // the additions to the window: the readout under the toggles
    "*readout.justify:\t\tleft",
    "*readout.borderWidth:\t0",
    "*majorControls.readout.background:\tblack",
    // the additions with a word file: the Words toggle under Colour and the
    // word strip under the plot
    "*Words.fromVert:\t\tColour",
    "*words.background: \twhite",
    "*words.borderColor: \twhite",
    "*words.fromVert: \t\tdata",
    "*words.fromHoriz: \tdataLabel",
    "*words.horizDistance: \t0",
    nullptr,
};

int plotWidth(int phoneCount) {
  return phoneCount * static_cast<int>(floor(600.0 / phoneCount));
}

int plotHeight(int phoneCount) {
  return phoneCount * static_cast<int>(floor(400.0 / phoneCount));
}

namespace {

Widget createToggle(const char *name, Widget parent, int flag, XtCallbackProc toggled) {
  Arg args[1];
  XtSetArg(args[0], XtNstate, flag != 0 ? True : False);
  Widget toggle = XtCreateManagedWidget(name, toggleWidgetClass, parent, args, 1);
  XtAddCallback(toggle, XtNcallback, toggled, nullptr);
  return toggle;
}

// Without WM_DELETE_WINDOW among its protocols, a window manager's close
// would cut the connection and the toolkit would end the program with an X
// error.  The shell takes the close message as the action "quit" instead.
void bindCloseBeforeRealise() {
  static XtActionsRec closeActions[] = {{"quit", quitAction}};
  XtAppAddActions(appCon, closeActions, XtNumber(closeActions));
  XtOverrideTranslations(topLevel, XtParseTranslationTable("<Message>WM_PROTOCOLS: quit()"));
}

void acceptCloseAfterRealise() {
  Atom deleteWindow = XInternAtom(XtDisplay(topLevel), "WM_DELETE_WINDOW", False);
  XSetWMProtocols(XtDisplay(topLevel), XtWindow(topLevel), &deleteWindow, 1);
}

// The application's own resources, with their built-in defaults (none: the
// viewer's own choice), and the title, which is the shell's: given, it is
// the user's and the viewer leaves it alone.
struct ApplicationResources {
  String nameFont;
  String snapshotFile;
  String title;
  String wordFile;
  int plotSeconds;
};

void readApplicationResources() {
  static ApplicationResources values;
  static XtResource resources[] = {
      {"nameFont", "NameFont", XtRString, sizeof(String), XtOffsetOf(ApplicationResources, nameFont), XtRString,
       nullptr},
      {"snapshotFile", "SnapshotFile", XtRString, sizeof(String), XtOffsetOf(ApplicationResources, snapshotFile),
       XtRString, nullptr},
      {"title", "Title", XtRString, sizeof(String), XtOffsetOf(ApplicationResources, title), XtRString, nullptr},
      {"wordFile", "WordFile", XtRString, sizeof(String), XtOffsetOf(ApplicationResources, wordFile), XtRString,
       nullptr},
      {"plotSeconds", "PlotSeconds", XtRInt, sizeof(int), XtOffsetOf(ApplicationResources, plotSeconds), XtRImmediate,
       reinterpret_cast<XtPointer>(0)},
  };
  XtGetApplicationResources(topLevel, &values, resources, XtNumber(resources), nullptr, 0);
  // An empty value ("*nameFont:" with nothing after it) sets nothing.
  nameFontName = values.nameFont != nullptr && values.nameFont[0] != '\0' ? values.nameFont : nullptr;
  snapshotFileName = values.snapshotFile != nullptr && values.snapshotFile[0] != '\0' ? values.snapshotFile : nullptr;
  keepUsersTitle(values.title != nullptr);
  // The command line wins over the resources.
  if (wordFile == nullptr && values.wordFile != nullptr && values.wordFile[0] != '\0') wordFile = values.wordFile;
  if (!plotSecondsGiven && values.plotSeconds > 0) {
    plotSeconds = values.plotSeconds > maxPlotSeconds ? maxPlotSeconds : values.plotSeconds;
    plotSecondsGiven = 1;
  }
}

// The word strip, under the plot and as wide as it.
Widget createWordStrip(Widget plotArea, int width) {
  Arg args[2];
  XtSetArg(args[0], XtNwidth, width);
  XtSetArg(args[1], XtNheight, wordStripHeight);
  return XtCreateManagedWidget("words", boxWidgetClass, plotArea, args, 2);
}

}  // namespace

void createWidgets() {
  Arg args[3];
  readApplicationResources();

  Widget bigBrother = XtCreateManagedWidget("bigBrother", formWidgetClass, topLevel, nullptr, 0);

  // The control column stays at the top left when the window is resized.
  XtSetArg(args[0], XtNbottom, XtChainTop);
  XtSetArg(args[1], XtNright, XtChainLeft);
  Widget majorControls = XtCreateManagedWidget("majorControls", formWidgetClass, bigBrother, args, 2);

  Widget getLna = XtCreateManagedWidget("getLna", commandWidgetClass, majorControls, nullptr, 0);
  Widget quitButton = XtCreateManagedWidget("Quit", commandWidgetClass, majorControls, nullptr, 0);
  XtAddCallback(quitButton, XtNcallback, quit, topLevel);

  createToggle("Segment", majorControls, drawSeg, toggleSeg);
  createToggle("tog_log", majorControls, logDomain, toggleLog);
  Widget colourToggle = createToggle("Colour", majorControls, colour, toggleColour);
  Widget wordsToggle = nullptr;
  if (wordFile != nullptr) {
    // unset unless the user's resources say "*Words.state: true"
    wordsToggle = XtCreateManagedWidget("Words", toggleWidgetClass, majorControls, nullptr, 0);
    XtAddCallback(wordsToggle, XtNcallback, toggleWords, nullptr);
    Boolean state = False;
    XtVaGetValues(wordsToggle, XtNstate, &state, nullptr);
    wordBounds = state ? 1 : 0;
  }
  readout = createReadout(majorControls, wordsToggle != nullptr ? wordsToggle : colourToggle);

  // The plot area keeps its distances from the top and the bottom.
  XtSetArg(args[0], XtNbottom, XtChainBottom);
  XtSetArg(args[1], XtNtop, XtChainTop);
  Widget plotDataArea = XtCreateManagedWidget("plotDataArea", formWidgetClass, bigBrother, args, 2);

  int width = plotWidth(numPhones);
  int height = plotHeight(numPhones);

  XtSetArg(args[0], XtNheight, height);
  dataLabel = XtCreateManagedWidget("dataLabel", boxWidgetClass, plotDataArea, args, 1);

  XtSetArg(args[0], XtNheight, height);
  XtSetArg(args[1], XtNwidth, width);
  data = XtCreateManagedWidget("data", boxWidgetClass, plotDataArea, args, 2);
  wordStrip = wordFile != nullptr ? createWordStrip(plotDataArea, width) : nullptr;
  bindKeys();

  XtAddCallback(getLna, XtNcallback, getLnaDataCallback, data);

  bindCloseBeforeRealise();
  // The keys need the keyboard: the window asks its window manager for it.
  XtVaSetValues(topLevel, XtNinput, True, nullptr);
  XtRealizeWidget(topLevel);
  acceptCloseAfterRealise();
}
