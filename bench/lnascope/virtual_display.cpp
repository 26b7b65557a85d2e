// A virtual X server for the benchmarks: Xvfb on a display it picks itself
// (-displayfd), with no resources of the user's.
#include "virtual_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

pid_t xvfb = -1;

// Starts Xvfb on a display it picks itself and points DISPLAY at it; false
// when that display does not take clients.
bool tryDisplay() {
  int fds[2];
  if (pipe(fds) != 0) exit(1);
  xvfb = fork();
  if (xvfb == 0) {
    setsid();
    close(fds[0]);
    // its complaints about displays already taken, on the way to a free one
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char number[32] = {};
  ssize_t n = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (n <= 0) return false;
  number[strcspn(number, "\n")] = '\0';
  std::string display = std::string(":") + number;
  setenv("DISPLAY", display.c_str(), 1);
  // the display number comes once it listens; wait until it takes clients
  for (int tries = 0;; tries++) {
    Display *d = XOpenDisplay(nullptr);
    if (d != nullptr) {
      XCloseDisplay(d);
      break;
    }
    if (tries == 40) return false;
    usleep(50000);
  }
  return true;
}

}  // namespace

void stopDisplay() {
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    xvfb = -1;
  }
}

void startDisplay() {
  // no resources of the user's: the fallback resources only
  setenv("XENVIRONMENT", "/dev/null", 1);
  setenv("XUSERFILESEARCHPATH", "/nonexistent/%N", 1);
  setenv("XFILESEARCHPATH", "/nonexistent/%N", 1);
  for (int tries = 0; tries < 5; tries++) {
    if (tryDisplay()) return;
    stopDisplay();
  }
  fprintf(stderr, "Xvfb did not start\n");
  exit(1);
}
