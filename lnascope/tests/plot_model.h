// What the plot window must show, worked out line by line: the guide lines,
// then frame after frame the black bars, the boundary and the red bar, each
// painted over what is there, with X's rules for the pixels of a line:
//   - a thin line (width 0) from (x0, y) to (x1, y) with butt caps covers
//     columns x0 to x1 of row y, both ends included;
//   - a wide line of width w covers the pixels whose centres (the integer
//     coordinates) lie inside the w-by-length rectangle round it, or on its
//     top or left edge: columns x0 to x1 - 1, rows y - w/2 to y - w/2 + w - 1;
//   - a dashed thin line with the dash list {1, 1} and offset 0 covers every
//     other pixel from its first one on.
// Also the window's pixels read back.
#ifndef LNASCOPE_TESTS_PLOT_MODEL_H
#define LNASCOPE_TESTS_PLOT_MODEL_H

// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "support/lna.h"

using Frame = std::vector<int>;  // one probability byte per phone

// Frames of n phones with every byte 255 (nothing drawn) except the given
// ones: {frame, phone, byte}.
struct Byte {
  int frame, phone, value;
};
std::vector<Frame> sparseFrames(int count, int phones, const std::vector<Byte> &bytes);

// Random frames in which one phone leads for a few frames at a time.
std::vector<Frame> randomFrames(int count, int phones, unsigned seed);

// Frames as a recogniser writes them: most bytes 255, some near 254, a
// leading phone near 0 for a few frames and a few rivals in between.
std::vector<Frame> peakedFrames(int count, int phones, unsigned seed);

// The bar width of byte b with rowPitch pixels per row, as the viewer's
// documentation gives it (0 is the thin line).
int definedWidth(int b, int rowPitch, bool logDomain);

struct Settings {
  int phones = 54;
  int width = 594, height = 378;
  bool logDomain = false, drawSeg = false, colour = false;
  int scale = 0;  // the frames the width holds (a live view's fixed scale); 0: the frames drawn fill it
};

// Where the band of frame f starts in a plot `width` pixels wide that holds
// `scale` frames: (width - 1) / scale in single precision, times f, rounded.
int modelColumn(int f, int scale, int width);

// A picture of '.' (background), '#' (black), 'r' (red) and '?' (anything
// else), row after row.
struct Picture {
  int width = 0, height = 0;
  std::string ink;
  char at(int x, int y) const { return ink[static_cast<size_t>(y) * width + x]; }
  // Which of the rows of column x hold the given ink.
  std::vector<int> rowsIn(int x, char what) const;
  std::vector<int> columnsIn(int y, char what) const;
};

Picture modelPlot(const Settings &s, const std::vector<Frame> &frames);

// The pixels of a window (or pixmap), classified by the pixel values of
// white, black and red in the default colour map.
Picture readPicture(Display *display, Drawable w);

// "" when equal, else where they differ first and how often.
std::string pictureDifference(const Picture &expected, const Picture &actual);

#endif
