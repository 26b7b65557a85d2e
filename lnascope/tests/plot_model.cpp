/*
 * Builds the test frames, works out the pixels the plot must show, reads a window's pixels back
 * and compares the two. modelPlot paints onto a Picture through Canvas: the guide lines first,
 * then for each frame its black bars, boundary and red bar, each later paint overwriting earlier
 * ink. Bar widths come from definedWidth and band columns from modelColumn. readPicture classifies
 * real pixels into the same four characters, so pictureDifference can compare a drawn window with
 * a modelled one cell by cell.
 */
#include "plot_model.h"

#include <X11/Xutil.h>
#include <math.h>

#include <algorithm>
#include <random>

// Each given byte must name a frame below count and a phone below phones; a later byte for the
// same cell overwrites an earlier one.
std::vector<Frame> sparseFrames(int count, int phones, const std::vector<Byte> &bytes) {
  std::vector<Frame> frames(count, Frame(phones, 255));
  for (const Byte &b : bytes) frames[b.frame][b.phone] = b.value;
  return frames;
}

// A fixed seed always gives the same frames. Each frame has a 1 in 6 chance of a new leader. Other
// bytes are 255 one time in ten, uniform two in ten, and otherwise 60 to 255. The leader gets a
// byte below 40.
std::vector<Frame> randomFrames(int count, int phones, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Frame> frames;
  int leader = 0;
  for (int f = 0; f < count; f++) {
    if (random() % 6 == 0) leader = static_cast<int>(random() % phones);
    Frame frame(phones);
    for (int p = 0; p < phones; p++) {
      unsigned r = random() % 10;
      frame[p] = r == 0 ? 255 : r < 3 ? static_cast<int>(random() % 256) : 60 + static_cast<int>(random() % 196);
    }
    frame[leader] = static_cast<int>(random() % 40);
    if (random() % 5 == 0) frame[(leader + 1) % phones] = frame[leader];  // a tie
    frames.push_back(frame);
  }
  return frames;
}

// left counts the frames still due to the current leader, so a run lasts 1 to 6 frames. Rivals may
// repeat or be the leader; the leader's byte is written last, so it wins. The noise bytes of 248
// to 254 are drawn as bars.
std::vector<Frame> peakedFrames(int count, int phones, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Frame> frames(count, Frame(phones, 255));
  int leader = 0, left = 0;
  std::vector<int> rivals;
  for (Frame &frame : frames) {
    if (left-- == 0) {
      leader = static_cast<int>(random() % phones);
      left = static_cast<int>(random() % 6);
      rivals.assign(1 + random() % 3, 0);
      for (int &r : rivals) r = static_cast<int>(random() % phones);
    }
    for (int &b : frame)
      if (random() % 10 == 0) b = 248 + static_cast<int>(random() % 7);
    for (int r : rivals) frame[r] = static_cast<int>(random() % 160);
    frame[leader] = static_cast<int>(random() % 9);
  }
  return frames;
}

// Example with rowPitch 7 in the log domain: b 127 gives 7 × 0.502 = 3.51, so width 4, and b 128
// gives 3.49, so width 3. In the probability domain b 0 gives 12 × e^(-0.5/24) = 11.75, so width
// 12, and b 100 gives 0.18, so width 0.
int definedWidth(int b, int rowPitch, bool logDomain) {
  double w;
  if (logDomain) {
    float fraction = static_cast<float>(b) / 255.0f;  // single precision
    w = floor(rowPitch * (1.0 - static_cast<double>(fraction)) + 0.5);
  } else {
    double e = exp(-(b + 0.5) / 24.0);
    // The product is rounded to float before it is rounded to the nearest integer, so values close
    // to .5 round as they do in single precision.
    float product = static_cast<float>(2 * rowPitch - 2) * static_cast<float>(e);  // single precision
    w = floor(static_cast<double>(product) + 0.5);
  }
  return w < 0 ? 0 : static_cast<int>(w);  // a row pitch of 0 draws thin lines
}

std::vector<int> Picture::rowsIn(int x, char what) const {
  std::vector<int> rows;
  for (int y = 0; y < height; y++)
    if (at(x, y) == what) rows.push_back(y);
  return rows;
}

std::vector<int> Picture::columnsIn(int y, char what) const {
  std::vector<int> columns;
  for (int x = 0; x < width; x++)
    if (at(x, y) == what) columns.push_back(x);
  return columns;
}

namespace {

// Writes straight into the picture's ink. Pixels outside the picture are dropped, so bars and
// dashes that run past an edge are clipped.
class Canvas {
 public:
  explicit Canvas(Picture &p) : p_(p) {}
  void dot(int x, int y, char ink) {
    if (x >= 0 && y >= 0 && x < p_.width && y < p_.height) p_.ink[static_cast<size_t>(y) * p_.width + x] = ink;
  }
  // A wide bar starts at row y - width/2. Example: centre 4 with width 12 covers rows -2 to 9, and
  // rows -2 and -1 are clipped.
  void bar(int x0, int x1, int y, int width, char ink) {
    if (width == 0) {
      for (int x = x0; x <= x1; x++) dot(x, y, ink);
      return;
    }
    for (int row = y - width / 2; row < y - width / 2 + width; row++)
      for (int x = x0; x < x1; x++) dot(x, row, ink);
  }
  // Dots fall on even columns only; callers pass the picture's size as the limit, so the last dot
  // is clipped whenever the size is even.
  void dashedAcross(int y, int toX) {
    for (int x = 0; x <= toX; x += 2) dot(x, y, '#');
  }
  void dashedDown(int x, int toY) {
    for (int y = 0; y <= toY; y += 2) dot(x, y, '#');
  }

