// Pictures of the viewer's window saved as PNG files: the key s (the action
// saveSnapshot) and -snapshot FILE.png, which draws once, saves and ends.
#ifndef LNASCOPE_SNAPSHOT_H
#define LNASCOPE_SNAPSHOT_H

#include <X11/Intrinsic.h>

#include <string>

#include "frame_view.h"

// The name s saves under: the snapshotFile resource, or
// "lnascope-<file>-<utterance>.png" in the current folder, <file> being the
// LNA file's name without its folder and a final ".lna"; a zoomed view, the
// frames `shown` of the utterance's `total`, adds them, as in
// "lnascope-now-2-41-80.png", so that pictures of different stretches of an
// utterance do not overwrite each other.
std::string snapshotName(const char *lnaPath, const char *resource, int utteranceShown, FrameRange shown, int total);

// Reads the whole window (the shell's) from the server and writes it to
// path.  The readout, which tells about the pointer and not the data, is
// left out (empty).  False, with the message said on standard error ("Can't
// write FILE: reason"), when the window cannot be read or the file written.
bool saveWindow(const char *path);

// Handles what the server has for the viewer until it has had nothing for a
// while (the buttons, the names and the plot all drawn).
void settleViewer();

// -snapshot: waits until the window has been drawn and the server has
// nothing more for it, saves it to snapshotPath and returns the exit status:
// 0, or 255 when it could not be saved.
int snapshotAndEnd();

// The action saveSnapshot: saves the window under snapshotName; a failure
// is said and the viewer goes on.
void saveSnapshotAction(Widget, XEvent *, String *, Cardinal *);

#endif
