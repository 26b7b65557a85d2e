/*
 * Runs lnascope -watch on its own Xvfb display and times each change of its window's pixels. start
 * brings up the display, forks the viewer and waits for its viewable window, then, unless
 * readWindow is false, starts a thread in poll. poll grabs the window into a shared-memory image
 * every 4 ms and notes the monotonic time of each grab that differs from the one before. stop sets
 * the flag that ends poll, joins that thread, then ends the viewer and the display; the destructor
 * calls it as well.
 */
#include "pixel_watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/bench.h"

namespace {

// 4 ms between two reads of the window, which is kept small: each read has
// the server copy the whole window, time taken from the viewer's drawing.
constexpr long kReadEveryNs = 4000000;

using bench::monotonic;

// A top-level window of the class LNASCOPE that is on the screen, or 0.
// (Its title names the file and the utterance shown.)
Window viewerWindow(Display *display) {
  // Only direct children of the root are searched, and the first one with class LNASCOPE that is
  // mapped and viewable is returned.
  for (Window child : childrenOf(display, DefaultRootWindow(display))) {
    XClassHint hint = {nullptr, nullptr};
    XWindowAttributes attributes;
    const bool viewer = XGetClassHint(display, child, &hint) && hint.res_class != nullptr &&
                        strcmp(hint.res_class, "LNASCOPE") == 0 && XGetWindowAttributes(display, child, &attributes) &&
                        attributes.map_state == IsViewable;
    // XGetClassHint allocates both strings, so they are freed for every child, matched or not,
    // before any return.
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (viewer) return child;
  }
  return 0;
}

}  // namespace

PixelWatch::~PixelWatch() {
  stop();
}

bool PixelWatch::start(const std::string &lnascope, const std::string &phoneList, const std::string &lnaFile,
                       const char *geometry, const std::vector<std::string> &viewerOptions, bool readWindow) {
  if (!xvfb_.start("1024x768x24")) {
    fprintf(stderr, "no virtual display (Xvfb) for the end-to-end figure\n");
    return false;
  }
  display_ = xvfb_.display();

  // The viewer, and its window.  On a busy machine it has now and then
  // ended at once with status 1 (the message was lost); it gets three tries.
  Window window = 0;
  // Another attempt follows only when the child has already ended, which sets viewer_ to -1; a
  // window that never appears returns false at once.
  for (int attempt = 0; attempt < 3 && window == 0; attempt++) {
    viewer_ = fork();
    // In the child the display name goes into the environment, the argument list is built and
    // execv replaces the process; exit status 127 marks a failed exec.
    if (viewer_ == 0) {
      setenv("DISPLAY", display_.c_str(), 1);  // (it says once that the LNA file is not there yet)
      std::vector<const char *> args = {"lnascope"};
      if (geometry != nullptr) args.insert(args.end(), {"-geometry", geometry});
      args.insert(args.end(), {"-watch", "-utterance", "last", "-num_phones", "40", "-ortho_file", phoneList.c_str(),
                               "-lna_file", lnaFile.c_str(), "-colour"});
      for (const std::string &option : viewerOptions) args.push_back(option.c_str());
      args.push_back(nullptr);
      execv(lnascope.c_str(), const_cast<char *const *>(args.data()));
      _exit(127);
    }
    Display *display = nullptr;
    int status = 0;
    bool ended = false;
    // The loop checks every 50 ms, up to 400 times. The display is opened again until the server
    // accepts. waitpid with WNOHANG notices a viewer that has exited, so an early exit does not
    // cost the full 20 s.
    for (int tries = 0; tries < 400 && window == 0 && !ended; tries++) {  // 20 s: a busy machine is slow
      usleep(50000);
      if (display == nullptr) display = XOpenDisplay(display_.c_str());
      if (display != nullptr) window = viewerWindow(display);
      ended = window == 0 && waitpid(viewer_, &status, WNOHANG) == viewer_;
    }
    if (display != nullptr) XCloseDisplay(display);
    if (ended) {
      fprintf(stderr, "lnascope ended before its window appeared on %s (status %d)\n", display_.c_str(),
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      viewer_ = -1;
    } else if (window == 0) {
      fprintf(stderr, "lnascope's window did not appear on %s\n", display_.c_str());
      return false;
    }
  }
  if (window == 0) return false;
  window_ = window;
  if (!readWindow) return true;
  reader_ = std::thread(&PixelWatch::poll, this, static_cast<unsigned long>(window));
  return true;
}

void PixelWatch::poll(unsigned long window) {
  Display *display = XOpenDisplay(display_.c_str());
  if (display == nullptr || !XShmQueryExtension(display)) {
    fprintf(stderr, "no shared-memory images on %s\n", display_.c_str());
    if (display != nullptr) XCloseDisplay(display);
    return;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XShmSegmentInfo segment = {};
  XImage *image =
      XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr, &segment,
                      static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
  // The image was created without data, so a System V segment of bytes_per_line times height bytes
  // is made and attached both here and in the server.
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char *>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  // Marking the segment for removal after XSync, once the server has attached, frees it when both
  // sides detach.
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach

  // previous starts all zero, so the first grab that shows any non-zero pixel counts as a change.
  std::vector<char> previous(bytes, 0);
  long reads = 0;
  const double first = monotonic();
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  while (!stopping_) {
    bench::sleepToNextTick(&next, kReadEveryNs);
    // A failed grab ends the loop early, and readsPerSecond_ is then taken over the reads made so
    // far.
    if (!XShmGetImage(display, window, image, 0, 0, AllPlanes)) break;
    const double now = monotonic();
    reads++;
    if (memcmp(previous.data(), image->data, bytes) != 0) {
      memcpy(previous.data(), image->data, bytes);
      changes_.push_back(now);
    }
  }
  readsPerSecond_ = reads / (monotonic() - first);
  XShmDetach(display, &segment);
  XDestroyImage(image);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
}

void PixelWatch::stop() {
  // The reader is joined before the viewer is killed, so no grab runs against a window that is
  // going away. viewer_ > 0 skips a viewer that was never forked or was already reaped, and
  // resetting it makes a second stop skip the kill.
  stopping_ = true;
  if (reader_.joinable()) reader_.join();
  if (viewer_ > 0) {
    kill(viewer_, SIGTERM);
    waitpid(viewer_, nullptr, 0);
    viewer_ = -1;
  }
  xvfb_.stop();
}