 private:
  Picture &p_;
};

}  // namespace

// Example: width 594 and scale 100 give a step of 5.93, so frame 1 starts at column 6 and frame
// 100 at column 593. The last band therefore ends on the final column.
int modelColumn(int f, int scale, int width) {
  const float step = static_cast<float>(width - 1) / static_cast<float>(scale);
  return static_cast<int>(floor(static_cast<double>(step * static_cast<float>(f)) + 0.5));
}

Picture modelPlot(const Settings &s, const std::vector<Frame> &frames) {
  Picture picture;
  picture.width = s.width;
  picture.height = s.height;
  picture.ink.assign(static_cast<size_t>(s.width) * s.height, '.');
  Canvas canvas(picture);
  // Integer division: 378 / 54 gives a pitch of 7, and 150 / 400 gives 0, so every bar is a thin
  // line.
  const int n = s.phones, rowPitch = s.height / n;
  auto centre = [&](int p) { return static_cast<int>(floor((p + 0.5) * s.height / n + 0.5)); };
  for (int p = 0; p < n; p++) canvas.dashedAcross(centre(p), s.width);
  if (frames.empty()) return picture;
  const int scale = s.scale > 0 ? s.scale : static_cast<int>(frames.size());
  int lastBest = 0;
  for (size_t f = 0; f < frames.size(); f++) {
    int x0 = modelColumn(static_cast<int>(f), scale, s.width);
    int x1 = modelColumn(static_cast<int>(f) + 1, scale, s.width);
    // least starts above 255, and the comparison is strict. The lowest-numbered phone therefore
    // wins a tie, and a frame of all 255 has phone 0 as its best phone.
    int least = 256, best = 0;
    for (int p = 0; p < n; p++) {
      int b = frames[f][p];
      if (b < 255) canvas.bar(x0, x1, centre(p), definedWidth(b, rowPitch, s.logDomain), '#');
      if (b < least) {
        least = b;
        best = p;
      }
    }
    // lastBest starts at 0, so frame 0 gets a boundary only when its best phone is not phone 0.
    if (s.drawSeg && best != lastBest) {
      canvas.dashedDown(x0, s.height);
      lastBest = best;
    }
    int b = frames[f][best];
    // The red bar is painted over the best phone's black bar at the same width.
    if (s.colour && b < 255) canvas.bar(x0, x1, centre(best), definedWidth(b, rowPitch, s.logDomain), 'r');
  }
  return picture;
}

Picture readPicture(Display *display, Drawable w) {
  Window root;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  Picture picture;
  // If the geometry cannot be read, the result is an empty 0×0 picture; if the image cannot be
  // read, the picture has the right size but every pixel is '?'.
  if (XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth) == 0) return picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.ink.assign(static_cast<size_t>(width) * height, '?');
  Colormap colormap = DefaultColormap(display, DefaultScreen(display));
  auto pixel = [&](const char *name) {
    XColor screen, exact;
    XAllocNamedColor(display, colormap, name, &screen, &exact);
    return screen.pixel;
  };
  const unsigned long white = pixel("white"), black = pixel("black"), red = pixel("red");
  XImage *image = XGetImage(display, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  for (int row = 0; row < picture.height; row++) {
    for (int column = 0; column < picture.width; column++) {
      unsigned long v = XGetPixel(image, column, row);
      picture.ink[static_cast<size_t>(row) * picture.width + column] = v == white   ? '.'
                                                                       : v == black ? '#'
                                                                       : v == red   ? 'r'
                                                                                    : '?';
    }
  }
  XDestroyImage(image);
  return picture;
}

std::string pictureDifference(const Picture &expected, const Picture &actual) {
  if (expected.width != actual.width || expected.height != actual.height) {
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  int differing = 0, firstX = 0, firstY = 0;
  for (int y = 0; y < expected.height; y++) {
    for (int x = 0; x < expected.width; x++) {
      // Counts every differing pixel but records the position of the first one, in row-major
      // order.
      if (expected.at(x, y) != actual.at(x, y) && differing++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (differing == 0) return "";
  std::string text = std::to_string(differing) + " pixels differ, first at (" + std::to_string(firstX) + ", " +
                     std::to_string(firstY) + ")\n";
  // the neighbourhood of the first difference, expected above actual
  for (const Picture *p : {&expected, &actual}) {
    // Shows up to 7 rows by 17 columns around the first difference, clipped at the picture's
    // edges.
    for (int y = std::max(0, firstY - 3); y <= std::min(expected.height - 1, firstY + 3); y++) {
      for (int x = std::max(0, firstX - 8); x <= std::min(expected.width - 1, firstX + 8); x++) text += p->at(x, y);
      text += '\n';
    }
    text += '\n';
  }
  return text;
}
