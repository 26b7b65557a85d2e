// What the plot draws for a stretch of frames: the lines of every colour and
// width, worked out from the frames' bytes, the plot's size and the flags,
// without a display.  plot.cpp sends them.
//
// The picture is that of drawing, in this order: the guide lines, then frame
// after frame the black bars from the top row down, the boundary and the red
// bar, each later line over the earlier ones.  What is sent is far less, for
// the same pixels (a redraw over a remote X link costs its bytes):
//
//  - Every line is black or red and drawn with GXcopy, so only the colour
//    each pixel ends up with matters.  One pass over the frames notes, for
//    every row of the plot and every column, the widest black bar that covers
//    it and the widest red bar that stays red there, and the columns that get
//    a boundary.  Phones whose centres fall on the same pixel row (a plot
//    lower than its phones) share one row.
//  - The bars of one row are nested: on any column a wider bar covers every
//    pixel of a narrower one.  No bar reaches another row's centre (a bar is
//    at most 2 x rowPitch - 2 wide, or rowPitch in the log domain).  So a
//    row's black goes out as the fewest lines that stack up to its profile: a
//    line of width w over each stretch of columns whose widest bar is w or
//    wider and that holds a column where it is exactly w.  Red likewise.
//    The thin line and a line of width 1 cover the same single row, so they
//    count as one width.  Bars of no length draw nothing and are never sent.
//  - The dashes of a dashed line with the dash list {1, 1} are exact for
//    horizontal and vertical lines: a guide line inks the even columns of its
//    row, a boundary the even rows of its column.  Thin lines run through
//    those pixels instead of stopping at them, a guide line whose dashes are
//    all under bars is left out, and a boundary is sent once per column.
//  - A thin bar also covers the first column of the next frame, where later
//    frames may draw black over it: there a red bar stays red only if no
//    later black bar, and no boundary on an even row, covers it.
//  - The storage of the profiles and lines is kept from run to run.
#include "plot_lines.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "frame_view.h"

