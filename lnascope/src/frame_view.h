// Which frames of the utterance the plot shows, and what lies under a point
// of the plot: plain arithmetic on frame and pixel numbers, without X, so
// that the keys, the readout and the drawing agree on it and it can be
// tested on its own.
//
// The plot shows all frames of the utterance, or after a zoom a stretch of
// them, which it draws as if the file held only those frames: the bands of
// the frames shown fill the plot by the same rule as the whole utterance's
// would.  The stretch wanted is kept as it was asked for, so that it stays
// where it is while the utterance grows, and is fitted into the frames
// there are at each redraw.
#ifndef LNASCOPE_FRAME_VIEW_H
#define LNASCOPE_FRAME_VIEW_H

#include <math.h>

struct FrameView {
  bool zoomed = false;  // false: all frames
  int first = 0;        // the stretch wanted when zoomed: its first frame (from 0)
  int count = 0;        // and its number of frames, at least 1
};

struct FrameRange {
  int first = 0, count = 0;
};

// The frames shown of an utterance of `total` frames: the stretch wanted,
// cut to the frames there are and moved back from the end when it would
// run past it.
FrameRange shownFrames(const FrameView &view, int total);

// Zooms by a factor of 2 in (in true) or out about a point of the plot: the
// frame position under column x of a plot `width` pixels wide stays under
// it.  Zooming in stops at one frame; zooming out to the whole utterance
// ends the zoom.  False when nothing changes.
bool zoomView(FrameView &view, int total, bool in, int x, int width);

// Zooms a live view (liveFrames: the frames `shown` on a scale of `scale`
// frames) by a factor of 2 about column x: the stretch wanted becomes half
// (in) or twice (out) the scale, cut to the frames there are, with the frame
// position under x staying under it.  False when the utterance has no
// frames.  The live view comes back with wholeView.
bool zoomLiveView(FrameView &view, FrameRange shown, int scale, int total, bool in, int x, int width);

// Moves the stretch shown by a tenth of its frames (at least one), back in
// time (direction -1) or on (1), as far as the utterance goes.  False when
// nothing changes (also when not zoomed: all frames are shown).
bool scrollView(FrameView &view, int total, int direction);

// The frames a live view shows of an utterance of `total` frames when its
// plot holds `scale` frames: all of them from the left edge while they fit,
// then, so that what was drawn stays where it was for as long as it can, the
// stretch from a multiple of half the scale on.
FrameRange liveFrames(int total, int scale);

// All frames again.  False when they are shown already.
bool wholeView(FrameView &view);

// Where frame f of `count` frames starts in a plot `width` pixels wide: the
// band of frame f runs from bandStart(f) to bandStart(f + 1), and
// neighbouring bands share their boundary column.  The step is
// (width - 1) / count in single precision, as the plot has it.
inline int bandStart(int f, int count, int width) {
  if (count <= 0) return 0;
  const float step = static_cast<float>(width - 1) / static_cast<float>(count);
  const float x = step * static_cast<float>(f);
  const int start = static_cast<int>(floor(x + 0.5));
  return start < 0 ? 0 : start > width - 1 ? (width > 1 ? width - 1 : 0) : start;
}

// The frame (of `count`, from 0) drawn last over column x, so the one seen
// there: the last whose band starts at x or before.  -1 when count is 0.
int frameAtColumn(int x, int count, int width);

// The phone whose row holds pixel row y of a plot `height` pixels high with
// `phones` rows.
int phoneAtRow(int y, int phones, int height);

#endif
