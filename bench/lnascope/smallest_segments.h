// The smallest segment list found for a picture of the plot: the lines that
// the plain line by line drawing sends, merged per GC (same colour, width and
// style) and row into maximal runs, joined across columns that end up inked
// anyway, cut where a red line would cover a pixel that ends up black, and
// thinned by dropping every line whose pixels all end up in another colour or
// are drawn by the lines kept.  The dropping is greedy, smallest lines first,
// so the list is not proven the smallest there is; the benchmark draws it and
// checks that it gives the same pixels.
#ifndef BENCH_LNASCOPE_SMALLEST_SEGMENTS_H
#define BENCH_LNASCOPE_SMALLEST_SEGMENTS_H

#include <X11/Xlib.h>
#include <stddef.h>

#include <vector>

// A picture of the plot window: 0 background, 1 black, 2 red per pixel.
struct Ink {
  int width = 0, height = 0;
  std::vector<unsigned char> at;
  unsigned char pixel(int x, int y) const { return at[static_cast<size_t>(y) * width + x]; }
};

struct LineClass {
  bool red;
  bool dashed;  // the dashed guide lines and boundaries, width 0
  int width;
};

struct ClassSegments {
  LineClass line;
  std::vector<XSegment> segments;
};

struct PlotFlags {
  bool logDomain, drawSeg, colour;
};

// The lines that the line by line drawing of frames (rows of numPhones bytes)
// sends, per class, in a plot of width x height; and the same lines reduced
// against the final picture.
std::vector<ClassSegments> lineByLineSegments(const unsigned char *const *frames, int numFrames, int numPhones,
                                              int width, int height, PlotFlags flags);
std::vector<ClassSegments> smallestSegments(const std::vector<ClassSegments> &lineByLine, const Ink &final);

// What sending the classes takes: one PolySegment request per class that has
// segments (12 bytes of header, 16 in the big-requests form) and 8 bytes per
// segment.
size_t segmentCount(const std::vector<ClassSegments> &classes);
size_t requestBytes(const std::vector<ClassSegments> &classes);

#endif
