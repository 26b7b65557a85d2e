// getLnaData, the viewer's redraw, on arbitrary LNA bytes, options and window
// sizes, without an X server: the Xlib and Xt calls that the drawing makes
// draw into memory (fake_x_server.h).
//
// Input: the first eight bytes choose the number of phones (1 to 400), the
// flags (-log_lna, -draw_seg, -colour, -warn), the utterance (1 to 4), the
// plot size (the window's own N x floor(600/N) by N x floor(400/N), or any
// size up to 700 x 460, also lower than one pixel per phone), the name strip
// width, the screen depth, whether the label font exists (else "fixed"), its
// ascent, whether the plot is drawn again line by line after the program's
// batched drawing (the tests' reference drawing, each_bar_plot.h), whether the whole file is cut to whole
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

#include "each_bar_plot.h"
#include "fake_x_server.h"
#include "fatal_capture.h"
#include "lna_reader.h"
#include "phone_count_model.h"
#include "plot.h"
#include "viewer.h"
#include "viewer_state.h"

using namespace fakex;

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
  const int status = fuzz::runCapturedWhole(
      [] {
        getLnaData();
        if (!server.batched) drawPlotEachBar();
      },
      message);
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
  setUpServer();
  dataLabel = labelWidget;
  data = plotWidget;
  topLevel = topWidget;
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
  destroyPlot();  // the last input's viewer goes: its drawing state with it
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
    // (the reference drawing, when it ran, asks for its own pixels once)
    const std::vector<std::string> once = {"black", "red"}, twice = {"black", "red", "black", "red"};
    check(server.coloursAllocated == once || (!server.batched && server.coloursAllocated == twice),
          "not black then red, once each");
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
  phones = nullptr;
  close(fd);
  return 0;
}
