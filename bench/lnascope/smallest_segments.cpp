#include "smallest_segments.h"

#include <math.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "plot.h"

namespace {

const int dashedByte = 255;

XSegment segment(int x1, int y1, int x2, int y2) {
  return XSegment{static_cast<short>(x1), static_cast<short>(y1), static_cast<short>(x2), static_cast<short>(y2)};
}

using ClassKey = std::tuple<bool, bool, int>;  // red, dashed, width

ClassKey keyOf(const LineClass &c) {
  return ClassKey(c.red, c.dashed, c.width);
}

// A run of one class: a horizontal line on row y over columns first to last
// (pixel columns, both included), or a dashed line: across at row y
// (vertical false) or down at column y (vertical true).
struct Run {
  LineClass line;
  bool vertical;
  int y, first, last;
  bool kept = true;
};

// The pixels a run draws, by X's rules for the lines of the plot.
template <typename Visit>
void forEachPixel(const Run &r, int width, int height, Visit visit) {
  if (r.line.dashed) {
    if (r.y < 0 || r.y >= (r.vertical ? width : height)) return;  // off the window
    if (r.vertical) {
      for (int y = 0; y < height; y += 2) visit(r.y, y);
    } else {
      for (int x = 0; x < width; x += 2) visit(x, r.y);
    }
    return;
  }
  int top = r.line.width == 0 ? r.y : r.y - r.line.width / 2;
  int rows = r.line.width == 0 ? 1 : r.line.width;
  for (int y = std::max(0, top); y < std::min(height, top + rows); y++)
    for (int x = std::max(0, r.first); x <= std::min(width - 1, r.last); x++) visit(x, y);
}

// Whether every pixel of column x of a bar of the class on row y ends up in
// one of the given inks.
bool columnInked(const Ink &ink, const LineClass &c, int y, int x, bool redOnly) {
  if (x < 0 || x >= ink.width) return false;
  int top = c.width == 0 ? y : y - c.width / 2;
  int rows = c.width == 0 ? 1 : c.width;
  for (int row = std::max(0, top); row < std::min(ink.height, top + rows); row++) {
    unsigned char v = ink.pixel(x, row);
    if (redOnly ? v != 2 : v == 0) return false;
  }
  return true;
}

}  // namespace

std::vector<ClassSegments> lineByLineSegments(const unsigned char *const *frames, int numFrames, int numPhones,
                                              int width, int height, PlotFlags flags) {
  std::map<ClassKey, ClassSegments> classes;
  auto add = [&](LineClass c, XSegment s) {
    ClassSegments &cs = classes[keyOf(c)];
    cs.line = c;
    cs.segments.push_back(s);
  };
  int rowPitch = height / numPhones;
  auto centre = [&](int p) { return static_cast<int>(floor((p + 0.5) * height / numPhones + 0.5)); };
  auto bar = [&](bool red, int b) { return LineClass{red, false, barWidth(b, rowPitch, flags.logDomain)}; };
  const LineClass dashed{false, true, 0};
  for (int p = 0; p < numPhones; p++) add(dashed, segment(0, centre(p), width, centre(p)));
  float step = numFrames > 0 ? static_cast<float>(width - 1) / static_cast<float>(numFrames) : 0;
  int lastBest = 0;
  for (int f = 0; f < numFrames; f++) {
    int x0 = static_cast<int>(floor(static_cast<double>(step * static_cast<float>(f)) + 0.5));
    int x1 = static_cast<int>(floor(static_cast<double>(step * static_cast<float>(f + 1)) + 0.5));
    int least = 256, best = 0;
    for (int p = 0; p < numPhones; p++) {
      int b = frames[f][p];
      if (b < dashedByte) add(bar(false, b), segment(x0, centre(p), x1, centre(p)));
      if (b < least) {
        least = b;
        best = p;
      }
    }
    if (flags.drawSeg && best != lastBest) {
      add(dashed, segment(x0, 0, x0, height));
      lastBest = best;
    }
    int b = frames[f][best];
    if (flags.colour && b < dashedByte) add(bar(true, b), segment(x0, centre(best), x1, centre(best)));
  }
  std::vector<ClassSegments> list;
  for (auto &entry : classes) list.push_back(entry.second);
  return list;
}

