// getLnaData, the viewer's redraw, on arbitrary LNA bytes, options and window
// sizes, without an X server: the Xlib and Xt calls that the drawing makes are
// defined here and draw into memory.  The plot window is a picture of '.'
// (background), '#' (black) and 'r' (red) that every line request paints with
// X's rules for the lines the viewer asks for (only horizontal and vertical
// ones are accepted):
//   - a thin solid line covers every pixel from its first point to its last;
//   - a thin dashed line covers, from its first point on, the pixels that
//     fall on the "on" dashes of its GC's dash list (X's default {4, 4}
//     unless the GC sets one) from its dash offset;
//   - a wide horizontal line of width w from x1 to x2 at y covers the
//     pixels whose centres lie in the rectangle [x1, x2) x [y - w/2, y + w/2)
//     (the top and left edges in, the bottom and right edges out).
// The names drawn in the label window are recorded.
//
// Input: the first eight bytes choose the number of phones (1 to 400), the
// flags (-log_lna, -draw_seg, -colour, -warn), the utterance (1 to 4), the
// plot size (the window's own N x floor(600/N) by N x floor(400/N), or any
// size up to 700 x 460, also lower than one pixel per phone), the name strip
// width, the screen depth, whether the label font exists (else "fixed"), its
// ascent, whether the plot draws line by line (the comparison drawing of the
// tests) or batched (the program's), whether the whole file is cut to whole
// records, a second run with other flags and another size, and -watch, with
// which the first run sees the file some bytes short of its end and the
// second run sees it whole; the rest is the LNA file, held in memory and
// opened by its /proc path.
//
// Checked against the picture worked out here from the definition, line by
// line in the order name, guide lines, then per frame the black bars, the
// boundary where the best phone changes and the red bar on the best phone:
//   - the plot window's pixels after each run equal that picture exactly
//     (the bar widths follow the byte rule, red is exactly on the best phone
//     of each frame, the boundaries exactly where the best phone changes);
//   - every line lies within the window's edges, and in the batched drawing
//     every line inks at least one pixel of the window;
//   - the names, their places, font and GC; black then red allocated once;
//   - the warning about the phone count (phone_count_model.h);
//     the messages for a monochrome screen, a missing label font and -warn;
//   - an exposure of the name strip draws the names again and nothing else;
//   - a file the reader refuses ends the run with the reader's status (1 for
//     a record cut short, 255 for too few utterances or 5000 frames); while
//     watching it ends nothing, is said, and the plot shows the frames of the
//     last file read whole (none before the first).
//
//   plot_fuzz -max_len=12000 -close_fd_mask=0 CORPUS
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "fatal_capture.h"
#include "lna_reader.h"
#include "phone_count_model.h"
#include "plot.h"
#include "viewer.h"
#include "viewer_state.h"

// The stand-in server and the model are the target's own work, not the code
// under test: their comparisons are left out of the fuzzer's coverage, which
// would otherwise spend most of the time on them.
#if defined(__clang__)
#define OWN_WORK __attribute__((no_sanitize("coverage")))
#else
#define OWN_WORK
#endif

namespace {

// ---------------------------------------------------------------------------
// The X server in memory.

const char *const labelFontName = "-misc-fixed-medium-*-normal-*-9-*-78-78-*-*-*-1";
const Window labelWindow = 11, plotWindow = 12;
const Colormap colourMap = 33;
const unsigned long blackPixel = 5, redPixel = 9;
const Font labelFontId = 101, fixedFontId = 102;

std::remove_pointer<_XPrivDisplay>::type displayRecord{};
Screen screen{};
Display *const display = reinterpret_cast<Display *>(&displayRecord);

// Stand-ins for the widgets; only their addresses are used.
char labelWidgetRecord, plotWidgetRecord, topWidgetRecord;
const Widget labelWidget = reinterpret_cast<Widget>(&labelWidgetRecord);
const Widget plotWidget = reinterpret_cast<Widget>(&plotWidgetRecord);
const Widget topWidget = reinterpret_cast<Widget>(&topWidgetRecord);

struct GcRecord {
  unsigned long mask;
  XGCValues values;
  bool released;
};

struct Text {
  int x, y;
  std::string text;
  GC gc;
  bool operator==(const Text &o) const { return x == o.x && y == o.y && text == o.text && gc == o.gc; }
};

struct Server {
  int plotWidth = 0, plotHeight = 0, labelWidth = 0, labelHeight = 0;
  std::string pixels;  // the plot window, row after row
  std::vector<Text> texts;
  std::vector<std::string> coloursAllocated;
  bool labelFontExists = true;
  XFontStruct labelFont{}, fixedFont{};
  std::vector<GcRecord> gcs;
  uintptr_t gcBase = 1;  // GC ids of earlier inputs are below this
  XtEventHandler handler = nullptr;
  bool batched = true;
  int linesDrawingNothing = 0;
};
Server server;

[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "plot_fuzz: %s\n", what);
  abort();
}

