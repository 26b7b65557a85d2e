// lnascope as a person uses it, on a virtual display that this program
// starts itself: utterances of 4999 frames of peaked data (bench_frames.h)
// at 40 and 400 phones.  Three parts, each printing its figures:
//
//  1. Bytes over the wire.  The viewer runs in this process; a second
//     connection moves the pointer and presses keys through XTest, and
//     Xlib's flush hook counts what the viewer sends the server in answer
//     (the bench's own XSync round trips left out): per readout update (the
//     pointer moved to another frame), and per key press of each kind.
//     Beside them, the bytes of a whole redraw (Display), the peer that a
//     viewer without a readout would need to show a value: none, but a
//     person cannot read it from the picture.
//  2. Reading.  readLna (one read of the whole file) against the earlier
//     way, one fread per frame record, doing the same copies: CPU per read
//     (median of 21), and the read calls each makes (counted in the peer,
//     by the file's size for readLna).
//  3. From the click to the last pixel.  The lnascope program runs on the
//     display; an observer clicks Display through XTest and takes the time
//     until the last damage event of the plot window (DAMAGE extension, the
//     server's own report of drawing done; quiet for 150 ms counts as the
//     end), against the drawing call's own figure (the call to XSync in
//     this process, as lnascope_plot_bench measures it), both medians of
//     the same number of runs, and their ratio.
//
//   lnascope_interaction_bench [repetitions]   (default 21)
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "bench_viewer.h"
#include "callbacks.h"
#include "command_line.h"
#include "key_actions.h"
#include "lna_reader.h"
#include "plot.h"
#include "support/bench.h"
#include "support/files.h"
#include "support/lna.h"
#include "support/xvfb.h"
#include "viewer.h"
#include "widgets.h"
#include "wire_log.h"

using namespace bench;