std::vector<ClassSegments> smallestSegments(const std::vector<ClassSegments> &lineByLine, const Ink &ink) {
  std::vector<Run> runs;
  for (const ClassSegments &cs : lineByLine) {
    const LineClass &c = cs.line;
    if (c.dashed) {
      // identical dashed lines draw the same pixels: one of each
      std::vector<std::pair<bool, int>> lines;
      for (const XSegment &s : cs.segments) {
        bool down = s.x1 == s.x2 && s.y1 != s.y2;
        lines.push_back({down, down ? s.x1 : s.y1});
      }
      std::sort(lines.begin(), lines.end());
      lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
      for (auto &l : lines) runs.push_back(Run{c, l.first, l.second, 0, 0});
      continue;
    }
    // the pixel columns of every line, per row, merged into maximal runs
    std::map<int, std::vector<std::pair<int, int>>> rows;
    for (const XSegment &s : cs.segments) {
      int first = s.x1, last = c.width == 0 ? s.x2 : s.x2 - 1;
      if (last >= first) rows[s.y1].push_back({first, last});
    }
    for (auto &row : rows) {
      int y = row.first;
      auto &spans = row.second;
      std::sort(spans.begin(), spans.end());
      std::vector<std::pair<int, int>> merged;
      for (auto &s : spans) {
        if (!merged.empty() && s.first <= merged.back().second + 1) {
          merged.back().second = std::max(merged.back().second, s.second);
        } else {
          merged.push_back(s);
        }
      }
      // a red line may cover only pixels that end up red: cut it elsewhere
      std::vector<std::pair<int, int>> pieces;
      for (auto &m : merged) {
        for (int x = m.first; x <= m.second; x++) {
          if (c.red && !columnInked(ink, c, y, x, true)) continue;
          if (!pieces.empty() && pieces.back().second == x - 1) {
            pieces.back().second = x;
          } else {
            pieces.push_back({x, x});
          }
        }
      }
      // join neighbouring runs across columns that end up inked anyway
      // (black under what stays black or turns red; red under red)
      std::vector<std::pair<int, int>> joined;
      for (auto &p : pieces) {
        if (!joined.empty()) {
          bool fill = true;
          for (int x = joined.back().second + 1; x < p.first && fill; x++) fill = columnInked(ink, c, y, x, c.red);
          if (fill) {
            joined.back().second = p.second;
            continue;
          }
        }
        joined.push_back(p);
      }
      for (auto &j : joined) runs.push_back(Run{c, false, y, j.first, j.second});
    }
  }

  // Drop every run whose own-coloured final pixels are all drawn by other
  // runs kept, smallest runs first.
  std::vector<int> drawnBy(static_cast<size_t>(ink.width) * ink.height, 0);
  auto own = [&](const Run &r, int x, int y) { return ink.pixel(x, y) == (r.line.red ? 2 : 1); };
  auto colourIndex = [&](const Run &, int x, int y) { return static_cast<size_t>(y) * ink.width + x; };
  std::vector<int> redDrawnBy(drawnBy.size(), 0);
  std::vector<size_t> sizes(runs.size(), 0);
  for (size_t i = 0; i < runs.size(); i++) {
    forEachPixel(runs[i], ink.width, ink.height, [&](int x, int y) {
      sizes[i]++;
      if (own(runs[i], x, y)) (runs[i].line.red ? redDrawnBy : drawnBy)[colourIndex(runs[i], x, y)]++;
    });
  }
  std::vector<size_t> order(runs.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] < sizes[b]; });
  for (size_t i : order) {
    Run &r = runs[i];
    std::vector<int> &count = r.line.red ? redDrawnBy : drawnBy;
    bool needed = false;
    forEachPixel(r, ink.width, ink.height, [&](int x, int y) {
      if (own(r, x, y) && count[colourIndex(r, x, y)] < 2) needed = true;
    });
    if (needed) continue;
    r.kept = false;
    forEachPixel(r, ink.width, ink.height, [&](int x, int y) {
      if (own(r, x, y)) count[colourIndex(r, x, y)]--;
    });
  }

  std::map<ClassKey, ClassSegments> classes;
  for (const Run &r : runs) {
    if (!r.kept) continue;
    ClassSegments &cs = classes[keyOf(r.line)];
    cs.line = r.line;
    if (r.line.dashed) {
      cs.segments.push_back(r.vertical ? segment(r.y, 0, r.y, ink.height) : segment(0, r.y, ink.width, r.y));
    } else {
      cs.segments.push_back(segment(r.first, r.y, r.line.width == 0 ? r.last : r.last + 1, r.y));
    }
  }
  std::vector<ClassSegments> list;
  for (auto &entry : classes) list.push_back(entry.second);
  return list;
}

size_t segmentCount(const std::vector<ClassSegments> &classes) {
  size_t n = 0;
  for (const ClassSegments &cs : classes) n += cs.segments.size();
  return n;
}

size_t requestBytes(const std::vector<ClassSegments> &classes) {
  size_t bytes = 0;
  for (const ClassSegments &cs : classes) {
    if (cs.segments.empty()) continue;
    size_t body = 8 * cs.segments.size() + 8;  // drawable, GC, segments
    bytes += body + (body + 4 > 4 * 65535 ? 8 : 4);
  }
  return bytes;
}