GcRecord &gcRecord(GC gc) {
  uintptr_t id = reinterpret_cast<uintptr_t>(gc);
  if (id < server.gcBase || id - server.gcBase >= server.gcs.size()) fail("a GC that was never obtained");
  GcRecord &r = server.gcs[id - server.gcBase];
  if (r.released) fail("a released GC is used");
  return r;
}

OWN_WORK void dot(int x, int y, char ink, int &inked) {
  if (x < 0 || y < 0 || x >= server.plotWidth || y >= server.plotHeight) return;
  server.pixels[static_cast<size_t>(y) * server.plotWidth + x] = ink;
  inked++;
}

OWN_WORK void drawLine(Drawable d, GC gc, int x1, int y1, int x2, int y2) {
  if (d != plotWindow) fail("a line outside the plot window");
  const GcRecord &g = gcRecord(gc);
  const XGCValues &v = g.values;
  const unsigned long foreground = g.mask & GCForeground ? v.foreground : 0;
  const char ink = foreground == blackPixel ? '#' : foreground == redPixel ? 'r' : 0;
  if (ink == 0) fail("a line neither black nor red");
  const int width = g.mask & GCLineWidth ? v.line_width : 0;
  const int style = g.mask & GCLineStyle ? v.line_style : LineSolid;
  if ((g.mask & GCCapStyle ? v.cap_style : CapButt) != CapButt) fail("a cap style other than CapButt");
  if (style != LineSolid && style != LineOnOffDash) fail("a double-dashed line");
  if (x1 != x2 && y1 != y2) fail("a line neither horizontal nor vertical");
  const int W = server.plotWidth, H = server.plotHeight;
  if (std::min({x1, x2, y1, y2}) < 0 || std::max(x1, x2) > W || std::max(y1, y2) > H) {
    fail("a line beyond the window's edges");
  }
  int inked = 0;
  if (width == 0) {
    const int on = g.mask & GCDashList ? v.dashes : 4, period = 2 * on;
    const int offset = g.mask & GCDashOffset ? v.dash_offset : 0;
    const int steps = std::max(abs(x2 - x1), abs(y2 - y1));
    const int dx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, dy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
    for (int k = 0; k <= steps; k++) {
      if (style == LineSolid || (k + offset) % period < on) dot(x1 + k * dx, y1 + k * dy, ink, inked);
    }
  } else {
    if (style != LineSolid || y1 != y2) fail("a wide line that is dashed or not horizontal");
    const int top = static_cast<int>(ceil(y1 - width / 2.0)), end = static_cast<int>(ceil(y1 + width / 2.0));
    for (int y = top; y < end; y++) {
      for (int x = std::min(x1, x2); x < std::max(x1, x2); x++) dot(x, y, ink, inked);
    }
  }
  if (inked == 0) server.linesDrawingNothing++;
}

void clearServer() {
  server.gcBase += server.gcs.size();
  server.gcs.clear();
  server.texts.clear();
  server.coloursAllocated.clear();
  server.handler = nullptr;
}

}  // namespace

// The calls of the drawing, as the X libraries declare them.

Display *XtDisplay(Widget w) {
  if (w != labelWidget && w != plotWidget && w != topWidget) fail("XtDisplay of an unknown widget");
  return display;
}

Window XtWindow(Widget w) {
  if (w == labelWidget) return labelWindow;
  if (w == plotWidget) return plotWindow;
  fail("XtWindow of an unknown widget");
}

