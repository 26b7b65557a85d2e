/*
 * Connects the tests to the virtual display and gives them an X client of their own for watching
 * and driving the viewer. A global test environment reads the display name that the fixture wrote
 * and points the process at it before the first test runs. XClient opens its connection and
 * installs an error handler that forgives only windows that vanish mid-request. findViewer polls
 * the root's children until one mapped LNASCOPE shell shows its full tree, then names the windows
 * by their child counts and positions. Input is faked through XTest and flushed with XSync, and
 * colour checks poll the commonest pixel of a window.
 */
#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "support/xvfb.h"

std::string testXDir() {
  return LNASCOPE_TEST_X_DIR;
}

std::string numberedList(int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += "p" + std::to_string(i) + "\n";
  return text;
}

std::string listFor(const std::vector<std::string> &args) {
  int count = 54;
  // Walks from the end so that the last assignment comes from the leftmost option: for
  // {"-num_phones","40","-num_phones","60"}, i=3 sets 60 and then i=1 sets 40. A trailing
  // "-num_phones" with no value is never read, since args[i - 1] never reaches the last word.
  for (size_t i = args.size(); i-- > 1;) {
    if (args[i - 1] == "-num_phones") count = atoi(args[i].c_str());
  }
  return numberedList(count);
}

namespace {

// Points this process, and the programs it starts, at the fixture's display
// and away from every resource the user or the system may have: the viewer
// must show its fallback resources and nothing else.
class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::ifstream file(testXDir() + "/display");
    std::string display;
    // The file's first whitespace-separated word is the display name; an empty or missing file
    // fails the whole run here.
    if (!(file >> display)) {
      FAIL() << "no virtual display: " << testXDir() << "/display is missing (ctest starts Xvfb as a fixture)";
    }
    useDisplayWithoutResources(display, testXDir());
  }
};

// Registering during static initialisation makes Google Test run SetUp before any test.
const auto *environment = ::testing::AddGlobalTestEnvironment(new XEnvironment);

bool isViewerShell(Display *display, Window w) {
  XClassHint hint;
  // A window without WM_CLASS returns 0 and leaves nothing to free.
  if (XGetClassHint(display, w, &hint) == 0) return false;
  bool match = hint.res_class != nullptr && std::string(hint.res_class) == "LNASCOPE";
  XFree(hint.res_name);
  XFree(hint.res_class);
  return match;
}

// The viewers that the tests start and end come and go while the test's
// client walks the window tree: a window listed a moment ago may be gone by
// the next request.  Only that is forgiven; any other error fails the test.
int ignoreVanishedWindows(Display *, XErrorEvent *e) {
  // BadMatch is forgiven along with the two window errors; any other error is recorded without
  // aborting the request.
  if (e->error_code != BadWindow && e->error_code != BadDrawable && e->error_code != BadMatch) {
    ADD_FAILURE() << "X error " << static_cast<int>(e->error_code) << " in request "
                  << static_cast<int>(e->request_code);
  }
  return 0;
}

}  // namespace

XClient::XClient() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open the test display");
  // The handler is process-wide, so it also covers every other connection this process opens.
  XSetErrorHandler(ignoreVanishedWindows);
}

XClient::~XClient() {
  XCloseDisplay(display_);
}

std::vector<Window> XClient::children(Window w) {
  return childrenOf(display_, w);
}

bool XClient::viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
}

std::vector<Window> XClient::viewerShells() {
  std::vector<Window> shells;
  for (Window w : children(DefaultRootWindow(display_))) {
    if (viewable(w) && isViewerShell(display_, w)) shells.push_back(w);
  }
  return shells;
}

bool XClient::findViewer(ViewerWindows &v, double seconds) {
  // Each comparison makes a fresh geometry request to the server.
  auto byY = [this](Window a, Window b) { return geometry(a).y < geometry(b).y; };
  auto byX = [this](Window a, Window b) { return geometry(a).x < geometry(b).x; };
  double deadline = monotonicSeconds() + seconds;
  while (monotonicSeconds() < deadline) {
    std::vector<Window> shells = viewerShells();
    // None or several shells means the scene is not settled yet; the loop retries rather than
    // picking one.
    if (shells.size() == 1) {
      v.shell = shells[0];
      std::vector<Window> top = children(v.shell);
      std::vector<Window> forms = top.size() == 1 ? children(top[0]) : std::vector<Window>{};
      // The control column has six children and the plot area two. If forms[0] has two, it is the
      // plot area, so the pair is swapped to put the controls first.
      if (forms.size() == 2 && children(forms[0]).size() == 2) std::swap(forms[0], forms[1]);
      if (forms.size() == 2) {
        std::vector<Window> controls = children(forms[0]), plot = children(forms[1]);
        // Requiring both plot windows to be viewable accepts the tree only after mapping has
        // finished.
        if (controls.size() == 6 && plot.size() == 2 && viewable(plot[0]) && viewable(plot[1])) {
          std::sort(controls.begin(), controls.end(), byY);
          std::sort(plot.begin(), plot.end(), byX);
          v.bigBrother = top[0];
          v.majorControls = forms[0];
          v.plotDataArea = forms[1];
          v.getLna = controls[0];
          v.quit = controls[1];
          v.segment = controls[2];
          v.togLog = controls[3];
          v.colour = controls[4];
          v.readout = controls[5];
          v.dataLabel = plot[0];
          v.data = plot[1];
          return true;
        }
      }
    }
    usleep(20000);
  }
  return false;
}

