// The redraw of lnascope: what it costs the client and what it sends the X
// server, on a virtual display that this program starts itself (Xvfb
// -displayfd; stopped at the end).
//
// Cases: utterances of 4999 frames (the most a file may hold) for 40, 54 and
// 400 phones, of four kinds:
//   peaked    like a recogniser's output: a leading phone for a few frames
//             at a time with a byte near 0, a few rivals, some bytes near 254
//             and most at 255 (never drawn);
//   example   the bundled example file, repeated to 4999 frames; at 400
//             phones its 54 columns fill the rows again and again, each copy
//             shifted in time;
//   uniform   a leading phone near 0, every other byte from 40 to 255 spread
//             evenly (no 255 at all: the worst case for the bytes sent).
// Every case is drawn with all eight combinations of Log-Domain, Segment and
// Colour, alternately by each drawing: the earlier one (when built in, see
// CMakeLists.txt), the current one, and one request per line in the order of
// the picture.  For each it prints the median over the repetitions of
//   ms    from the call to the server having drawn it all (XSync): the time
//         from a click on Display to the new pixels, less the event's way in;
//   cpu   the client's own processor time for the redraw;
//   req   X requests sent, and KB the bytes sent (Xlib's flush hook sees every
//         byte handed to the connection; the XSync is not counted);
// and, for the same picture, the bytes of the smallest segment list found
// (smallest_segments.h) with the ratio of the current drawing's bytes to it:
// whole redraw (names and clearing included on both sides) and segments
// only.  Every picture is compared pixel for pixel with the line by line one,
// the smallest list's too.  Last, it uncovers the plot so that the server
// sends several Expose events and counts the redraws.
//
//   lnascope_plot_bench [repetitions [case [drawing]]]
//
// (default 7 repetitions; a case is e.g. "400 peaked"; a drawing, "earlier",
// "current" or "line", runs alone, without the pixel checks, for a profiler)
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
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "bench_viewer.h"
#include "callbacks.h"
#include "command_line.h"
#include "each_bar_plot.h"
#include "lna_reader.h"
#include "plot.h"
#include "smallest_segments.h"
#include "support/bench.h"
#include "support/files.h"
#include "support/lna.h"
#include "support/xvfb.h"
#include "viewer.h"
#include "widgets.h"
#include "wire_log.h"

#ifdef LNASCOPE_BENCH_BASELINE
void baselineGetLnaData();
// Drawings that keep their state until told to forget it give this; the
// others forget it when the plot goes.
void baselinePlotForget() __attribute__((weak));
#endif