namespace {

const int dashedByte = 255;
const int byteValues = 256;

// The bar levels of the plan being made.
const BarLevels *bars = nullptr;

XSegment segment(int x1, int y1, int x2, int y2) {
  XSegment s;
  s.x1 = static_cast<short>(x1);
  s.y1 = static_cast<short>(y1);
  s.x2 = static_cast<short>(x2);
  s.y2 = static_cast<short>(y2);
  return s;
}

// The plot of one run, kept from run to run so that its storage is reused.
struct Plot {
  // what to draw
  const unsigned char *const *frames = nullptr;
  int phones = 0;
  bool drawSeg = false, colour = false;
  int width = 0, height = 0, numFrames = 0;
  int scale = 0;  // the frames the width holds: the bands are those of an utterance of this many
  int rows = 0;                 // distinct pixel rows of the phone centres
  std::vector<int> rowOf;       // per phone
  std::vector<int> rowY;        // per row: its centre
  std::vector<int> firstPhone;  // per row, and one more: the phones on row r are firstPhone[r] to firstPhone[r + 1] - 1
  std::vector<int> bandStart;   // per frame, and one more: frame f runs from bandStart[f] to bandStart[f + 1]
  std::vector<char> boundaryAt;  // per column: a boundary is drawn there
  // Per column, then per row: the level of the widest black bar over it,
  // and of the widest red bar that stays red there.
  std::vector<unsigned char> black, red;
  std::vector<unsigned char> blackRows, redRows;  // the same, row after row
  // A thin red bar's last column, which the next frames may cover.
  struct Pending {
    int x, row;
  };
  std::vector<Pending> pending;
  std::vector<unsigned char> levels;  // per phone: the levels of one frame's bars
  std::vector<unsigned char> need;    // per column: what one row's black lines must ink there
  std::vector<unsigned char> dashed;  // per kind of row and column: inked by a dash
  PlotLines *out = nullptr;           // the lines to send
};
Plot plot;

void layOut(Plot &l) {
  l.rowOf.resize(l.phones);
  l.levels.resize(l.phones);
  l.rowY.clear();
  l.firstPhone.clear();
  for (int p = 0; p < l.phones; p++) {
    int y = static_cast<int>(floor((p + 0.5) * l.height / l.phones + 0.5));
    if (l.rowY.empty() || l.rowY.back() != y) {
      l.rowY.push_back(y);
      l.firstPhone.push_back(p);
    }
    l.rowOf[p] = static_cast<int>(l.rowY.size()) - 1;
  }
  l.firstPhone.push_back(l.phones);
  l.rows = static_cast<int>(l.rowY.size());

  l.bandStart.assign(l.numFrames + 1, 0);
  for (int f = 0; f <= l.numFrames && l.numFrames > 0; f++) l.bandStart[f] = bandStart(f, l.scale, l.width);
  size_t cells = static_cast<size_t>(std::max(l.width, 1)) * l.rows;
  l.black.assign(cells, 0);
  l.red.assign(cells, 0);
  l.boundaryAt.assign(std::max(l.width, 1), 0);
  l.need.resize(std::max(l.width, 1));
  l.pending.clear();
}

inline void raise(unsigned char &cell, unsigned char level) {
  if (level > cell) cell = level;
}

// The loops over the phones of a frame go in blocks of this many bytes,
// which the compiler turns into vector instructions.
const int block = 16;

// The phone with the smallest byte, the lowest of equal ones.
int bestPhoneOf(const unsigned char *bytes, int n) {
  unsigned char least[block];
  memset(least, dashedByte, sizeof least);
  int p = 0;
  for (; p + block <= n; p += block) {
    unsigned char in[block];
    memcpy(in, bytes + p, block);
    for (int i = 0; i < block; i++) least[i] = std::min(least[i], in[i]);
  }
  unsigned char smallest = dashedByte;
  for (; p < n; p++) smallest = std::min(smallest, bytes[p]);
  for (int i = 0; i < block; i++) smallest = std::min(smallest, least[i]);
  return static_cast<int>(static_cast<const unsigned char *>(memchr(bytes, smallest, n)) - bytes);
}

// cell[p] = max(cell[p], levels[p]) for every phone.
void raiseAll(unsigned char *cell, const unsigned char *levels, int n) {
  int p = 0;
  for (; p + block <= n; p += block) {
    unsigned char in[block], out[block];
    memcpy(in, levels + p, block);
    memcpy(out, cell + p, block);
    for (int i = 0; i < block; i++) out[i] = std::max(out[i], in[i]);
    memcpy(cell + p, out, block);
  }
  for (; p < n; p++) cell[p] = std::max(cell[p], levels[p]);
}

// The thin bars of a frame: level 1 where the byte is drawn as the thin line.
void raiseThin(unsigned char *cell, const unsigned char *bytes, int n) {
  const unsigned char from = static_cast<unsigned char>(bars->thinFrom);
  int p = 0;
  for (; p + block <= n; p += block) {
    unsigned char in[block], out[block];
    memcpy(in, bytes + p, block);
    memcpy(out, cell + p, block);
    for (int i = 0; i < block; i++) {
      unsigned char thin = (in[i] >= from) & (in[i] != dashedByte);
      out[i] = std::max(out[i], thin);
    }
    memcpy(cell + p, out, block);
  }
  for (; p < n; p++) cell[p] = std::max(cell[p], bars->thin[bytes[p]]);
}

// levels[p] = 1 where the byte is drawn.  (The pointers never overlap,
// which lets the compiler use vector instructions.)
void drawnAtAll(unsigned char *__restrict levels, const unsigned char *__restrict bytes, int n) {
  int p = 0;
  for (; p + block <= n; p += block) {
    for (int i = 0; i < block; i++) levels[p + i] = bytes[p + i] != dashedByte;
  }
  for (; p < n; p++) levels[p] = bytes[p] != dashedByte;
}

// The black bars of one frame into the profile of each row: a thin bar
// covers columns x0 to x1, a wide one x0 to x1 - 1.
void addBlackBars(Plot &l, const unsigned char *bytes, int x0, int x1) {
  unsigned char *cells = l.black.data();
  if (l.rows != l.phones) {  // rows shared by several phones: all bars are thin
    for (int p = 0; p < l.phones; p++) {
      for (int x = x0; x <= x1; x++) raise(cells[static_cast<size_t>(x) * l.rows + l.rowOf[p]], bars->thin[bytes[p]]);
    }
    return;
  }
  if (x1 > x0) {
    if (bars->levels == 1) {  // every bar that is drawn covers the centre row alone
      drawnAtAll(l.levels.data(), bytes, l.phones);
    } else {
      for (int p = 0; p < l.phones; p++) l.levels[p] = bars->level[bytes[p]];
    }
    for (int x = x0; x < x1; x++) raiseAll(&cells[static_cast<size_t>(x) * l.rows], l.levels.data(), l.phones);
  }
  if (bars->thinFrom < dashedByte) raiseThin(&cells[static_cast<size_t>(x1) * l.rows], bytes, l.phones);
}

// Whether a black bar of the frame covers pixel (x0, centre of row r).
bool coversFirstColumn(const Plot &l, const unsigned char *bytes, int x0, int x1, int r) {
  for (int p = l.firstPhone[r]; p < l.firstPhone[r + 1]; p++) {
    int b = bytes[p];
    if (b != dashedByte && (bars->thin[b] || x1 > x0)) return true;
  }
  return false;
}

// The frames in order, as the picture draws them.  A red pixel on a thin
// bar's last column waits in `pending` until the frames that start on that
// column have had their say.
void scanFrames(Plot &l) {
  auto settle = [&](int before) {
    size_t kept = 0;
    for (const Plot::Pending &p : l.pending) {
      if (p.x < before) {
        raise(l.red[static_cast<size_t>(p.x) * l.rows + p.row], 1);
      } else {
        l.pending[kept++] = p;
      }
    }
    l.pending.resize(kept);
  };
  int lastBest = 0;
  for (int f = 0; f < l.numFrames; f++) {
    const unsigned char *bytes = l.frames[f];
    const int x0 = l.bandStart[f], x1 = l.bandStart[f + 1];
    settle(x0);
    addBlackBars(l, bytes, x0, x1);
    const int best = bestPhoneOf(bytes, l.phones);
    const bool boundary = l.drawSeg && best != lastBest;
    if (boundary) {
      l.boundaryAt[x0] = 1;
      lastBest = best;
    }
    // what this frame draws black over the red pixels waiting on its first column
    size_t kept = 0;
    for (const Plot::Pending &p : l.pending) {
      bool covered = coversFirstColumn(l, bytes, x0, x1, p.row) || (boundary && l.rowY[p.row] % 2 == 0);
      if (!covered) l.pending[kept++] = p;
    }
    l.pending.resize(kept);
    const int b = bytes[best];
    if (l.colour && b != dashedByte) {
      const int r = l.rowOf[best];
      for (int x = x0; x < x1; x++) raise(l.red[static_cast<size_t>(x) * l.rows + r], bars->level[b]);
      if (bars->thin[b]) l.pending.push_back({x1, r});
    }
  }
  settle(l.width + 1);
}

// The fewest lines of the levels above `ground` that stack up to a row's
// profile.  The level at column x is profile[x * stride]; a line may cover
// column x at that level or lower, and must cover it at need(x) or higher
// (need(x) is at most the level; 0: nothing needed).  For each stretch of
// columns at a level or higher there is at most one line, at the highest
// level needed in the stretch that the stretches within it do not serve.
template <typename Need, typename Emit>
void stackLines(const unsigned char *profile, size_t stride, int columns, int ground, Need need, Emit emit) {
  struct Open {
    int level, start, need;
  };
  Open open[byteValues + 1];
  int depth = 0;
  for (int x = 0; x <= columns; x++) {
    int level = x < columns ? profile[static_cast<size_t>(x) * stride] : 0;
    if (level <= ground) level = 0;
    int needed = level > 0 ? need(x) : 0;
    if (needed <= ground) needed = 0;
    int start = x, carried = 0;
    while (depth > 0 && open[depth - 1].level > level) {
      const Open closed = open[--depth];
      const int lower = std::max(level, depth > 0 ? open[depth - 1].level : 0);
      const int most = std::max(closed.need, carried);
      if (most > lower) {
        emit(most, closed.start, x - 1);
        carried = 0;
      } else {
        carried = most;  // the lower stretch that goes on serves it
      }
      start = closed.start;
    }
    if (level == 0) continue;
    needed = std::max(needed, carried);
    if (depth == 0 || open[depth - 1].level < level) {
      open[depth++] = Open{level, start, needed};
    } else {
      open[depth - 1].need = std::max(open[depth - 1].need, needed);
    }
  }
}

// A line of the given level over columns first to last: a thin line ends on
// its last column, a wide one one further.
XSegment levelLine(int level, int first, int last, int y) {
  return segment(first, y, bars->levelWidth[level] == 0 ? last : last + 1, y);
}

// The lowest level whose rows hold every pixel of column x that the black
// bars of the row centred on y must ink themselves: their pixels less those
// that end up red (the red bar over them, as wide or less) and those that a
// dash inks (the even rows where a boundary runs down the column; the
// centre row where the guide line has a dash), and less what lies outside
// the window.  0 when nothing is left.
int neededLevel(const Plot &l, int y, int x, int black, int red, bool centreDashed) {
  if (black == 0) return 0;
  const bool evenDashes = l.boundaryAt[x];
  const int top = y + bars->levelTop[black], end = top + bars->levelRows[black];
  const int redTop = red > 0 ? y + bars->levelTop[red] : 0, redEnd = red > 0 ? redTop + bars->levelRows[red] : 0;
  auto inked = [&](int row) {
    return row < 0 || row >= l.height || (row >= redTop && row < redEnd) || (evenDashes && row % 2 == 0) ||
           (centreDashed && row == y);
  };
  int lo = top;
  while (lo < end && inked(lo)) lo++;
  if (lo == end) return 0;
  int hi = end - 1;
  while (inked(hi)) hi--;
  for (int level = 1; level < black; level++) {
    if (y + bars->levelTop[level] <= lo && hi < y + bars->levelTop[level] + bars->levelRows[level]) return level;
  }
  return black;
}

// The profiles are filled column by column and read row by row: turned
// round in tiles that stay in the cache.
void transpose(const std::vector<unsigned char> &byColumn, std::vector<unsigned char> &byRow, int columns, int rows) {
  const int tile = 32;
  byRow.resize(byColumn.size());
  const unsigned char *from = byColumn.data();
  unsigned char *to = byRow.data();
  for (int r0 = 0; r0 < rows; r0 += tile) {
    const int r1 = std::min(r0 + tile, rows);
    for (int x0 = 0; x0 < columns; x0 += tile) {
      const int x1 = std::min(x0 + tile, columns);
      for (int x = x0; x < x1; x++) {
        const unsigned char *column = from + static_cast<size_t>(x) * rows;
        for (int r = r0; r < r1; r++) to[static_cast<size_t>(r) * columns + x] = column[r];
      }
    }
  }
}

// Where every bar covers the centre row alone: a column needs a line where
// a bar is drawn and neither a red bar nor a dash inks the pixel.
void oneRowNeeds(unsigned char *__restrict need, const unsigned char *__restrict black,
                 const unsigned char *__restrict red, const unsigned char *__restrict dashed, int columns, bool shows) {
  const unsigned char visible = shows;
  int x = 0;
  for (; x + block <= columns; x += block) {
    for (int i = 0; i < block; i++) need[x + i] = black[x + i] & !red[x + i] & !dashed[x + i] & visible;
  }
  for (; x < columns; x++) need[x] = black[x] & !red[x] & !dashed[x] & visible;
}

// The lines of the row centred on y, from its profiles (one level per column).
void collectRowLines(Plot &l, int y, const unsigned char *black, const unsigned char *red) {
  const int columns = l.width;
  const bool evenRow = y % 2 == 0;
  const char *boundaryAt = l.boundaryAt.data();
  // The last row's centre can lie just below the window: of that row only
  // the wide bars show.
  const bool shows = y < l.height;
  // The guide line, unless bars or boundaries ink all of its dashes.
  bool guide = false;
  for (int x = 0; x < columns && shows && !guide; x += 2) guide = black[x] == 0 && !(evenRow && boundaryAt[x]);
  if (guide) l.out->dashed.push_back(segment(0, y, l.width, y));
  const unsigned char *dashedAt = &l.dashed[static_cast<size_t>(evenRow * 2 + guide) * columns];

  // What of each column the lines of this row's black bars must ink, and
  // the thin lines: through the pixels that the dashes and wider bars ink.
  const bool wide = bars->levels > (bars->thinLevel ? 1 : 0);
  unsigned char *need = l.need.data();
  if (wide) {
    for (int x = 0; x < columns; x++) {
      const int level = black[x];
      if (level == 0) {
        need[x] = 0;
      } else if (level == 1 && bars->thinLevel) {  // the centre row alone
        need[x] = red[x] > 0 || dashedAt[x] || !shows ? 0 : 1;
      } else {
        need[x] = static_cast<unsigned char>(neededLevel(l, y, x, level, red[x], dashedAt[x]));
      }
    }
  } else {  // every bar covers the centre row alone
    oneRowNeeds(need, black, red, dashedAt, columns, shows);
  }
  int first = -1, last = -1;
  if (bars->thinLevel) {
    std::vector<XSegment> &thinLines = l.out->black[1];
    for (int x = 0; x < columns; x++) {
      if (black[x] > 0 || dashedAt[x]) {
        if (need[x] == 1) {
          if (first < 0) first = x;
          last = x;
        }
      } else if (first >= 0) {
        thinLines.push_back(levelLine(1, first, last, y));
        first = -1;
      }
    }
    if (first >= 0) thinLines.push_back(levelLine(1, first, last, y));
  }
  if (wide) {
    stackLines(
        black, 1, columns, bars->thinLevel ? 1 : 0, [&](int x) { return l.need[x]; },
        [&](int level, int from, int to) { l.out->black[level].push_back(levelLine(level, from, to, y)); });
  }

  // Red, exactly where it stays red.
  if (!l.colour) return;
  const int redGround = shows || !bars->thinLevel ? 0 : 1;
  if (wide) {
    stackLines(
        red, 1, columns, redGround, [&](int x) { return red[x]; },
        [&](int level, int from, int to) { l.out->red[level].push_back(levelLine(level, from, to, y)); });
  } else if (redGround == 0) {
    first = -1;
    for (int x = 0; x <= columns; x++) {
      if (x < columns && red[x] > 0) {
        if (first < 0) first = x;
      } else if (first >= 0) {
        l.out->red[1].push_back(levelLine(1, first, x - 1, y));
        first = -1;
      }
    }
  }
}

void collectLines(Plot &l) {
  l.out->dashed.clear();
  l.out->black.resize(byteValues);
  l.out->red.resize(byteValues);
  for (auto &lines : l.out->black) lines.clear();
  for (auto &lines : l.out->red) lines.clear();
  transpose(l.black, l.blackRows, l.width, l.rows);
  // The columns that dashes ink on an odd or even row, without or with its
  // guide line.
  const size_t columns = l.width;
  l.dashed.resize(4 * columns);
  for (size_t x = 0; x < columns; x++) {
    l.dashed[x] = 0;
    l.dashed[columns + x] = x % 2 == 0;
    l.dashed[2 * columns + x] = l.boundaryAt[x];
    l.dashed[3 * columns + x] = l.boundaryAt[x] || x % 2 == 0;
  }
  // without Colour nothing is red: one row of zeros stands for every row
  if (l.colour) {
    transpose(l.red, l.redRows, l.width, l.rows);
  } else {
    l.redRows.assign(l.width, 0);
  }
  for (int r = 0; r < l.rows; r++) {
    size_t row = static_cast<size_t>(r) * l.width;
    collectRowLines(l, l.rowY[r], &l.blackRows[row], &l.redRows[l.colour ? row : 0]);
  }
  for (int x = 0; x < l.width; x++) {
    if (l.boundaryAt[x]) l.out->dashed.push_back(segment(x, 0, x, l.height));
  }
}

}  // namespace

