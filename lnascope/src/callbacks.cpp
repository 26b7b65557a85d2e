// Callbacks and actions: what the toolkit calls once the event loop runs.
#include "callbacks.h"

#include <stdlib.h>

#include "plot.h"
#include "viewer.h"

XtActionsRec viewerActions[1] = {{"getLnaData", getLnaDataAction}};

void toggleSeg(Widget, XtPointer, XtPointer) {
  drawSeg = 1 - drawSeg;
}

void toggleLog(Widget, XtPointer, XtPointer) {
  logDomain = 1 - logDomain;
}

void toggleColour(Widget, XtPointer, XtPointer) {
  colour = 1 - colour;
}

void toggleWords(Widget, XtPointer, XtPointer) {
  wordBounds = 1 - wordBounds;
}

void quit(Widget, XtPointer, XtPointer) {
  XtDestroyApplicationContext(appCon);
  exit(0);
}

void quitAction(Widget w, XEvent *event, String *, Cardinal *) {
  if (event->type == ClientMessage &&
      static_cast<Atom>(event->xclient.data.l[0]) != XInternAtom(XtDisplay(w), "WM_DELETE_WINDOW", False)) {
    return;
  }
  quit(w, nullptr, nullptr);
}

void getLnaDataCallback(Widget, XtPointer, XtPointer) {
  getLnaData();
}

// An uncovering sends one Expose event per rectangle of the uncovered
// region, the last with a count of 0; the one redraw after that covers them
// all.
void getLnaDataAction(Widget, XEvent *event, String *, Cardinal *) {
  if (event != nullptr && event->type == Expose && event->xexpose.count != 0) return;
  getLnaData();
}
