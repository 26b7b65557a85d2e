// The redraw of lnascope, timed and counted on a virtual display that this
// program starts itself (Xvfb -displayfd; stopped at the end).
//
// For 54 phones and for 400 phones, each with an utterance of 4999 frames
// (one phone leading for a few frames at a time, as a recogniser's output
// does), and for all eight combinations of Log-Domain, Segment and Colour,
// it runs the redraw both ways, alternately: batched (XDrawSegments per GC,
// the program's drawing) and line by line (one XDrawLine per guide line,
// bar, boundary and red bar, in the order of the picture).  It prints the
// median time of a redraw (from the start to the server having drawn it all:
// XSync), the X requests of one redraw (NextRequest before and after,
// counting the XSync's own round trip), and whether the two pictures are
// identical pixel for pixel.  Last, it uncovers the plot so that the server
// sends several Expose events and counts the redraws (each one reads the
// LNA file once).
//
//   lnascope_plot_bench [repetitions]     (default 7)
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "callbacks.h"
#include "command_line.h"
#include "plot.h"
#include "viewer.h"
#include "widgets.h"

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

pid_t xvfb = -1;

// Starts Xvfb on a display it picks itself and points DISPLAY at it; false
// when that display does not take clients.
bool tryDisplay() {
  int fds[2];
  if (pipe(fds) != 0) exit(1);
  xvfb = fork();
  if (xvfb == 0) {
    setsid();
    close(fds[0]);
    // its complaints about displays already taken, on the way to a free one
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char number[32] = {};
  ssize_t n = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (n <= 0) return false;
  number[strcspn(number, "\n")] = '\0';
  std::string display = std::string(":") + number;
  setenv("DISPLAY", display.c_str(), 1);
  // the display number comes once it listens; wait until it takes clients
  for (int tries = 0;; tries++) {
    Display *d = XOpenDisplay(nullptr);
    if (d != nullptr) {
      XCloseDisplay(d);
      break;
    }
    if (tries == 40) return false;
    usleep(50000);
  }
  return true;
}

void stopDisplay() {
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    xvfb = -1;
  }
}

// A display just given up by another server now and then does not take
// clients at once: another start picks it or the next one.
void startDisplay() {
  for (int tries = 0; tries < 5; tries++) {
    if (tryDisplay()) return;
    stopDisplay();
  }
  fprintf(stderr, "Xvfb did not start\n");
  exit(1);
  // no resources of the user's: the fallback resources only
  setenv("XENVIRONMENT", "/dev/null", 1);
  setenv("XUSERFILESEARCHPATH", "/nonexistent/%N", 1);
  setenv("XFILESEARCHPATH", "/nonexistent/%N", 1);
}

std::string tempPath(const char *name) {
  return "/tmp/lnascope-bench-" + std::to_string(getpid()) + "-" + name;
}

