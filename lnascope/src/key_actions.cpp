#include "key_actions.h"

#include <X11/StringDefs.h>

#include "lna_reader.h"
#include "plot.h"
#include "readout.h"
#include "snapshot.h"
#include "viewer.h"
#include "widget_size.h"

const char *const keyTranslations =
    "<Motion>: readout()\n"
    "<EnterWindow>: readout()\n"
    "<LeaveWindow>: readout()\n"
    "<Key>n: nextUtterance()\n"
    "<Key>Next: nextUtterance()\n"
    "<Key>p: previousUtterance()\n"
    "<Key>Prior: previousUtterance()\n"
    "<Key>Home: firstUtterance()\n"
    "<Key>End: lastUtterance()\n"
    ":<Key>plus: zoomIn()\n"
    "<Key>KP_Add: zoomIn()\n"
    ":<Key>minus: zoomOut()\n"
    "<Key>KP_Subtract: zoomOut()\n"
    "Ctrl<Btn4Down>: zoomIn()\n"
    "Ctrl<Btn5Down>: zoomOut()\n"
    "<Btn4Down>: scrollLeft()\n"
    "<Btn5Down>: scrollRight()\n"
    "<Key>Left: scrollLeft()\n"
    "<Key>Right: scrollRight()\n"
    "<Key>0: wholeUtterance()\n"
    "<Key>KP_0: wholeUtterance()\n"
    "<Key>s: saveSnapshot()";

namespace {

// Shows another utterance, all its frames.
void showUtterance(int which) {
  utterance = which;
  wholeView(frameView);
  getLnaData();
}

void nextUtteranceAction(Widget, XEvent *, String *, Cardinal *) {
  const int shown = lnaUtteranceShown();
  if (utterance != lastUtterance && shown < lnaUtteranceCount()) showUtterance(shown + 1);
}

void previousUtteranceAction(Widget, XEvent *, String *, Cardinal *) {
  const int shown = lnaUtteranceShown();
  if (shown > 1) showUtterance(shown - 1);
}

void firstUtteranceAction(Widget, XEvent *, String *, Cardinal *) {
  if (lnaUtteranceShown() != 1 && lnaUtteranceCount() > 0) showUtterance(1);
}

// From here on the viewer follows the file's last utterance; when it shows
// that one already, only the following changes.
void lastUtteranceAction(Widget, XEvent *, String *, Cardinal *) {
  if (utterance == lastUtterance) return;
  if (lnaUtteranceShown() == lnaUtteranceCount()) {
    utterance = lastUtterance;
    return;
  }
  showUtterance(lastUtterance);
}

// Zooms about the wheel's place, the pointer's, or the middle of the plot.
void zoom(XEvent *event, bool in) {
  const int width = widgetWidth(data);
  int x = width / 2, y = 0;
  if (event != nullptr && event->type == ButtonPress && event->xbutton.window == XtWindow(data)) {
    x = event->xbutton.x;
  } else if (!pointerInPlot(&x, &y)) {
    x = width / 2;
  }
  const bool live = !frameView.zoomed && shownScale != shownRange.count;
  if (live ? zoomLiveView(frameView, shownRange, shownScale, shownTotal, in, x, width)
           : zoomView(frameView, shownTotal, in, x, width)) {
    getLnaData();
  }
}

void zoomInAction(Widget, XEvent *event, String *, Cardinal *) {
  zoom(event, true);
}

void zoomOutAction(Widget, XEvent *event, String *, Cardinal *) {
  zoom(event, false);
}

void scrollLeftAction(Widget, XEvent *, String *, Cardinal *) {
  if (scrollView(frameView, shownTotal, -1)) getLnaData();
}

void scrollRightAction(Widget, XEvent *, String *, Cardinal *) {
  if (scrollView(frameView, shownTotal, 1)) getLnaData();
}

void wholeUtteranceAction(Widget, XEvent *, String *, Cardinal *) {
  if (wholeView(frameView)) getLnaData();
}

// The keys pressed anywhere else in the window reach the outer form (no
// window inside it asks for them) or, when the window has the keyboard
// focus and the pointer is elsewhere, the shell; both hand them to the
// plot's translations.
void keyToPlot(Widget, XtPointer, XEvent *event, Boolean *) {
  XtDispatchEventToWidget(data, event);
}

XtActionsRec keyActions[] = {
    {"readout", readoutAction},
    {"nextUtterance", nextUtteranceAction},
    {"previousUtterance", previousUtteranceAction},
    {"firstUtterance", firstUtteranceAction},
    {"lastUtterance", lastUtteranceAction},
    {"zoomIn", zoomInAction},
    {"zoomOut", zoomOutAction},
    {"scrollLeft", scrollLeftAction},
    {"scrollRight", scrollRightAction},
    {"wholeUtterance", wholeUtteranceAction},
    {"saveSnapshot", saveSnapshotAction},
};

}  // namespace

void addKeyActions() {
  XtAppAddActions(appCon, keyActions, XtNumber(keyActions));
}

void bindKeys() {
  XtAugmentTranslations(data, XtParseTranslationTable(keyTranslations));
  XtOverrideTranslations(data, XtParseTranslationTable("<Expose>: getLnaData()"));
  XtAddEventHandler(topLevel, KeyPressMask, False, keyToPlot, nullptr);
  XtAddEventHandler(XtParent(XtParent(data)), KeyPressMask, False, keyToPlot, nullptr);  // bigBrother
}
