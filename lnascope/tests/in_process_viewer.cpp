#include "in_process_viewer.h"

#include <X11/Intrinsic.h>
#include <stdlib.h>
#include <unistd.h>

#include "callbacks.h"
#include "command_line.h"
#include "key_actions.h"
#include "plot.h"
#include "view_changed.h"
#include "viewer.h"
#include "widgets.h"

int startViewerInProcess(int argc, char **argv) {
  topLevel = XtAppInitialize(&appCon, "LNASCOPE", nullptr, 0, &argc, argv, fallbackResources, nullptr, 0);
  XtAppAddActions(appCon, viewerActions, XtNumber(viewerActions));
  addKeyActions();
  afterRedraw = viewChanged;
  frameView = FrameView();
  procComLine(&argc, argv);
  const int left = argc;
  createWidgets();
  settleViewer();
  return left;
}

// The widgets go first: destroying them releases what the widget set caches
// per screen (the insensitive stipple), which would otherwise outlive this
// display and be handed to the next one.
void stopViewerInProcess() {
  XtDestroyWidget(topLevel);
  XtDestroyApplicationContext(appCon);
  for (int i = 0; i < numPhones; i++) free(phones[i]);
  free(phones);
  free(lnaArray[0]);
  free(lnaArray);
  phones = nullptr;
  lnaArray = nullptr;
  appCon = nullptr;
  topLevel = dataLabel = data = nullptr;
}
