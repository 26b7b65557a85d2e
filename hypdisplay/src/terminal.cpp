// Terminal size through TIOCGWINSZ, and SIGWINCH noted in a flag that the
// input loop reads between lines.

#include "terminal.h"

#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>

namespace {

// Set by the signal handler, cleared by terminalResized.
volatile sig_atomic_t resized = 0;

void noteResize(int) {
  resized = 1;
}

}  // namespace

bool terminalWidth(int fd, int *width) {
  struct winsize size;
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  // Two columns spare, as on the usual 80; a terminal of one or two columns
  // still wraps before every word rather than never.
  *width = size.ws_col > 2 ? size.ws_col - 2 : 0;
  return true;
}

void watchTerminalResizes(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = noteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a read or write in progress goes on
  sigaction(SIGWINCH, &action, nullptr);
}

bool terminalResized(void) {
  if (!resized) return false;
  resized = 0;
  return true;
}