int barWidth(int b, int rowPitch, int logDomain) {
  double width;
  if (logDomain) {
    float fraction = static_cast<float>(b) / 255.0f;
    width = floor(rowPitch * (1.0 - fraction) + 0.5);
  } else {
    float probability = static_cast<float>(exp(-(b + 0.5) / 24));
    float scaled = static_cast<float>(2 * rowPitch - 2) * probability;
    width = floor(scaled + 0.5);
  }
  // A plot lower than one pixel per row would give negative widths: such
  // bars are drawn as thin lines.
  return width > 0 ? static_cast<int>(width) : 0;
}

void computeBarLevels(BarLevels &l, int rowPitch, int logDomain) {
  if (l.rowPitch == rowPitch && l.logDomain == logDomain) return;
  for (int b = 0; b < byteValues; b++) l.width[b] = b == dashedByte ? 0 : barWidth(b, rowPitch, logDomain);
  // A level is a number of pixel rows: the thin line and a line of width 1
  // both cover the centre row alone, so they share level 1 (and its lines
  // are sent with the thin GC when some byte has it).
  auto rowsOf = [](int width) { return std::max(width, 1); };
  std::vector<int> rows;
  for (int b = 0; b < dashedByte; b++) rows.push_back(rowsOf(l.width[b]));
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  l.levels = static_cast<int>(rows.size());
  l.thinLevel = rows[0] == 1;
  l.level[dashedByte] = 0;
  l.thin[dashedByte] = 0;
  for (int level = 0; level <= l.levels; level++) l.levelWidth[level] = -1;
  for (int b = 0; b < dashedByte; b++) {
    int level = static_cast<int>(std::lower_bound(rows.begin(), rows.end(), rowsOf(l.width[b])) - rows.begin()) + 1;
    l.level[b] = static_cast<unsigned char>(level);
    l.thin[b] = l.width[b] == 0;
    if (l.levelWidth[level] < 0 || l.width[b] < l.levelWidth[level]) {
      l.levelByte[level] = b;
      l.levelWidth[level] = l.width[b];
    }
    l.levelRows[level] = rowsOf(l.width[b]);
    l.levelTop[level] = -(l.levelRows[level] / 2);
  }
  l.thinFrom = dashedByte;
  while (l.thinFrom > 0 && l.thin[l.thinFrom - 1]) l.thinFrom--;
  l.rowPitch = rowPitch;
  l.logDomain = logDomain;
}

void planPlot(PlotLines &lines, const BarLevels &levels, const unsigned char *const *frames, int numFrames, int scale,
              int phones, int width, int height, bool drawSeg, bool colour) {
  Plot &l = plot;
  l.out = &lines;
  bars = &levels;
  l.frames = frames;
  l.phones = phones;
  l.drawSeg = drawSeg;
  l.colour = colour;
  l.width = width;
  l.height = height;
  l.numFrames = numFrames;
  l.scale = std::max(scale, numFrames);
  layOut(l);
  if (width < 1 || height < 1) {  // nothing of it would show
    lines.dashed.clear();
    lines.black.resize(byteValues);
    lines.red.resize(byteValues);
    for (auto &list : lines.black) list.clear();
    for (auto &list : lines.red) list.clear();
    return;
  }
  scanFrames(l);
  collectLines(l);
}
