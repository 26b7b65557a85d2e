/*
 * Saves the window as a PNG. The readout is blanked, the window's pixels are read from the server
 * under a temporary error handler, and each distinct pixel value is looked up once in the colour
 * map to give RGB bytes for writePng. For -snapshot, events are first processed until a picture is
 * drawn (or 10 s pass) and then until the server stays quiet.
 */
#include "snapshot.h"

#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "lna_reader.h"
#include "png_file.h"
#include "readout.h"
#include "viewer.h"

namespace {

// How long -snapshot waits for the window to be drawn.
const double drawnWithin = 10;

// The exit status of -snapshot when the picture cannot be saved: that of a
// file that cannot be written.
const int saveFailStatus = 255;

int readError = 0;  // the X error of the last image read, 0 if none

// Recording the code instead of leaving it to the default handler turns a refused read into a
// false return.
int noteError(Display *, XErrorEvent *error) {
  readError = error->error_code;
  return 0;
}

double secondsNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The window's pixels as red, green and blue bytes, the colours looked up
// in its colour map (whatever the visual); false when the server refuses
// (a window partly off the screen cannot be read).
bool readWindow(std::vector<unsigned char> &rgb, int *width, int *height) {
  Display *display = XtDisplay(topLevel);
  Window window = XtWindow(topLevel);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  // This sync lets errors of earlier requests arrive before readError is cleared, so they are not
  // taken for the read's. The sync after the read makes the read's own error arrive while
  // noteError is installed.
  XSync(display, False);
  readError = 0;
  XErrorHandler before = XSetErrorHandler(noteError);
  XImage *image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(before);
  if (image == nullptr || readError != 0) {
    if (image != nullptr) XDestroyImage(image);
    return false;
  }
  *width = attributes.width;
  *height = attributes.height;
  std::map<unsigned long, XColor> colours;  // a window of few colours: each looked up once
  for (int y = 0; y < *height; y++)
    for (int x = 0; x < *width; x++) colours[XGetPixel(image, x, y)].pixel = XGetPixel(image, x, y);
  // The first pass only gathers the distinct pixel values; one XQueryColors call fills in their
  // colours, which are then copied back by pixel.
  std::vector<XColor> list;
  for (auto &entry : colours) list.push_back(entry.second);
  XQueryColors(display, attributes.colormap, list.data(), static_cast<int>(list.size()));
  for (const XColor &c : list) colours[c.pixel] = c;
  rgb.resize(static_cast<size_t>(*width) * *height * 3);
  unsigned char *out = rgb.data();
  for (int y = 0; y < *height; y++) {
    for (int x = 0; x < *width; x++) {
      // XColor components are 16-bit; keeping the high byte maps 0xFFFF to 255 and 0x8000 to 128.
      const XColor &c = colours[XGetPixel(image, x, y)];
      *out++ = static_cast<unsigned char>(c.red >> 8);
      *out++ = static_cast<unsigned char>(c.green >> 8);
      *out++ = static_cast<unsigned char>(c.blue >> 8);
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace

void settleViewer() {
  // Ends only after three checks in a row, each after an XSync and 10 ms apart, find nothing
  // pending; any event starts the count again.
  for (int quiet = 0; quiet < 3;) {
    XSync(XtDisplay(topLevel), False);
    if (XtAppPending(appCon) == 0) {
      quiet++;
      usleep(10000);
      continue;
    }
    quiet = 0;
    while (XtAppPending(appCon) != 0) XtAppProcessEvent(appCon, XtIMAll);
  }
}

std::string snapshotName(const char *lnaPath, const char *resource, int utteranceShown, FrameRange shown, int total) {
  if (resource != nullptr) return resource;
  std::string file = lnaPath;
  size_t slash = file.rfind('/');
  if (slash != std::string::npos) file = file.substr(slash + 1);
  // The size test keeps a name that is just ".lna" whole.
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".lna") == 0) file.resize(file.size() - 4);
  std::string frames;
  // The frame numbers are added only for part of the utterance: no frames shown, or all of them,
  // leave them out.
  if (shown.count > 0 && shown.count < total)
    frames = "-" + std::to_string(shown.first + 1) + "-" + std::to_string(shown.first + shown.count);
  return "lnascope-" + file + "-" + std::to_string(utteranceShown) + frames + ".png";
}

bool saveWindow(const char *path) {
  std::vector<unsigned char> rgb;
  int width = 0, height = 0;
  // The readout is given back whether or not the read worked.
  blankReadout(true);
  const bool read = readWindow(rgb, &width, &height);
  blankReadout(false);
  if (!read) {
    fprintf(stderr, "Can't write %s: the window cannot be read (it must lie wholly on the screen)\n", path);
    return false;
  }
  std::string problem;
  if (!writePng(path, width, height, rgb, &problem)) {
    fprintf(stderr, "Can't write %s: %s\n", path, problem.c_str());
    return false;
  }
  return true;
}

int snapshotAndEnd() {
  const double deadline = secondsNow() + drawnWithin;
  // Waits for picturesDrawn to become nonzero; the monotonic clock keeps a change of wall-clock
  // time from moving the deadline.
  while (picturesDrawn == 0) {
    if (secondsNow() > deadline) {
      fprintf(stderr, "Can't write %s: the window was not drawn within %.0f s\n", snapshotPath, drawnWithin);
      return saveFailStatus;
    }
    if (XtAppPending(appCon) != 0) {
      XtAppProcessEvent(appCon, XtIMAll);
    } else {
      // With nothing pending, the sync sends queued requests and collects the server's answers
      // before the short sleep.
      XSync(XtDisplay(topLevel), False);
      usleep(5000);
    }
  }
  settleViewer();
  return saveWindow(snapshotPath) ? 0 : saveFailStatus;
}

void saveSnapshotAction(Widget, XEvent *, String *, Cardinal *) {
  // The result is dropped because saveWindow has already printed any failure.
  std::string name = snapshotName(lnaFile, snapshotFileName, lnaUtteranceShown(), shownRange, shownTotal);
  saveWindow(name.c_str());
}
