#include "stop_cleanup.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

// The output and the name list may be in the making at once.
const int kSlots = 2;
char temporaries[kSlots][PATH_MAX];
char busMessage[PATH_MAX + 160];
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeTemporaries() {
  for (char *path : temporaries)
    if (path[0] != '\0') unlink(path);
}

void onStop(int signal) {
  removeTemporaries();
  if (signal == SIGBUS) {
    // The page cannot be read: going back would fault again.
    const ssize_t ignored = write(STDERR_FILENO, busMessage, strlen(busMessage));
    (void)ignored;
    _exit(1);
  }
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);  // held until this handler returns, then the default: the end
}

}  // namespace

void installStopHandlers() {
  setInputBeingRead("an input");
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onStop;
  sigfillset(&action.sa_mask);
  for (int s : kStopSignals) {
    struct sigaction old;
    // A signal ignored by whoever started the program (nohup) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  sigaction(SIGBUS, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

int watchTemporary(const char *path) {
  for (int i = 0; i < kSlots; i++) {
    if (temporaries[i][0] == '\0' && strlen(path) < PATH_MAX) {
      snprintf(temporaries[i], PATH_MAX, "%s", path);
      return i;
    }
  }
  return -1;
}

void forgetTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) temporaries[slot][0] = '\0';
}

void setInputBeingRead(const std::string &label) {
  StopSignalsHeld held;
  snprintf(busMessage, sizeof busMessage, "lnaconvert: %.*s: cut short by another program while it was read\n",
           PATH_MAX, label.c_str());
}

StopSignalsHeld::StopSignalsHeld() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int s : kStopSignals) sigaddset(&stops, s);
  sigprocmask(SIG_BLOCK, &stops, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}