namespace {

using namespace bench;

double seconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string tempPath(const char *name) {
  return "/tmp/lnascope-bench-" + std::to_string(getpid()) + "-" + name;
}

// A leading phone near 0 that changes every few frames, every other byte
// spread evenly from 40 to 255.
Frames uniformFrames(int phones, unsigned seed) {
  std::mt19937 random(seed);
  Frames frames(benchFrames, std::vector<unsigned char>(phones));
  int leader = 0;
  for (auto &frame : frames) {
    if (random() % 8 == 0) leader = static_cast<int>(random() % phones);
    for (int p = 0; p < phones; p++) frame[p] = p == leader ? random() % 30 : 40 + random() % 216;
  }
  return frames;
}

// The bundled example, repeated; 54 columns, so at other phone counts the
// columns repeat across the rows, each copy later by 37 frames.
Frames exampleFrames(int phones) {
  FILE *file = fopen(LNASCOPE_EXAMPLE_LNA, "rb");
  if (file == nullptr) {
    perror(LNASCOPE_EXAMPLE_LNA);
    exit(1);
  }
  const int columns = 54;
  Frames source;
  std::vector<unsigned char> record(columns + 1);
  while (fread(record.data(), 1, record.size(), file) == record.size())
    source.emplace_back(record.begin() + 1, record.end());
  fclose(file);
  Frames frames(benchFrames, std::vector<unsigned char>(phones));
  for (int f = 0; f < benchFrames; f++)
    for (int p = 0; p < phones; p++) frames[f][p] = source[(f + 37 * (p / columns)) % source.size()][p % columns];
  return frames;
}

// The viewer in this process, without its keys: the drawing is measured.
class Viewer : public BenchViewer {
 public:
  Viewer(int phones, const std::string &list, const std::string &lna)
      : BenchViewer({"-num_phones", std::to_string(phones), "-ortho_file", list, "-lna_file", lna}, false) {}
};

enum Drawing { earlier, current, lineByLine };
const char *const drawingNames[] = {"earlier", "current", "line by line"};

void draw(Drawing which) {
#ifdef LNASCOPE_BENCH_BASELINE
  if (which == earlier) {
    baselineGetLnaData();
    return;
  }
#endif
  if (which == lineByLine) {
    drawPlotEachBar();
  } else {
    getLnaData();
  }
}

int redraws = 0;
void countRedraw() {
  redraws++;
}

struct Measure {
  double ms = 0, cpu = 0;
  size_t requests = 0, bytes = 0, segmentBytes = 0, segments = 0;
  // segments that draw nothing, and the others sent again with the same GC
  size_t emptyWide = 0, repeated = 0;
};

// The width of the line GCs the drawing uses, by GC id: the GCs are shared
// (XtGetGC), so asking for the same values gives the same ones while the
// drawing holds them.
std::map<unsigned long, int> lineWidths() {
  std::map<unsigned long, int> widths;
  XGCValues values{};
  values.line_style = LineSolid;
  values.cap_style = CapButt;
  values.join_style = JoinRound;
  Display *d = XtDisplay(data);
  Colormap map = DefaultColormap(d, DefaultScreen(d));
  for (const char *name : {"black", "red"}) {
    XColor colour;
    XParseColor(d, map, name, &colour);
    XAllocColor(d, map, &colour);
    values.foreground = colour.pixel;
    for (int w = 1; w <= 800; w++) {
      values.line_width = w;
      GC gc = XtGetGC(dataLabel, GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle, &values);
      widths[XGContextFromGC(gc)] = w;
      XtReleaseGC(dataLabel, gc);
    }
  }
  return widths;
}

Measure measure(Drawing which, WireLog &wire, const std::map<unsigned long, int> &widths) {
  Display *d = XtDisplay(data);
  XSync(d, False);
  Measure m;
  wire.start();
  double start = seconds(CLOCK_MONOTONIC), cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
  draw(which);
  wire.stop();
  m.cpu = (seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1000;
  XSync(d, False);
  m.ms = (seconds(CLOCK_MONOTONIC) - start) * 1000;
  const auto &bytes = wire.bytes();
  m.bytes = bytes.size();
  std::map<unsigned long, std::vector<unsigned long long>> seen;
  for (const WireRequest &r : wire.requests()) {
    m.requests++;
    if (r.opcode != polySegmentOpcode) continue;
    m.segmentBytes += r.length;
    size_t n = WireLog::segmentCount(r);
    m.segments += n;
    unsigned long gc = WireLog::gcOf(bytes, r);
    auto width = widths.find(gc);
    const short *s = WireLog::segments(bytes, r);
    for (size_t i = 0; i < n; i++, s += 4) {
      if (width != widths.end() && s[0] == s[2] && s[1] == s[3]) {
        m.emptyWide++;
        continue;
      }
      unsigned long long key = 0;
      memcpy(&key, s, sizeof key);
      seen[gc].push_back(key);
    }
  }
  for (auto &entry : seen) {
    auto &keys = entry.second;
    std::sort(keys.begin(), keys.end());
    m.repeated += keys.size() - (std::unique(keys.begin(), keys.end()) - keys.begin());
  }
  return m;
}

Ink plotInk() {
  Display *d = XtDisplay(data);
  Dimension w = 0, h = 0;
  XtVaGetValues(data, XtNwidth, &w, XtNheight, &h, nullptr);
  Colormap map = DefaultColormap(d, DefaultScreen(d));
  auto pixel = [&](const char *name) {
    XColor screen, exact;
    XAllocNamedColor(d, map, name, &screen, &exact);
    return screen.pixel;
  };
  const unsigned long black = pixel("black"), red = pixel("red"), white = pixel("white");
  XImage *image = XGetImage(d, XtWindow(data), 0, 0, w, h, AllPlanes, ZPixmap);
  Ink ink;
  ink.width = w;
  ink.height = h;
  ink.at.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned long v = XGetPixel(image, x, y);
      ink.at[static_cast<size_t>(y) * w + x] = v == white ? 0 : v == black ? 1 : v == red ? 2 : 3;
    }
  XDestroyImage(image);
  return ink;
}

// Draws the classes into the cleared plot with GCs of the bench's own:
// black first, then red.
void drawClasses(const std::vector<ClassSegments> &classes) {
  Display *d = XtDisplay(data);
  Window w = XtWindow(data);
  Colormap map = DefaultColormap(d, DefaultScreen(d));
  XClearWindow(d, w);
  for (bool red : {false, true}) {
    XColor colour;
    XParseColor(d, map, red ? "red" : "black", &colour);
    XAllocColor(d, map, &colour);
    for (const ClassSegments &cs : classes) {
      if (cs.line.red != red || cs.segments.empty()) continue;
      XGCValues v{};
      v.foreground = colour.pixel;
      v.line_width = cs.line.width;
      v.line_style = cs.line.dashed ? LineOnOffDash : LineSolid;
      v.cap_style = CapButt;
      v.join_style = JoinRound;
      v.dashes = 1;
      v.dash_offset = 0;
      GC gc = XCreateGC(
          d, w, GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle | GCDashList | GCDashOffset, &v);
      XDrawSegments(d, w, gc, const_cast<XSegment *>(cs.segments.data()), static_cast<int>(cs.segments.size()));
      XFreeGC(d, gc);
    }
  }
  XSync(d, False);
}

using bench::median;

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
  afterRedraw = countRedraw;
  int runs = redraws;
  XDestroyWindow(d, outer);
  v.settle();
  afterRedraw = nullptr;
  printf("  uncovering: %d Expose events, %d redraw(s), %d read(s) of the LNA file\n", exposeEvents, redraws - runs,
         redraws - runs);
  XDestroyWindow(d, inner);
  v.settle();
}

