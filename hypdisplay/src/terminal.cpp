// Terminal size through TIOCGWINSZ.

#include "terminal.h"

#include <sys/ioctl.h>

bool terminalSize(int fd, int *columns, int *lines) {
  struct winsize size;
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  *columns = size.ws_col;
  if (size.ws_row != 0) *lines = size.ws_row;
  return true;
}

bool terminalColumns(int fd, int *columns) {
  int lines;
  return terminalSize(fd, columns, &lines);
}

int widthOnTerminal(int columns) {
  return columns > 2 ? columns - 2 : 0;
}