void XtGetValues(Widget w, ArgList args, Cardinal count) {
  if (w != labelWidget && w != plotWidget) fail("XtGetValues of an unknown widget");
  for (Cardinal i = 0; i < count; i++) {
    Dimension *size = reinterpret_cast<Dimension *>(args[i].value);
    if (strcmp(args[i].name, XtNwidth) == 0) {
      *size = static_cast<Dimension>(w == plotWidget ? server.plotWidth : server.labelWidth);
    } else if (strcmp(args[i].name, XtNheight) == 0) {
      *size = static_cast<Dimension>(w == plotWidget ? server.plotHeight : server.labelHeight);
    } else {
      fail("XtGetValues of a resource other than the size");
    }
  }
}

GC XtGetGC(Widget w, XtGCMask mask, XGCValues *values) {
  if (w != labelWidget) fail("a GC of a widget other than the name strip");
  server.gcs.push_back(GcRecord{mask, *values, false});
  return reinterpret_cast<GC>(server.gcBase + server.gcs.size() - 1);
}

void XtReleaseGC(Widget, GC gc) {
  gcRecord(gc).released = true;
}

void XtAddEventHandler(Widget w, EventMask mask, _XtBoolean, XtEventHandler handler, XtPointer) {
  if (w != labelWidget || !(mask & ExposureMask)) fail("an event handler other than the name strip's exposure");
  server.handler = handler;
}

XFontStruct *XLoadQueryFont(Display *, _Xconst char *name) {
  if (strcmp(name, labelFontName) == 0) return server.labelFontExists ? &server.labelFont : nullptr;
  if (strcmp(name, "fixed") == 0) return &server.fixedFont;
  return nullptr;
}

// The fonts of this server say nothing of their slant or scaling: the
// label font, when it exists, is taken as it is (the choice between slanted
// and upright fonts is tested on a real server).
Atom XInternAtom(Display *, _Xconst char *, Bool onlyIfExists) {
  if (!onlyIfExists) fail("an atom made");
  return None;
}

Bool XGetFontProperty(XFontStruct *, Atom, unsigned long *) {
  fail("a font property of an atom that does not exist");
}

char *XGetAtomName(Display *, Atom) {
  fail("the name of an atom that does not exist");
}

int XFree(void *) {
  return 1;
}

int XFreeFont(Display *, XFontStruct *) {
  fail("a font freed");
}

Status XParseColor(Display *d, Colormap map, _Xconst char *name, XColor *colour) {
  if (d != display || map != colourMap) fail("a colour parsed in another colour map");
  *colour = XColor{};
  if (strcmp(name, "black") == 0) return 1;
  if (strcmp(name, "red") == 0) {
    colour->red = 0xFFFF;
    return 1;
  }
  return 0;
}

Status XAllocColor(Display *, Colormap map, XColor *colour) {
  if (map != colourMap) fail("a colour allocated in another colour map");
  server.coloursAllocated.push_back(colour->red == 0 ? "black" : "red");
  colour->pixel = colour->red == 0 ? blackPixel : redPixel;
  return 1;
}

int XClearWindow(Display *, Window w) {
  if (w == plotWindow) {
    server.pixels.assign(static_cast<size_t>(server.plotWidth) * server.plotHeight, '.');
  } else if (w == labelWindow) {
    server.texts.clear();
  } else {
    fail("XClearWindow of an unknown window");
  }
  return 1;
}

int XDrawString(Display *, Drawable d, GC gc, int x, int y, _Xconst char *text, int length) {
  if (d != labelWindow) fail("a name outside the name strip");
  gcRecord(gc);
  server.texts.push_back(Text{x, y, std::string(text, length), gc});
  return 1;
}

int XDrawSegments(Display *, Drawable d, GC gc, XSegment *segments, int count) {
  if (count <= 0) fail("a request of no lines");
  for (int i = 0; i < count; i++) drawLine(d, gc, segments[i].x1, segments[i].y1, segments[i].x2, segments[i].y2);
  return 1;
}

int XDrawLine(Display *, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
  drawLine(d, gc, x1, y1, x2, y2);
  return 1;
}

