// The toolkit's ways into lnascope: the callbacks of the buttons and toggles,
// and the actions named in translation tables.
#ifndef LNASCOPE_CALLBACKS_H
#define LNASCOPE_CALLBACKS_H

#include <X11/Intrinsic.h>

// The action table main registers: "getLnaData", the redraw that the plot's
// "<Expose>: getLnaData()" translation names.
extern XtActionsRec viewerActions[1];

// The toggles only flip their flag (drawSeg, logDomain, colour); the change
// shows at the next redraw.  Widget, client data and call data are ignored.
void toggleSeg(Widget, XtPointer, XtPointer);
void toggleLog(Widget, XtPointer, XtPointer);
void toggleColour(Widget, XtPointer, XtPointer);
// The Words toggle (with a word file) flips wordBounds, likewise.
void toggleWords(Widget, XtPointer, XtPointer);

// The Quit button: destroys the application context and exits with status 0.
void quit(Widget, XtPointer, XtPointer);

// The action "quit", bound to the shell's WM_PROTOCOLS message: a window
// manager's close (WM_DELETE_WINDOW) ends the program as Quit does.  Other
// protocol messages are ignored.
void quitAction(Widget w, XEvent *event, String *, Cardinal *);

// getLnaData as the Display button's callback and as the action
// "getLnaData": both redraw.  The action redraws once per sequence of Expose
// events (at the last one, whose count is 0); other events always redraw.
void getLnaDataCallback(Widget, XtPointer, XtPointer);
void getLnaDataAction(Widget, XEvent *, String *, Cardinal *);

#endif