void writeFile(const std::string &path, const std::string &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// 4999 frames, the last flagged; one phone leads for a few frames at a time.
std::string utterance(int phones, int frames, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  int leader = 0;
  for (int f = 0; f < frames; f++) {
    if (random() % 8 == 0) leader = static_cast<int>(random() % phones);
    bytes += static_cast<char>(f + 1 == frames ? 0x80 : 0);
    for (int p = 0; p < phones; p++) {
      int b = p == leader ? static_cast<int>(random() % 30) : 40 + static_cast<int>(random() % 216);
      bytes += static_cast<char>(b);
    }
  }
  return bytes;
}

class Viewer {
 public:
  Viewer(int phones, const std::string &list, const std::string &lna)
      : words_{"lnascope", "-num_phones", std::to_string(phones), "-ortho_file", list, "-lna_file", lna} {
    for (auto &w : words_) argv_.push_back(&w[0]);
    argv_.push_back(nullptr);
    int argc = static_cast<int>(words_.size());
    plotForget();
    topLevel = XtAppInitialize(&appCon, "LNASCOPE", nullptr, 0, &argc, argv_.data(), fallbackResources, nullptr, 0);
    XtAppAddActions(appCon, viewerActions, XtNumber(viewerActions));
    procComLine(&argc, argv_.data());
    createWidgets();
    settle();
  }
  ~Viewer() {
    XtDestroyWidget(topLevel);
    XtDestroyApplicationContext(appCon);
    appCon = nullptr;
    topLevel = dataLabel = data = nullptr;
  }
  void settle() {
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

 private:
  std::vector<std::string> words_;
  std::vector<char *> argv_;
};

struct Measure {
  double seconds;
  unsigned long requests;
};

Measure redraw() {
  Display *d = XtDisplay(data);
  XSync(d, False);
  unsigned long before = NextRequest(d);
  double start = now();
  getLnaData();
  XSync(d, False);
  return {now() - start, NextRequest(d) - before};
}

std::string plotPixels() {
  Display *d = XtDisplay(data);
  Dimension w = 0, h = 0;
  XtVaGetValues(data, XtNwidth, &w, XtNheight, &h, nullptr);
  XImage *image = XGetImage(d, XtWindow(data), 0, 0, w, h, AllPlanes, ZPixmap);
  std::string pixels;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned long v = XGetPixel(image, x, y);
      pixels.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
  XDestroyImage(image);
  return pixels;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Uncovers a frame-shaped region of the plot (four rectangles, one Expose
// sequence) and counts the Expose events and the redraws that follow.
int exposeEvents = 0;
void countExpose(Widget, XtPointer, XEvent *event, Boolean *) {
  if (event->type == Expose) exposeEvents++;
}

void uncoverPlot(Viewer &v) {
  Display *d = XtDisplay(data);
  Window root = DefaultRootWindow(d), child;
  int x = 0, y = 0;
  XTranslateCoordinates(d, XtWindow(data), root, 0, 0, &x, &y, &child);
  Dimension w = 0, h = 0;
  XtVaGetValues(data, XtNwidth, &w, XtNheight, &h, nullptr);
  XSetWindowAttributes a;
  a.override_redirect = True;
  auto cover = [&](int left, int top, int width, int height) {
    Window c = XCreateWindow(d, root, left, top, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect, &a);
    XMapRaised(d, c);
    return c;
  };
  Window outer = cover(x + 10, y + 10, w - 20, h - 20);
  Window inner = cover(x + w / 4, y + h / 4, w / 2, h / 2);
  v.settle();
  XtAddEventHandler(data, ExposureMask, False, countExpose, nullptr);
  exposeEvents = 0;
  int runs = plotRuns;
  XDestroyWindow(d, outer);
  v.settle();
  printf("  uncovering: %d Expose events, %d redraw(s), %d read(s) of the LNA file\n", exposeEvents, plotRuns - runs,
         plotRuns - runs);
  XDestroyWindow(d, inner);
  v.settle();
}

bool benchPhones(int phoneCount, int repetitions) {
  std::string list = tempPath("phones"), lna = tempPath("lna");
  std::string names;
  for (int p = 0; p < phoneCount; p++) names += "p" + std::to_string(p) + "\n";
  writeFile(list, names);
  writeFile(lna, utterance(phoneCount, 4999, phoneCount));
  Viewer v(phoneCount, list, lna);
  bool allSame = true;
  printf("\n%d phones x 4999 frames (plot %dx%d)\n", phoneCount, plotWidth(phoneCount), plotHeight(phoneCount));
  printf("  log seg col | batched ms  requests | line by line ms  requests | time x  requests x | pixels\n");
  for (int flags = 0; flags < 8; flags++) {
    logDomain = (flags >> 2) & 1;
    drawSeg = (flags >> 1) & 1;
    colour = flags & 1;
    std::vector<double> batched, each;
    unsigned long batchedRequests = 0, eachRequests = 0;
    std::string batchedPixels, eachPixels;
    for (int r = 0; r <= repetitions; r++) {  // the first round warms up
      plotEachBar = false;
      Measure m = redraw();
      if (r > 0) batched.push_back(m.seconds);
      batchedRequests = m.requests;
      if (r == 0) batchedPixels = plotPixels();
      plotEachBar = true;
      m = redraw();
      if (r > 0) each.push_back(m.seconds);
      eachRequests = m.requests;
      if (r == 0) eachPixels = plotPixels();
    }
    plotEachBar = false;
    bool same = batchedPixels == eachPixels;
    allSame = allSame && same;
    double b = median(batched) * 1000, e = median(each) * 1000;
    printf("   %d   %d   %d  | %9.2f  %8lu | %14.2f  %8lu | %6.2f  %9.1f | %s\n", logDomain, drawSeg, colour, b,
           batchedRequests, e, eachRequests, e / b, static_cast<double>(eachRequests) / batchedRequests,
           same ? "identical" : "DIFFERENT");
  }
  logDomain = drawSeg = colour = 1;
  uncoverPlot(v);
  unlink(list.c_str());
  unlink(lna.c_str());
  for (int i = 0; i < numPhones; i++) free(phones[i]);
  free(phones);
  free(lnaArray[0]);
  free(lnaArray);
  return allSame;
}

}  // namespace

int main(int argc, char **argv) {
  int repetitions = argc > 1 ? atoi(argv[1]) : 7;
  if (repetitions < 1) repetitions = 1;
  startDisplay();
  printf("lnascope redraw, median of %d runs each (times include reading the LNA file)\n", repetitions);
  bool same = benchPhones(54, repetitions);
  same = benchPhones(400, repetitions) && same;
  stopDisplay();
  printf("\n(requests include one XDrawString per phone name, the same in both ways)\n");
  printf("%s\n", same ? "all pictures identical" : "PICTURES DIFFER");
  return same ? 0 : 1;
}