namespace {

// ---------------------------------------------------------------------------
// The model.

struct Settings {
  int phones = 54;
  int width = 594, height = 378, labelWidth = 30;
  int logDomain = 0, drawSeg = 0, colour = 0;
};

// The bar width of byte b with rowPitch pixels per row: (2p - 2) exp(-(b +
// 0.5)/24), the exponential in single precision, rounded; or in the log
// domain p (1 - b/255), b/255 in single precision, rounded.  Negative widths
// (a row pitch of 0) are thin lines, as 0 is.
OWN_WORK int definedWidth(int b, int rowPitch, int logDomain) {
  double w;
  if (logDomain) {
    float fraction = static_cast<float>(b) / 255.0f;
    w = floor(rowPitch * (1.0 - static_cast<double>(fraction)) + 0.5);
  } else {
    float e = static_cast<float>(exp(-(b + 0.5) / 24.0));
    float product = static_cast<float>(2 * rowPitch - 2) * e;
    w = floor(static_cast<double>(product) + 0.5);
  }
  return w < 0 ? 0 : static_cast<int>(w);
}

struct Canvas {
  int width, height;
  std::string ink;
  OWN_WORK void dot(int x, int y, char c) {
    if (x >= 0 && y >= 0 && x < width && y < height) ink[static_cast<size_t>(y) * width + x] = c;
  }
  // A bar from x0 to x1 on row y: the thin line both ends included; a wide
  // one x0 to x1 - 1, rows y - w/2 on, w of them.
  OWN_WORK void bar(int x0, int x1, int y, int w, char c) {
    if (w == 0) {
      for (int x = x0; x <= x1; x++) dot(x, y, c);
      return;
    }
    for (int row = y - w / 2; row < y - w / 2 + w; row++)
      for (int x = x0; x < x1; x++) dot(x, row, c);
  }
};

// The centre row of phone p.
OWN_WORK int centre(const Settings &s, int p) {
  return static_cast<int>(floor((p + 0.5) * s.height / s.phones + 0.5));
}

// The picture, into c (whose storage is kept from input to input).
OWN_WORK void modelPlot(const Settings &s, const std::vector<std::vector<uint8_t>> &frames, Canvas &c) {
  c.width = s.width;
  c.height = s.height;
  c.ink.assign(static_cast<size_t>(s.width) * s.height, '.');
  const int n = s.phones, rowPitch = s.height / n;
  for (int p = 0; p < n; p++) {
    for (int x = 0; x <= s.width; x += 2) c.dot(x, centre(s, p), '#');
  }
  const float step = frames.empty() ? 0 : static_cast<float>(s.width - 1) / static_cast<float>(frames.size());
  int lastBest = 0;
  for (size_t f = 0; f < frames.size(); f++) {
    int x0 = static_cast<int>(floor(static_cast<double>(step * static_cast<float>(f)) + 0.5));
    int x1 = static_cast<int>(floor(static_cast<double>(step * static_cast<float>(f + 1)) + 0.5));
    int least = 256, best = 0;
    for (int p = 0; p < n; p++) {
      int b = frames[f][p];
      if (b < 255) c.bar(x0, x1, centre(s, p), definedWidth(b, rowPitch, s.logDomain), '#');
      if (b < least) {
        least = b;
        best = p;
      }
    }
    if (s.drawSeg && best != lastBest) {
      for (int y = 0; y <= s.height; y += 2) c.dot(x0, y, '#');
      lastBest = best;
    }
    int b = frames[f][best];
    if (s.colour && b < 255) c.bar(x0, x1, centre(s, best), definedWidth(b, rowPitch, s.logDomain), 'r');
  }
}

// The utterance asked for, record by record: its frames (the bytes after
// each flag byte), or the status the reader ends with.
struct Reading {
  int status = -1;
  bool unflagged = false;  // the file ends before a flagged frame
  std::vector<std::vector<uint8_t>> frames;
};

OWN_WORK Reading readUtterance(const uint8_t *file, size_t size, int phones, int utterance) {
  Reading r;
  const size_t record = 1 + static_cast<size_t>(phones);
  if (size <= static_cast<size_t>(phones)) {  // no frame at all
    if (utterance > 1) r.status = 255;
    return r;
  }
  size_t at = 0;
  for (int passed = 0; passed < utterance - 1; at += record) {
    if (size - at < record) {
      r.status = 255;
      return r;
    }
    if (file[at] & 0x80) passed++;
  }
  for (;;) {
    if (at == size) {
      if (r.frames.empty() && utterance > 1) {
        r.status = 255;
      } else {
        r.unflagged = true;
      }
      return r;
    }
    if (size - at < record) {
      r.status = 1;
      return r;
    }
    r.frames.emplace_back(file + at + 1, file + at + record);
    bool last = (file[at] & 0x80) != 0;
    at += record;
    if (r.frames.size() == static_cast<size_t>(maxFrames)) {
      r.status = 255;
      return r;
    }
    if (last) return r;
  }
}

OWN_WORK std::vector<Text> modelNames(const Settings &s, const std::vector<std::string> &names, int ascent, GC gc) {
  std::vector<Text> texts;
  for (int p = 0; p < s.phones; p++) {
    int y = static_cast<int>(floor((p + 0.5) * s.height / s.phones + 0.5 * ascent + 0.5));
    texts.push_back(Text{s.labelWidth / 4, y, names[p], gc});
  }
  return texts;
}

// ---------------------------------------------------------------------------
// The runs.

// One redraw; returns the exit status, or -1 when it returned.
int redraw(const Settings &s, std::string &message) {
  server.plotWidth = s.width;
  server.plotHeight = s.height;
  server.labelWidth = s.labelWidth;
  server.labelHeight = s.height;
  logDomain = s.logDomain;
  drawSeg = s.drawSeg;
  colour = s.colour;
  server.linesDrawingNothing = 0;
  lnaExitHook = fuzz::jumpBack;
  const int status = fuzz::runCapturedWhole([] { getLnaData(); }, message);
  lnaExitHook = nullptr;
  return status;
}

void check(bool ok, const char *what) {
  if (!ok) fail(what);
}

// The plot and the names after a redraw that returned.
OWN_WORK void checkPicture(const Settings &s, const std::vector<std::vector<uint8_t>> &frames,
                           const std::vector<std::string> &names, int ascent) {
  static Canvas picture;
  modelPlot(s, frames, picture);
  const std::string &want = picture.ink;
  if (server.pixels != want) {
    size_t at = 0;
    while (want[at] == server.pixels[at]) at++;
    fprintf(stderr, "plot_fuzz: pixel (%zu, %zu) is '%c', expected '%c'\n", at % s.width, at / s.width,
            server.pixels[at], want[at]);
    fail("the plot differs from the picture");
  }
  check(!server.batched || server.linesDrawingNothing == 0, "a line that inks no pixel of the window");
  check(!server.texts.empty(), "no names drawn");
  GC labelGC = server.texts.empty() ? nullptr : server.texts[0].gc;
  const GcRecord &g = gcRecord(labelGC);
  const Font font = server.labelFontExists ? labelFontId : fixedFontId;
  check((g.mask & GCFont) && g.values.font == font, "the names in another font");
  check((g.mask & GCForeground) && g.values.foreground == blackPixel, "the names not in black");
  check(server.texts == modelNames(s, names, ascent, labelGC), "names drawn elsewhere or other names");

  // The name strip uncovered: its names again, the plot untouched.
  check(server.handler != nullptr, "no exposure handler on the name strip");
  XEvent event{};
  event.type = Expose;
  event.xexpose.count = 1;  // more exposures follow: wait for the last
  Boolean goOn = True;
  server.texts.clear();
  server.handler(labelWidget, nullptr, &event, &goOn);
  check(server.texts.empty(), "names drawn before the last exposure");
  event.xexpose.count = 0;
  server.handler(labelWidget, nullptr, &event, &goOn);
  check(server.texts == modelNames(s, names, ascent, labelGC), "an exposure draws other names");
  check(server.pixels == want, "an exposure of the name strip changes the plot");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  screen.cmap = colourMap;
  screen.root_depth = 24;
  displayRecord.default_screen = 0;
  displayRecord.nscreens = 1;
  displayRecord.screens = &screen;
  dataLabel = labelWidget;
  data = plotWidget;
  topLevel = topWidget;
  server.labelFont.fid = labelFontId;
  server.fixedFont.fid = fixedFontId;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  if (screen.cmap != colourMap) LLVMFuzzerInitialize(nullptr, nullptr);
  Settings first;
  const int n = 1 + (data[0] | (data[1] & 1) << 8) % maxNumPhones;
  first.phones = n;
  first.logDomain = (data[1] >> 1) & 1;
  first.drawSeg = (data[1] >> 2) & 1;
  first.colour = (data[1] >> 3) & 1;
  const bool warnOn = (data[1] >> 4) & 1;
  const bool wholeRecords = (data[1] >> 5) & 1;
  server.batched = !((data[1] >> 6) & 1);
  const bool secondRun = (data[1] >> 7) & 1;
  const int chosen = 1 + (data[2] & 3);
  screen.root_depth = data[2] & 4 ? 1 : 24;
  server.labelFontExists = !(data[2] & 8);
  const int ascent = data[2] >> 4;
  server.labelFont.max_bounds.ascent = static_cast<short>(ascent);
  server.fixedFont.max_bounds.ascent = static_cast<short>(ascent);
  if (data[3] & 1) {  // any size
    first.width = (data[4] | (data[3] & 6) << 7) % 701;
    first.height = (data[5] | (data[3] & 8) << 5) % 461;
  } else {  // the window's own
    first.width = n * (600 / n);
    first.height = n * (400 / n);
  }
  first.labelWidth = data[6];
  Settings second = first;
  second.logDomain ^= data[7] & 1;
  second.drawSeg ^= (data[7] >> 1) & 1;
  second.colour ^= (data[7] >> 2) & 1;
  if (data[7] & 8) {
    second.height = first.height * ((data[7] >> 4) + 1) / 16;
    second.width = std::max(first.width - (data[7] >> 4), 0);
  }
  const uint8_t *file = data + 8;
  size_t fileSize = size - 8;
  if (wholeRecords) fileSize -= fileSize % (1 + static_cast<size_t>(n));
  // While watching, the first run sees the file as it was some bytes short
  // of its end (being written), the second run sees it whole.
  const bool watchOn = (data[3] >> 4) & 1;
  const size_t shortBy = std::min(fileSize, static_cast<size_t>(data[3] >> 5) * 7);

  int fd = memfd_create("lna", 0);
  if (fd < 0) abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::vector<std::string> names;
  for (int p = 0; p < n; p++) names.push_back(p % 7 == 6 ? "" : "ph" + std::to_string(p));
  std::vector<char *> nameRows;
  for (std::string &name : names) nameRows.push_back(&name[0]);
  numPhones = n;
  phones = nameRows.data();
  lnaFile = path.c_str();
  warn = warnOn;
  utterance = chosen;
  fuzz::frameStore(n);
  clearServer();
  plotEachBar = !server.batched;
  plotForget();
  watching = watchOn;
  if (watchOn) {  // a first read of an empty file: no frames kept from earlier inputs
    utterance = 1;
    lnaChanged();
    if (readLna() != 0) fail("an empty file read as frames");
    utterance = chosen;
  }

  std::string setUpMessages;
  if (screen.root_depth < 2) setUpMessages += "Sorry, really likes color.  Will do the best we can ...\n";
  if (!server.labelFontExists)
    setUpMessages += std::string("Can't open ") + labelFontName + " font\nUsing font \"fixed\".\n";

  std::vector<std::vector<uint8_t>> shown;  // the frames of the last complete read while watching
  for (int run = 0; run < (secondRun ? 2 : 1); run++) {
    const size_t length = watchOn && run == 0 ? fileSize - shortBy : fileSize;
    if (ftruncate(fd, 0) != 0 || (length > 0 && pwrite(fd, file, length, 0) != static_cast<ssize_t>(length))) abort();
    lnaChanged();
    const Reading want = readUtterance(file, length, n, chosen);
    std::string warning = model::phoneCountWarning(file, length, n, path);
    const std::string countWarning = warning;
    if (want.status == -1 && want.unflagged && warnOn) {
      warning += "Warning: end-of-utterance flag not observed: " + path + ": end of file\n";
    }
    const std::string before = run == 0 ? setUpMessages : "";
    std::string message;
    const int status = redraw(run == 0 ? first : second, message);
    check(server.coloursAllocated == std::vector<std::string>{"black", "red"}, "not black then red, once each");
    if (watchOn) {
      // nothing ends the program; a file the reader refuses is said and
      // leaves the last complete picture
      check(status == -1, "the program ends while watching");
      if (want.status == -1) {
        shown = want.frames;
        check(message == before + warning, "other messages");
      } else {
        const std::string said = before + countWarning;
        check(message.size() > said.size() && message.compare(0, said.size(), said) == 0, "a problem not said");
      }
    } else {
      check(status == want.status, "the reader's outcome differs from the file's");
      if (status != -1) break;
      shown = want.frames;
      check(message == before + warning, "other messages");
    }
    checkPicture(run == 0 ? first : second, shown, names, ascent);
  }
  watching = 0;
  plotEachBar = false;
  phones = nullptr;
  close(fd);
  return 0;
}
