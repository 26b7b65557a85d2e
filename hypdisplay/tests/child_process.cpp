// The child runner of the program's tests.

#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

// Leak checking at exit would turn every deliberate fatal exit (which leaves
// blocks behind by design) into a report; children skip it.
extern "C" void __lsan_disable(void) __attribute__((weak));

ChildResult runInChild(const std::function<void()> &body, const std::string &input) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  // Flushes every stdio stream before forking, so buffered output is not duplicated and written
  // again by the child's copy of the buffers.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (__lsan_disable) __lsan_disable();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // After the dup2 calls the child keeps only descriptors 0, 1 and 2; an open write end of the
    // input pipe would keep its standard input from ever reaching end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    clearerr(stdin);
    body();
    // Flushes stdio before exiting, because _exit does not flush it; _exit also skips the exit
    // handlers and static destructors copied from the test process.
    fflush(nullptr);
    _exit(0);
  }
  // The parent drops the child's ends, so that the reads below see end of file once the child has
  // closed its outputs.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Feed the input while draining both outputs, so no pipe can fill up.
  signal(SIGPIPE, SIG_IGN);
  size_t fed = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  ChildResult result;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    struct pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, n, -1) < 0) continue;
    for (int i = 0; i < n; i++) {
      if (fds[i].revents == 0) continue;
      char buffer[65536];
      if (fds[i].fd == in[1]) {
        // A write may be partial, and fed advances by what went through; since SIGPIPE is ignored,
        // a child that has stopped reading makes the write fail rather than killing the test.
        ssize_t w = write(in[1], input.data() + fed, input.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        if (w <= 0 || fed == input.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r <= 0) {
        if (fds[i].fd == out[0]) outOpen = false;
        else errOpen = false;
        continue;
      }
      (fds[i].fd == out[0] ? result.out : result.err).append(buffer, static_cast<size_t>(r));
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // When the child was killed by a signal, status stays -1 and signal is set.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

std::string visible(const std::string &bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\b') shown += "\\b";
    else if (c == '\t') shown += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      // Each remaining control byte becomes four characters, for example ESC as \x1b.
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else shown += static_cast<char>(c);
  }
  return shown;
}
