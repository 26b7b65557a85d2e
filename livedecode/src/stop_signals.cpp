#include "stop_signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>

#include "slib.h"

namespace {

// Set by the handler; read by the main thread between waits.
volatile sig_atomic_t stopSignal = 0;
// The signal mask of the waits: the program's mask without the two signals.
sigset_t waitMask;

void onStopSignal(int) {
  stopSignal = 1;
}

// One ppoll with the stop signals let through.  Returns 0 when one arrived.
int waitWithSignals(struct pollfd *fds, nfds_t count, const struct timespec *timeout) {
  while (!stopSignal) {
    const int ready = ppoll(fds, count, timeout, &waitMask);
    if (ready >= 0) return 1;
    if (errno != EINTR) Sperror("ppoll");
  }
  return 0;
}

}  // namespace

void catchStopSignals() {
  sigset_t stopSet;
  sigemptyset(&stopSet);
  sigaddset(&stopSet, SIGINT);
  sigaddset(&stopSet, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stopSet, &previous);
  waitMask = previous;
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);

  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // A signal that the program was started with ignored (a background job of
  // a script) stays ignored, as the shell meant.
  static const int kStopSignals[] = {SIGINT, SIGTERM};
  for (int signalNumber : kStopSignals) {
    struct sigaction old;
    sigaction(signalNumber, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signalNumber, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
}

int stopRequested() {
  return stopSignal;
}

int waitReadable(int fd) {
  struct pollfd input = {fd, POLLIN, 0};
  return waitWithSignals(&input, 1, nullptr);
}

int sleepUntil(const struct timespec &when) {
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > when.tv_sec || (now.tv_sec == when.tv_sec && now.tv_nsec >= when.tv_nsec)) return !stopSignal;
    struct timespec left = {when.tv_sec - now.tv_sec, when.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += 1000000000L;
    }
    if (!waitWithSignals(nullptr, 0, &left)) return 0;
  }
}