bool XClient::waitForNoViewer(double seconds) {
  double deadline = monotonicSeconds() + seconds;
  while (!viewerShells().empty()) {
    // The deadline is checked only while a shell remains, so an empty screen returns true even
    // after the time is up.
    if (monotonicSeconds() > deadline) return false;
    usleep(20000);
  }
  return true;
}

Geometry XClient::geometry(Window w) {
  Window root;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(display_, w, &root, &x, &y, &width, &height, &border, &depth);
  return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

Geometry XClient::rootGeometry(Window w) {
  Geometry g = geometry(w);
  Window child;
  // Translates the window's origin to root coordinates; width and height stay as the
  // parent-relative query gave them.
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &g.x, &g.y, &child);
  return g;
}

void XClient::click(Window w) {
  Geometry g = rootGeometry(w);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), g.x + g.width / 2, g.y + g.height / 2, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  // XSync makes the server handle the fake events before the call returns.
  XSync(display_, False);
}

void XClient::movePointerAway() {
  Screen *screen = DefaultScreenOfDisplay(display_);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), WidthOfScreen(screen) - 1, HeightOfScreen(screen) - 1,
                       CurrentTime);
  XSync(display_, False);
}

void XClient::movePointer(Window w, int x, int y) {
  Geometry g = rootGeometry(w);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), g.x + x, g.y + y, CurrentTime);
  XSync(display_, False);
}

namespace {

// The modifier is pressed around press() and released after it; XSync runs whether or not anything
// was held.
void holding(Display *d, KeySym modifier, bool hold, const std::function<void()> &press) {
  KeyCode code = XKeysymToKeycode(d, modifier);
  if (hold) XTestFakeKeyEvent(d, code, True, CurrentTime);
  press();
  if (hold) XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
}

}  // namespace

void XClient::pressKey(KeySym key, bool control) {
  KeyCode code = XKeysymToKeycode(display_, key);
  // Shift is needed when the keycode's unshifted level-0 symbol differs from the key asked for, as
  // with 'A', whose level 0 is 'a'.
  const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != key;
  // Nesting gives the order Control down, Shift down, key down and up, Shift up, Control up.
  holding(display_, XK_Control_L, control, [&] {
    holding(display_, XK_Shift_L, shifted, [&] {
      XTestFakeKeyEvent(display_, code, True, CurrentTime);
      XTestFakeKeyEvent(display_, code, False, CurrentTime);
    });
  });
}

void XClient::pressButton(unsigned int button, bool control) {
  holding(display_, XK_Control_L, control, [&] {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
  });
}

std::string XClient::title(Window w) {
  char *name = nullptr;
  std::string title;
  if (XFetchName(display_, w, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  // An empty string stands for a window with no WM_NAME.
  return title;
}

unsigned long XClient::pixelOf(const char *colourName) {
  XColor exact, screen;
  Colormap map = DefaultColormap(display_, DefaultScreen(display_));
  // ~0ul marks an unknown colour name; the pixel returned is the colormap's closest match, not the
  // exact colour.
  if (XAllocNamedColor(display_, map, colourName, &screen, &exact) == 0) return ~0ul;
  return screen.pixel;
}

unsigned long XClient::commonestPixel(Window w) {
  Geometry g = geometry(w);
  XImage *image = XGetImage(display_, w, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
  // An image that cannot be read, for example from a window that has gone, also yields ~0ul.
  if (image == nullptr) return ~0ul;
  std::map<unsigned long, int> counts;
  for (int y = 0; y < g.height; y++)
    for (int x = 0; x < g.width; x++) counts[XGetPixel(image, x, y)]++;
  XDestroyImage(image);
  unsigned long best = ~0ul;
  int most = 0;
  // The map iterates in ascending pixel order and the strict > keeps the first maximum, so ties go
  // to the smallest pixel value.
  for (auto &[pixel, count] : counts) {
    if (count > most) {
      most = count;
      best = pixel;
    }
  }
  return best;
}

bool XClient::waitForCommonestPixel(Window w, unsigned long pixel, double seconds) {
  double deadline = monotonicSeconds() + seconds;
  // Polls every 20 ms and compares at least once, even with a deadline of zero.
  while (commonestPixel(w) != pixel) {
    if (monotonicSeconds() > deadline) return false;
    usleep(20000);
  }
  return true;
}
