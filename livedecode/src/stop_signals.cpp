#include "stop_signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>

#include "slib.h"

namespace {

// Counted by the handler, with the time of the first; read by the main
// thread between waits.
volatile sig_atomic_t stopSignals = 0;
struct timespec firstStop;
// The stop signals.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The signal mask of the waits: the program's mask without the stop signals.
sigset_t waitMask;
sigset_t stopSet;

void countStopSignal() {
  if (stopSignals == 0) clock_gettime(CLOCK_MONOTONIC, &firstStop);
  stopSignals = stopSignals + 1;
}

void onStopSignal(int) {
  countStopSignal();
}

// The time left until `when`, at least 0.
struct timespec timeLeft(const struct timespec &when) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  struct timespec left = {when.tv_sec - now.tv_sec, when.tv_nsec - now.tv_nsec};
  if (left.tv_nsec < 0) {
    left.tv_sec -= 1;
    left.tv_nsec += 1000000000L;
  }
  if (left.tv_sec < 0) left = {0, 0};
  return left;
}

// One ppoll with the stop signals let through.  Returns 0 when one arrived.
int waitWithSignals(struct pollfd *fds, nfds_t count, const struct timespec *timeout) {
  while (!stopRequested()) {
    const int ready = ppoll(fds, count, timeout, &waitMask);
    if (ready >= 0) return 1;
    if (errno != EINTR) Sperror("ppoll");
  }
  return 0;
}

}  // namespace

void catchStopSignals() {
  sigemptyset(&stopSet);
  for (int signalNumber : kStopSignals) sigaddset(&stopSet, signalNumber);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stopSet, &previous);
  waitMask = previous;
  for (int signalNumber : kStopSignals) sigdelset(&waitMask, signalNumber);

  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // A signal that the program was started with ignored (a background job of
  // a script, or under nohup) stays ignored, as the shell meant.
  for (int signalNumber : kStopSignals) {
    struct sigaction old;
    sigaction(signalNumber, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signalNumber, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// A ppoll that finds its descriptor ready at once returns without taking a
// pending signal (the kernel restores the mask first), so a program that
// never has to wait, reading a file faster than real time, would never see
// one: pending stop signals are collected here.
int stopCount() {
  sigset_t pending;
  bool stopPending = false;
  if (sigpending(&pending) == 0)
    for (int signalNumber : kStopSignals) stopPending = stopPending || sigismember(&pending, signalNumber) == 1;
  if (stopPending) {
    const struct timespec now = {0, 0};
    while (sigtimedwait(&stopSet, nullptr, &now) > 0) countStopSignal();
  }
  return stopSignals;
}

int stopRequested() {
  return stopSignals > 0 || stopCount() > 0;
}

struct timespec firstStopTime() {
  return firstStop;
}

int waitReadable(int fd) {
  struct pollfd input = {fd, POLLIN, 0};
  return waitWithSignals(&input, 1, nullptr);
}

int sleepUntil(const struct timespec &when) {
  for (;;) {
    if (timeHasCome(when)) return !stopRequested();
    const struct timespec left = timeLeft(when);
    if (!waitWithSignals(nullptr, 0, &left)) return 0;
  }
}

int timeHasCome(const struct timespec &when) {
  const struct timespec left = timeLeft(when);
  return left.tv_sec == 0 && left.tv_nsec == 0;
}

int waitReadableUntil(int fd, const struct timespec *deadline) {
  const int seen = stopCount();
  struct pollfd input = {fd, POLLIN, 0};
  for (;;) {
    struct timespec left;
    if (deadline != nullptr) left = timeLeft(*deadline);
    const int ready = ppoll(&input, 1, deadline != nullptr ? &left : nullptr, &waitMask);
    if (ready > 0) return 1;
    if (ready == 0) return 0;
    if (errno != EINTR) Sperror("ppoll");
    if (stopCount() != seen) return 0;
  }
}
