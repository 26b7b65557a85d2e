// What the plot draws for a stretch of frames, worked out without a display:
// the widths of the bars and the lines that give the picture, by colour and
// width.  plot.cpp obtains the GCs and sends the lines.
#ifndef LNASCOPE_PLOT_LINES_H
#define LNASCOPE_PLOT_LINES_H

#include <X11/Xlib.h>  // XSegment only

#include <vector>

// The width of the bar for byte value b (0 to 254) in a plot of rowPitch
// pixels per phone row; 0 is the one-pixel thin line.  logDomain 0: the
// width follows the probability exp(-(b + 0.5) / 24); 1: it falls linearly
// with the byte.  Never negative, also for a row pitch of 0.
int barWidth(int b, int rowPitch, int logDomain);

// The bars of one row pitch and domain.  The numbers of pixel rows the bars
// cover are numbered from the fewest up as levels 1, 2, ...; level 0 is no
// bar.  There are at most 255 of them, one per drawn byte.  Byte 255 is
// never drawn as a bar: it stands for the dashed lines (width 0).
struct BarLevels {
  int rowPitch = -1;
  int logDomain = -1;
  int width[256] = {};
  unsigned char level[256] = {};  // 0 for byte 255
  unsigned char thin[256] = {};   // 1 where the bar is the thin line
  int levels = 0;
  bool thinLevel = false;  // level 1 covers the centre row alone
  // The width falls as the byte grows: the bytes from thinFrom to 254 are
  // drawn as the thin line.
  int thinFrom = 255;
  int levelByte[256] = {};   // the byte whose GC draws a level's lines: the narrowest of the level
  int levelWidth[256] = {};  // that byte's width
  int levelRows[256] = {};   // the rows of a level's lines: from the centre + levelTop on
  int levelTop[256] = {};
};

// Fills l for the row pitch and domain (nothing to do when it holds them).
void computeBarLevels(BarLevels &l, int rowPitch, int logDomain);

// The lines of a plot: the dashed ones (guide lines and boundaries, drawn
// with byte 255's GC), then black and red by level (drawn with the GC of
// levelByte[level]).  Black goes before red.
struct PlotLines {
  std::vector<XSegment> dashed;
  std::vector<std::vector<XSegment>> black, red;
};

// The lines that draw frames[0] to frames[numFrames - 1] (phones bytes
// each) into a plot of width x height pixels, with segment boundaries and the
// best phone in red as the flags say; the frames' bands are those of an
// utterance of `scale` frames (frame_view.h): with scale equal to numFrames
// they fill the plot, with more (a live view's fixed time scale) they fill
// its left part.  The same pixels as drawing every guide line, bar,
// boundary and red bar one after the other.
void planPlot(PlotLines &lines, const BarLevels &levels, const unsigned char *const *frames, int numFrames, int scale,
              int phones, int width, int height, bool drawSeg, bool colour);

#endif