struct Case {
  int phones;
  const char *kind;
};

Frames framesOf(const Case &c) {
  std::string kind = c.kind;
  if (kind == "peaked") return peakedFrames(c.phones, c.phones);
  if (kind == "example") return exampleFrames(c.phones);
  return uniformFrames(c.phones, c.phones);
}

#ifdef LNASCOPE_BENCH_BASELINE
std::vector<Drawing> drawings = {earlier, current, lineByLine};
#else
std::vector<Drawing> drawings = {current, lineByLine};
#endif

bool benchCase(const Case &c, int repetitions) {
  std::string list = tempPath("phones"), lna = tempPath("lna");
  std::string names;
  for (int p = 0; p < c.phones; p++) names += "p" + std::to_string(p) + "\n";
  writeFile(list, names);
  writeFile(lna, lnaBytes(framesOf(c)));
  bool allSame = true;
  {
#ifdef LNASCOPE_BENCH_BASELINE
    if (baselinePlotForget != nullptr) baselinePlotForget();  // the earlier drawing starts afresh too
#endif
    Viewer v(c.phones, list, lna);
    WireLog wire(XtDisplay(data));
    printf("\n%d phones x %d frames, %s (plot %dx%d)\n", c.phones, benchFrames, c.kind, plotWidth(c.phones),
           plotHeight(c.phones));
    printf("  log seg col |");
    for (Drawing d : drawings) printf(" %-34s |", drawingNames[d]);
    printf(" smallest KB | current/smallest | pixels\n");
    printf("              |");
    for (size_t i = 0; i < drawings.size(); i++) printf("     ms    cpu     req       KB waste |");
    printf("  all   segs |   all  segs      |\n");
    for (int flags = 0; flags < 8; flags++) {
      logDomain = (flags >> 2) & 1;
      drawSeg = (flags >> 1) & 1;
      colour = flags & 1;
      std::map<Drawing, std::vector<double>> ms, cpu;
      std::map<Drawing, Measure> last;
      std::map<Drawing, Ink> ink;
      std::map<unsigned long, int> widths;
      for (int r = 0; r <= repetitions; r++) {  // the first round warms up
        // the GCs of these flags exist from the first round on
        if (r == 1) widths = lineWidths();
        for (Drawing d : drawings) {
          Measure m = measure(d, wire, widths);
          if (r > 0) {
            ms[d].push_back(m.ms);
            cpu[d].push_back(m.cpu);
          } else {
            ink[d] = plotInk();
          }
          last[d] = m;
        }
      }
      if (drawings.size() == 1) {
        printf("   %d   %d   %d  | %6.2f %6.2f %7zu %8.1f\n", logDomain, drawSeg, colour, median(ms[drawings[0]]),
               median(cpu[drawings[0]]), last[drawings[0]].requests, last[drawings[0]].bytes / 1000.0);
        continue;
      }
      // the smallest list for the line by line picture, drawn and compared
      int frames = readLna();
      Dimension w = 0, h = 0;
      XtVaGetValues(data, XtNwidth, &w, XtNheight, &h, nullptr);
      std::vector<ClassSegments> all =
          lineByLineSegments(lnaArray, frames, numPhones, w, h, {logDomain != 0, drawSeg != 0, colour != 0});
      std::vector<ClassSegments> smallest = smallestSegments(all, ink[lineByLine]);
      drawClasses(smallest);
      std::string differing = plotInk().at == ink[lineByLine].at ? "" : " smallest";
      for (Drawing d : drawings)
        if (ink[d].at != ink[lineByLine].at) differing += std::string(" ") + drawingNames[d];
      bool same = differing.empty();
      allSame = allSame && same;

      printf("   %d   %d   %d  |", logDomain, drawSeg, colour);
      for (Drawing d : drawings) {
        const Measure &m = last[d];
        printf(" %6.2f %6.2f %7zu %8.1f %5.0f%% |", median(ms[d]), median(cpu[d]), m.requests, m.bytes / 1000.0,
               m.segments ? 100.0 * (m.emptyWide + m.repeated) / m.segments : 0.0);
      }
      const Measure &now = last[current];
      size_t smallestSegmentBytes = requestBytes(smallest);
      size_t smallestAll = now.bytes - now.segmentBytes + smallestSegmentBytes;
      printf(" %6.1f %6.1f | %5.3f %5.3f      | %s\n", smallestAll / 1000.0, smallestSegmentBytes / 1000.0,
             static_cast<double>(now.bytes) / smallestAll, static_cast<double>(now.segmentBytes) / smallestSegmentBytes,
             same ? "identical" : ("DIFFERENT:" + differing).c_str());
      fflush(stdout);
    }
    logDomain = drawSeg = colour = 1;
    uncoverPlot(v);
  }
  unlink(list.c_str());
  unlink(lna.c_str());
  return allSame;
}

}  // namespace

int main(int argc, char **argv) {
  int repetitions = argc > 1 ? atoi(argv[1]) : 7;
  if (repetitions < 1) repetitions = 1;
  std::string only = argc > 2 ? argv[2] : "";
  if (argc > 3) {
    std::string alone = argv[3];
    drawings = {alone == "earlier" ? earlier : alone == "current" ? current : lineByLine};
  }
  Xvfb server;
  ScratchFolder resources;
  if (!server.start()) return 1;
  useDisplayWithoutResources(server.display(), resources.path());
  printf("lnascope redraw, median of %d runs each (times include reading the LNA file)\n", repetitions);
  printf("waste: segments sent that draw nothing (wide, no length) or again with the same GC\n");
  const Case cases[] = {{40, "peaked"},  {54, "peaked"},   {54, "example"}, {54, "uniform"},
                        {400, "peaked"}, {400, "example"}, {400, "uniform"}};
  bool same = true;
  for (const Case &c : cases) {
    if (!only.empty() && only != std::to_string(c.phones) + " " + c.kind) continue;
    same = benchCase(c, repetitions) && same;
  }
  printf("\n%s\n", same ? "all pictures identical" : "PICTURES DIFFER");
  return same ? 0 : 1;
}
