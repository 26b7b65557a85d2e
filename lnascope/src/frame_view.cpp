/*
 * Works out which frames the plot shows and maps plot pixels back to frames and phones. The zoom
 * and scroll functions edit a FrameView in place and return whether it changed, so callers redraw
 * only then. The stored stretch may lie past the frames that exist; shownFrames fits it to the
 * current total at each call. liveFrames pages a growing utterance in steps of half the scale, and
 * frameAtColumn inverts bandStart by bisection.
 */
#include "frame_view.h"

#include <math.h>

#include <algorithm>

FrameRange shownFrames(const FrameView &view, int total) {
  FrameRange r;
  if (!view.zoomed || total <= 0) {
    r.count = std::max(total, 0);
    return r;
  }
  // Cut first, then move back: with total 10 and a wanted stretch of 8 and 4, count stays 4 and
  // first becomes 6.
  r.count = std::min(std::max(view.count, 1), total);
  r.first = std::min(std::max(view.first, 0), total - r.count);
  return r;
}

bool zoomView(FrameView &view, int total, bool in, int x, int width) {
  const FrameRange shown = shownFrames(view, total);
  if (shown.count == 0) return false;
  // Halving rounds up (5 frames give 3); doubling stops at total.
  const int count = in ? std::max(1, (shown.count + 1) / 2) : std::min(total, shown.count * 2);
  if (count == shown.count) return false;
  if (count >= total) return wholeView(view);
  // The pointer's place across the plot, as a share of its width, and the
  // frame position there.
  const double share = width > 1 ? std::min(std::max(static_cast<double>(x) / (width - 1), 0.0), 1.0) : 0.5;
  const double position = shown.first + share * shown.count;
  view.zoomed = true;
  view.count = count;
  // Keeps the position under x: shown 0 and 8, width 101, x 50 give share 0.5 and position 4;
  // zooming in to 4 frames gives first 2.
  view.first = std::min(std::max(static_cast<int>(floor(position - share * count + 0.5)), 0), total - count);
  return true;
}

bool zoomLiveView(FrameView &view, FrameRange shown, int scale, int total, bool in, int x, int width) {
  if (total <= 0 || scale <= 0) return false;
  const double share = width > 1 ? std::min(std::max(static_cast<double>(x) / (width - 1), 0.0), 1.0) : 0.5;
  const double position = shown.first + share * scale;
  // Unlike zoomView, this always reports a change once total and scale are positive.
  const int count = std::min(total, in ? std::max(1, (scale + 1) / 2) : scale * 2);
  view.zoomed = true;
  view.count = count;
  view.first = std::min(std::max(static_cast<int>(floor(position - share * count + 0.5)), 0), total - count);
  return true;
}

bool scrollView(FrameView &view, int total, int direction) {
  if (!view.zoomed) return false;
  const FrameRange shown = shownFrames(view, total);
  const int step = std::max(1, shown.count / 10);
  const int first = std::min(std::max(shown.first + direction * step, 0), std::max(total - shown.count, 0));
  if (first == shown.first) return false;
  view.first = first;
  view.count = shown.count;
  return true;
}

FrameRange liveFrames(int total, int scale) {
  FrameRange r;
  if (total <= 0) return r;
  if (scale <= 0 || total <= scale) {
    r.count = total;
    return r;
  }
  const int page = std::max(scale / 2, 1);
  // First is rounded up to a multiple of page so the stretch fits the scale: total 26, scale 10,
  // page 5 give first 20 and count 6.
  r.first = (total - scale + page - 1) / page * page;
  r.count = total - r.first;
  return r;
}

bool wholeView(FrameView &view) {
  if (!view.zoomed) return false;
  view = FrameView();
  return true;
}

int frameAtColumn(int x, int count, int width) {
  if (count <= 0) return -1;
  // bandStart grows with f: the last f from 0 to count - 1 with
  // bandStart(f) <= x, by bisection.
  int low = 0, high = count - 1;
  while (low < high) {
    const int middle = low + (high - low + 1) / 2;
    if (bandStart(middle, count, width) <= x) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

int phoneAtRow(int y, int phones, int height) {
  if (phones <= 0 || height <= 0) return 0;
  // Scales in long so that y times phones cannot overflow an int; y 50, 61 phones and height 122
  // give row 25.
  const long row = static_cast<long>(std::max(y, 0)) * phones / height;
  return static_cast<int>(std::min(row, static_cast<long>(phones - 1)));
}
