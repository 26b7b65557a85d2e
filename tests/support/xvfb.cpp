#include "support/xvfb.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/files.h"

bool Xvfb::tryStart(const std::string &screen) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    setsid();
    close(fds[0]);
    // Its complaints about displays already taken, on the way to a free one,
    // and nothing of the starter's descriptors, so that a test driver waiting
    // for them does not wait for the server.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes the number and its newline apart, and ends at once
  // when the newline finds the pipe closed: read up to the newline.
  char number[32] = {};
  size_t got = 0;
  for (ssize_t n; got < sizeof number - 1 && strchr(number, '\n') == nullptr &&
                  (n = read(fds[0], number + got, sizeof number - 1 - got)) > 0;)
    got += static_cast<size_t>(n);
  close(fds[0]);
  if (strchr(number, '\n') == nullptr) return false;
  number[strcspn(number, "\n")] = '\0';
  display_ = std::string(":") + number;
  // The number comes once it listens; wait until it takes clients.
  for (int tries = 0; tries < 100; tries++) {
    if (Display *d = XOpenDisplay(display_.c_str())) {
      XCloseDisplay(d);
      return true;
    }
    usleep(50000);
  }
  return false;
}

bool Xvfb::start(const std::string &screen) {
  for (int tries = 0; tries < 5; tries++) {
    if (tryStart(screen)) return true;
    stop();
  }
  fprintf(stderr, "Xvfb did not start (is the xvfb package installed?)\n");
  return false;
}

void Xvfb::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  display_.clear();
}

std::vector<Window> childrenOf(Display *display, Window w) {
  Window root, parent, *list = nullptr;
  unsigned int count = 0;
  std::vector<Window> result;
  if (XQueryTree(display, w, &root, &parent, &list, &count) != 0) {
    result.assign(list, list + count);
    if (list != nullptr) XFree(list);
  }
  return result;
}

void useDisplayWithoutResources(const std::string &display, const std::string &folder) {
  const std::string none = folder + "/no-resources";
  mkdir(folder.c_str(), 0700);
  mkdir(none.c_str(), 0700);
  const std::string empty = folder + "/empty-resources";
  if (access(empty.c_str(), F_OK) != 0) writeFile(empty, "");
  setenv("DISPLAY", display.c_str(), 1);
  setenv("XENVIRONMENT", empty.c_str(), 1);
  setenv("XUSERFILESEARCHPATH", (none + "/%N").c_str(), 1);
  setenv("XAPPLRESDIR", (none + "/").c_str(), 1);
  setenv("XFILESEARCHPATH", (none + "/%N").c_str(), 1);
  setenv("HOME", none.c_str(), 1);
}
