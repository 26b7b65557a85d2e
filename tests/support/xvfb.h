// The virtual X server of the viewer's tests and benchmarks: Xvfb on a
// display it picks itself (-displayfd), an environment that keeps every
// resource of the user's and the system's away from the programs on it, and
// the window tree as a client sees it.
#ifndef SPEECHKIT_TESTS_SUPPORT_XVFB_H
#define SPEECHKIT_TESTS_SUPPORT_XVFB_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb &) = delete;
  Xvfb &operator=(const Xvfb &) = delete;

  // Starts a server with one screen of the given geometry, in a session of
  // its own, and waits until it takes clients.  A display just given up by
  // another server now and then does not take clients at once: another start
  // picks it or the next one.  False, with a message on standard error, when
  // no server starts after a few tries.
  bool start(const std::string &screen = "1280x1024x24");
  // Ends the server (nothing when none runs).
  void stop();
  // Leaves the server running when this is destroyed (for a fixture that
  // outlives its starter).
  void release() { pid_ = -1; }

  const std::string &display() const { return display_; }  // ":N"
  pid_t pid() const { return pid_; }

 private:
  bool tryStart(const std::string &screen);

  pid_t pid_ = -1;
  std::string display_;
};

// The children of window w, bottom first; none when w is gone.
std::vector<Window> childrenOf(Display *display, Window w);

// Points this process, and the programs it starts, at display and away from
// every X resource file: folder (made if missing) holds an empty resource
// file and an empty resource folder, and is HOME too.
void useDisplayWithoutResources(const std::string &display, const std::string &folder);

#endif
