#include "word_strip.h"

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include <algorithm>
#include <string>

#include "frame_view.h"
#include "plot.h"
#include "viewer.h"
#include "widget_size.h"
#include "word_layout.h"
#include "word_reader.h"

const char *const shadeNames[5] = {"gray90", "gray80", "gray70", "gray60", "gray50"};

namespace {

const char *const wordFontName = "fixed";
const unsigned long gcMask = GCForeground | GCLineWidth | GCLineStyle;

// Set up by the first draw, for the life of the strip.
bool ready = false;
XFontStruct *font = nullptr;  // null: the server has no "fixed"; the boxes are drawn without text
GC textGC = nullptr, lineGC = nullptr, boundsGC = nullptr;
GC shadeGC[5] = {};

void forgetStrip(Widget, XtPointer, XtPointer) {
  ready = false;
  font = nullptr;
}

void stripExposed(Widget, XtPointer, XEvent *event, Boolean *) {
  if (event->type == Expose && event->xexpose.count == 0) drawWordStrip();
}

GC obtain(const char *colourName, bool withFont) {
  XGCValues values{};
  values.foreground = assignColor(colourName).pixel;
  values.line_width = 0;
  values.line_style = LineSolid;
  unsigned long mask = gcMask;
  if (withFont && font != nullptr) {
    values.font = font->fid;
    mask |= GCFont;
  }
  return XtGetGC(wordStrip, mask, &values);
}

void setUp() {
  ready = true;
  font = XLoadQueryFont(XtDisplay(wordStrip), wordFontName);
  textGC = obtain("black", true);
  lineGC = obtain("black", false);
  boundsGC = obtain("blue", false);
  for (int s = 0; s < 5; s++) shadeGC[s] = obtain(shadeNames[s], false);
  XtAddEventHandler(wordStrip, ExposureMask, False, stripExposed, nullptr);
  XtAddCallback(wordStrip, XtNdestroyCallback, forgetStrip, nullptr);
}

void drawBox(Display *d, Window w, const WordBox &b, bool final) {
  const int top = b.row * wordRowHeight + 1, height = wordRowHeight - 2;
  if (final) {
    // the boundary columns stay white, so that touching words stay apart
    const int left = b.x1 - b.x0 >= 2 ? b.x0 + 1 : b.x0;
    const int width = b.x1 - b.x0 >= 2 ? b.x1 - b.x0 - 1 : 1;
    XFillRectangle(d, w, shadeGC[confidenceShade(b.word->confidence)], left, top, width, height);
  } else {
    XDrawRectangle(d, w, lineGC, b.x0, top, b.x1 - b.x0, height - 1);
  }
  if (font != nullptr && b.chars > 0) {
    const int baseline = top + (height + font->max_bounds.ascent - font->max_bounds.descent) / 2;
    XDrawString(d, w, textGC, b.textX, baseline, b.word->text.data(), b.chars);
  }
}

int charWidth() {
  return font != nullptr ? font->max_bounds.width : 0;
}

// A mark at every whole second of the utterance among the frames shown,
// with the second written beside it (a live view marks the seconds of the
// frames to come too, up to the right edge).
void drawSeconds(Display *d, Window w, int width) {
  const int top = 2 * wordRowHeight;
  const int framesPerSecond = 1000 / frameMs;
  if (framesPerSecond < 1 || shownRange.count <= 0) return;
  const int last = shownRange.first + std::max(shownRange.count, shownScale);
  for (int s = (shownRange.first + framesPerSecond - 1) / framesPerSecond; s * framesPerSecond <= last; s++) {
    const int x = bandStart(s * framesPerSecond - shownRange.first, shownScale, width);
    XDrawLine(d, w, lineGC, x, top, x, top + 4);
    if (font == nullptr) continue;
    const std::string text = std::to_string(s) + " s";
    // a mark too near the right edge for its text goes without it
    if (x + 2 + charWidth() * static_cast<int>(text.size()) > width) continue;
    XDrawString(d, w, textGC, x + 2, top + 2 + font->max_bounds.ascent, text.data(), static_cast<int>(text.size()));
  }
}

}  // namespace

int confidenceShade(double c) {
  if (c < 0) return 4;
  const int shade = static_cast<int>(c * 5);
  return shade < 0 ? 0 : shade > 4 ? 4 : shade;
}

void drawWordStrip() {
  if (wordStrip == nullptr) return;
  if (!ready) setUp();
  Display *d = XtDisplay(wordStrip);
  Window w = XtWindow(wordStrip);
  XClearWindow(d, w);
  const int width = widgetWidth(wordStrip);
  const WordUtterance *u = wordsShown();
  if (u != nullptr) {
    for (const WordBox &b : layOutWords(*u, shownRange, shownScale, width, charWidth()))
      drawBox(d, w, b, u->final || !u->described);
  }
  drawSeconds(d, w, width);
}

void drawWordBounds() {
  if (wordStrip == nullptr) return;
  if (!ready) setUp();
  const WordUtterance *u = wordsShown();
  if (u == nullptr) return;
  Display *d = XtDisplay(data);
  Window w = XtWindow(data);
  const int width = widgetWidth(data), height = widgetHeight(data);
  for (const Word &word : u->words) {
    int x0 = 0, x1 = 0;
    if (!frameColumns(word.first, word.last, shownRange, shownScale, width, &x0, &x1)) continue;
    XDrawLine(d, w, boundsGC, x0, 0, x0, height);
    XDrawLine(d, w, boundsGC, x1, 0, x1, height);
  }
}
