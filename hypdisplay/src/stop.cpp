// SIGINT and SIGTERM: noted by the handler, acted on where the program waits
// for input.  The signals are blocked except inside ppoll, so that a signal
// cannot slip in between looking at the note and starting to wait.

#include "stop.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// Set by the handler: the first stop signal, and whether the terminal sent
// it (the interrupt key), not a process.
volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t fromTerminal = 0;

// When the time to read on ends; set where the signal is first seen.
bool deadlineSet = false;
struct timespec deadline;

const long kReadOnSeconds = 2;

void noteStop(int signal, siginfo_t *info, void *) {
  if (stopping != 0) {
    // A second signal: end at once, by it.
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);  // delivered as the handler returns
    return;
  }
  fromTerminal = info != nullptr && info->si_code == SI_KERNEL;
  stopping = signal;
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The time left until the deadline, or false when none is left.
bool timeLeft(struct timespec *left) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (!deadlineSet) {
    deadline = now;
    deadline.tv_sec += kReadOnSeconds;
    deadlineSet = true;
  }
  long long nanoseconds =
      (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
  if (nanoseconds <= 0) return false;
  left->tv_sec = static_cast<time_t>(nanoseconds / 1000000000LL);
  left->tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
  return true;
}

// Whether a read of fd may have to wait for input: not that of a regular
// file or a block device.  Asked once per descriptor.
bool mayWait(int fd) {
  static int asked = -1;
  static bool answer = true;
  if (fd != asked) {
    struct stat status;
    answer = fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
    asked = fd;
  }
  return answer;
}

}  // namespace

void watchStopSignals(void) {
  const int signals[] = {SIGINT, SIGTERM};
  for (int signal : signals) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;  // a write in progress goes on
    sigaction(signal, &action, nullptr);
  }
}

Waited waitForInput(int fd) {
  if (fd < 0) return kInputReady;
  if (!mayWait(fd)) {
    // Nothing to wait for; only the time after a stop signal counts.
    struct timespec left;
    if (stopping == 0) return kInputReady;
    if (!deadlineSet) {
      timeLeft(&left);
      return kStopCame;
    }
    return timeLeft(&left) ? kInputReady : kTimeIsUp;
  }
  const sigset_t stops = stopSignals();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &stops, &old);
  Waited waited = kInputReady;
  for (;;) {
    struct timespec left;
    if (stopping != 0 && !deadlineSet) {
      timeLeft(&left);  // the two seconds begin now
      waited = kStopCame;
      break;
    }
    if (stopping != 0 && !timeLeft(&left)) {
      waited = kTimeIsUp;
      break;
    }
    struct pollfd input = {fd, POLLIN, 0};
    const int polled = ppoll(&input, 1, stopping != 0 ? &left : nullptr, &old);
    // Input, its end or an error (which the read meets); a descriptor that
    // cannot be polled is read all the same.
    if (polled > 0 || (polled < 0 && errno != EINTR)) break;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return waited;
}

int stopSignal(void) {
  return stopping;
}

bool interruptEchoed(void) {
  if (stopping != SIGINT || !fromTerminal) return false;
  struct termios modes;
  if (tcgetattr(STDOUT_FILENO, &modes) != 0) return false;
  return (modes.c_lflag & (ECHO | ECHOCTL)) == (ECHO | ECHOCTL);
}

void endByStopSignal(void) {
  const int signal = stopping;
  struct sigaction plain;
  memset(&plain, 0, sizeof plain);
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  const sigset_t stops = stopSignals();
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  raise(signal);
  _exit(128 + signal);  // should the signal not end the process after all
}
