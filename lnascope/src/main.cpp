// lnascope: shows the phone probabilities of one utterance of an LNA file
// (the first by default), one row per phone, frame after frame.
//
// Start-up: open the toolkit under the class LNASCOPE, register the redraw
// action and the keys' actions, read the command line and the phone-name
// list, with -watch start watching the LNA file, build the window, then
// everything happens in callbacks, actions and the watch's input handler
// inside the event loop.  With -snapshot the window is drawn once, saved
// and the program ends.
#include <X11/Intrinsic.h>
#include <stdlib.h>

#include "callbacks.h"
#include "command_line.h"
#include "key_actions.h"
#include "plot.h"
#include "snapshot.h"
#include "view_changed.h"
#include "viewer.h"
#include "viewer_exit.h"
#include "watch.h"
#include "widgets.h"

int main(int argc, char **argv) {
  // The toolkit opens the display and takes its own options (-display,
  // -geometry, -xrm, ...) out of argc and argv.
  topLevel = XtAppInitialize(&appCon, "LNASCOPE", nullptr, 0, &argc, argv, fallbackResources, nullptr, 0);
  XtAppAddActions(appCon, viewerActions, XtNumber(viewerActions));
  addKeyActions();

  procComLine(&argc, argv);
  if (argc != 1) {  // a word the viewer does not know is left
    printUsage(argv[0]);
    viewerExit(failStatus);
  }

  afterRedraw = viewChanged;
  createWidgets();  // (which settles the word file: the option, or the resource)
  if (watching && snapshotPath == nullptr) watchLnaFile();
  if (snapshotPath != nullptr) exit(snapshotAndEnd());
  XtAppMainLoop(appCon);
  return 0;
}