namespace {

using bench::median;
using bench::secondsOf;

std::string tempPath(const char *name) {
  return "/tmp/lnascope-interaction-" + std::to_string(getpid()) + "-" + name;
}

// The viewer in this process, with its keys, at the top left of the screen.
class Viewer : public BenchViewer {
 public:
  Viewer(int phones, const std::string &list, const std::string &lna)
      : BenchViewer({"-num_phones", std::to_string(phones), "-ortho_file", list, "-lna_file", lna, "-geometry", "+0+0"},
                    true) {}
};

const int getInputFocusOpcode = 43;  // what XSync sends

// The bytes the viewer sends while handling what the action caused, less
// the bench's own XSync requests.
size_t bytesFor(Viewer &v, WireLog &wire, Display *tester, const std::function<void()> &act) {
  XSync(XtDisplay(data), False);
  v.settle();
  wire.start();
  act();
  XSync(tester, False);
  v.settle();
  wire.stop();
  size_t bytes = 0;
  for (const WireRequest &r : wire.requests()) {
    if (r.opcode != getInputFocusOpcode) bytes += r.length;
  }
  return bytes;
}

void pointerTo(Display *tester, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(tester, w, DefaultRootWindow(tester), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(tester, DefaultScreen(tester), rx, ry, CurrentTime);
}

void press(Display *tester, KeySym key, bool shift = false) {
  KeyCode shiftCode = XKeysymToKeycode(tester, XK_Shift_L), code = XKeysymToKeycode(tester, key);
  if (shift) XTestFakeKeyEvent(tester, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(tester, code, True, CurrentTime);
  XTestFakeKeyEvent(tester, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(tester, shiftCode, False, CurrentTime);
}

void wireFigures(int phones, const std::string &list, const std::string &lna, int repetitions) {
  Viewer v(phones, list, lna);
  WireLog wire(XtDisplay(data));
  Display *tester = XOpenDisplay(nullptr);
  const Window plot = XtWindow(data);
  Dimension width = 0, height = 0;
  XtVaGetValues(data, XtNwidth, &width, XtNheight, &height, nullptr);

  // readout updates: the pointer to a column of another frame each time
  std::vector<double> readoutBytes;
  for (int i = 0; i < repetitions; i++) {
    const int x = 3 + (i * 37) % (width - 6), y = 3 + (i * 53) % (height - 6);
    readoutBytes.push_back(static_cast<double>(bytesFor(v, wire, tester, [&] { pointerTo(tester, plot, x, y); })));
  }
  pointerTo(tester, plot, width / 3, height / 2);
  XSync(tester, False);
  v.settle();

  struct Key {
    const char *what;
    KeySym key;
    bool shift;
  };
  // in this order: to a quarter of the frames, scrolled there and back,
  // out to a half, and all of them again
  const Key keys[] = {{"+ (zoom in)", XK_plus, true},
                      {"+ (zoom in again)", XK_plus, true},
                      {"Right (scroll)", XK_Right, false},
                      {"Left (scroll)", XK_Left, false},
                      {"- (zoom out)", XK_minus, false},
                      {"0 (whole view)", XK_0, false},
                      {"n (no next utterance: nothing)", XK_n, false}};
  std::map<std::string, std::vector<double>> keyBytes;
  for (int i = 0; i < repetitions; i++) {
    for (const Key &k : keys) {
      keyBytes[k.what].push_back(
          static_cast<double>(bytesFor(v, wire, tester, [&] { press(tester, k.key, k.shift); })));
    }
  }
  std::vector<double> redrawBytes;
  for (int i = 0; i < repetitions; i++) {
    redrawBytes.push_back(static_cast<double>(bytesFor(v, wire, tester, [&] { getLnaData(); })));
  }
  printf("\n%d phones x %d frames, peaked (plot %dx%d): bytes sent by the viewer, median of %d\n", phones, benchFrames,
         width, height, repetitions);
  printf("  readout update (pointer to another frame)  %8.0f\n", median(readoutBytes));
  for (const Key &k : keys) printf("  key %-38s %8.0f\n", k.what, median(keyBytes[k.what]));
  printf("  a whole redraw (Display), for comparison   %8.0f\n", median(redrawBytes));
  pointerTo(tester, DefaultRootWindow(tester), 1270, 1010);
  XSync(tester, False);
  v.settle();
  XCloseDisplay(tester);
}

// The earlier reader's way: the size from the end of the stream, then one
// fread per record (flag byte and phones) into a record buffer, the
// phones copied into the row.
int freadPerRecord(const char *path, int phones, unsigned char **rows, long *reads) {
  FILE *file = fopen(path, "r");
  fseek(file, 0, SEEK_END);
  long size = ftell(file);
  rewind(file);
  std::vector<unsigned char> record(1 + phones);
  int n = 0;
  *reads = 0;
  while (size > phones && n < maxFrames - 1) {
    ++*reads;
    if (fread(record.data(), 1, record.size(), file) < record.size()) break;
    memcpy(rows[n++], record.data() + 1, phones);
    if (record[0] & 0x80) break;
  }
  fclose(file);
  return n;
}

void readingFigures(int phones, const std::string &list, const std::string &lna, int repetitions) {
  numPhones = phones;
  lnaFile = lna.c_str();
  utterance = 1;
  watching = warn = 0;
  std::vector<unsigned char> store(static_cast<size_t>(maxFrames) * phones);
  std::vector<unsigned char *> rows(maxFrames);
  for (int f = 0; f < maxFrames; f++) rows[f] = store.data() + static_cast<size_t>(f) * phones;
  lnaArray = rows.data();
  (void)list;
  std::vector<double> ours, peer;
  long peerReads = 0;
  int framesOurs = 0, framesPeer = 0;
  for (int i = 0; i < repetitions; i++) {
    double t = secondsOf(CLOCK_PROCESS_CPUTIME_ID);
    framesOurs = readLna();
    ours.push_back((secondsOf(CLOCK_PROCESS_CPUTIME_ID) - t) * 1000);
    t = secondsOf(CLOCK_PROCESS_CPUTIME_ID);
    framesPeer = freadPerRecord(lna.c_str(), phones, rows.data(), &peerReads);
    peer.push_back((secondsOf(CLOCK_PROCESS_CPUTIME_ID) - t) * 1000);
  }
  struct stat status;
  stat(lna.c_str(), &status);
  const long size = status.st_size;
  // stdio reads a file in blocks of its st_blksize
  printf("\n%d phones x %d frames: reading the file (%ld bytes), CPU ms per read, median of %d\n", phones, framesOurs,
         size, repetitions);
  printf("  readLna, the whole file in one read          %6.3f ms  (2 read calls)\n", median(ours));
  printf("  fread per record (%ld records)              %6.3f ms  (%ld read calls of %ld bytes)   ratio %.2f\n",
         peerReads, median(peer), size / static_cast<long>(status.st_blksize) + 1, static_cast<long>(status.st_blksize),
         median(ours) / median(peer));
  if (framesOurs != framesPeer) printf("  FRAME COUNTS DIFFER: %d and %d\n", framesOurs, framesPeer);
  lnaArray = nullptr;
}

// The program's windows: the shell of class LNASCOPE, its Display button
// (the top one of the control column) and its plot (the wider child of the
// plot area).
struct ProgramWindows {
  Window display = 0, plot = 0;
};

XWindowAttributes attributesOf(Display *d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  return a;
}

bool findProgram(Display *d, ProgramWindows &found) {
  for (int tries = 0; tries < 200; tries++) {
    for (Window w : childrenOf(d, DefaultRootWindow(d))) {
      XClassHint hint;
      if (XGetClassHint(d, w, &hint) == 0) continue;
      bool viewer = hint.res_class != nullptr && strcmp(hint.res_class, "LNASCOPE") == 0;
      XFree(hint.res_name);
      XFree(hint.res_class);
      if (!viewer || attributesOf(d, w).map_state != IsViewable) continue;
      std::vector<Window> top = childrenOf(d, w);
      if (top.size() != 1) continue;
      for (Window form : childrenOf(d, top[0])) {
        std::vector<Window> kids = childrenOf(d, form);
        if (kids.size() == 2) {
          found.plot = attributesOf(d, kids[0]).width > attributesOf(d, kids[1]).width ? kids[0] : kids[1];
        } else if (!kids.empty()) {
          found.display = *std::min_element(kids.begin(), kids.end(), [&](Window a, Window b) {
            return attributesOf(d, a).y < attributesOf(d, b).y;
          });
        }
      }
      if (found.plot != 0 && found.display != 0) return true;
    }
    usleep(25000);
  }
  return false;
}

// The time from the click to the last damage event of the plot, in ms.
double clickToLastDamage(Display *d, const ProgramWindows &w, int damageEvent) {
  XSync(d, False);
  while (XPending(d) != 0) {  // what earlier drawing left
    XEvent e;
    XNextEvent(d, &e);
  }
  int x = 0, y = 0;
  Window child;
  XWindowAttributes a = attributesOf(d, w.display);
  XTranslateCoordinates(d, w.display, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XFlush(d);
  const double click = secondsOf(CLOCK_MONOTONIC);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);  // Command widgets act on the release
  XFlush(d);
  double last = click;
  const int fd = ConnectionNumber(d);
  for (;;) {
    while (XPending(d) != 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == damageEvent + XDamageNotify) last = secondsOf(CLOCK_MONOTONIC);
    }
    fd_set in;
    FD_ZERO(&in);
    FD_SET(fd, &in);
    timeval quiet{0, 150000};
    if (select(fd + 1, &in, nullptr, nullptr, &quiet) == 0) break;
  }
  return (last - click) * 1000;
}

// The drawing call's own figure: getLnaData to XSync, in this process.
double drawingCall(Viewer &) {
  XSync(XtDisplay(data), False);
  const double start = secondsOf(CLOCK_MONOTONIC);
  getLnaData();
  XSync(XtDisplay(data), False);
  return (secondsOf(CLOCK_MONOTONIC) - start) * 1000;
}

void clickFigures(int phones, const std::string &list, const std::string &lna, int repetitions) {
  std::vector<double> call;
  {
    Viewer v(phones, list, lna);
    for (int i = 0; i <= repetitions; i++) {
      double ms = drawingCall(v);
      if (i > 0) call.push_back(ms);
    }
  }
  pid_t program = fork();
  if (program == 0) {
    std::string count = std::to_string(phones);
    execl(LNASCOPE_PROGRAM, "lnascope", "-num_phones", count.c_str(), "-ortho_file", list.c_str(), "-lna_file",
          lna.c_str(), "-geometry", "+0+0", static_cast<char *>(nullptr));
    _exit(127);
  }
  Display *d = XOpenDisplay(nullptr);
  ProgramWindows w;
  int damageEvent = 0, damageError = 0;
  std::vector<double> click;
  if (!XDamageQueryExtension(d, &damageEvent, &damageError)) {
    printf("  (no DAMAGE extension on this server)\n");
  } else if (!findProgram(d, w)) {
    printf("  (the program's window did not appear)\n");
  } else {
    XDamageCreate(d, w.plot, XDamageReportRawRectangles);
    usleep(300000);
    for (int i = 0; i <= repetitions; i++) {
      double ms = clickToLastDamage(d, w, damageEvent);
      if (i > 0) click.push_back(ms);
    }
  }
  XCloseDisplay(d);
  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
  printf("\n%d phones x %d frames, peaked: a redraw on Display, ms, median of %d\n", phones, benchFrames, repetitions);
  printf("  drawing call to XSync (in process)     %7.2f\n", median(call));
  printf("  click (XTest) to the last damage event %7.2f   ratio %.2f\n", median(click),
         median(call) > 0 ? median(click) / median(call) : 0.0);
}

}  // namespace

int main(int argc, char **argv) {
  int repetitions = argc > 1 ? atoi(argv[1]) : 21;
  if (repetitions < 1) repetitions = 1;
  Xvfb server;
  ScratchFolder resources;
  if (!server.start()) return 1;
  useDisplayWithoutResources(server.display(), resources.path());
  printf("lnascope interaction: bytes per readout update and key press, reading, click to pixels\n");
  for (int phones : {40, 400}) {
    std::string list = tempPath("phones"), lna = tempPath("lna");
    std::string names;
    for (int p = 0; p < phones; p++) names += "p" + std::to_string(p) + "\n";
    writeFile(list, names);
    writeFile(lna, lnaBytes(peakedFrames(phones, phones)));
    wireFigures(phones, list, lna, repetitions);
    readingFigures(phones, list, lna, repetitions);
    clickFigures(phones, list, lna, repetitions);
    unlink(list.c_str());
    unlink(lna.c_str());
  }
  return 0;
}
