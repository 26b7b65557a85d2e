// The terminal on standard output: its size through TIOCGWINSZ, and its
// controls from its terminfo description (libtinfo).  term.h defines a macro
// for the name of every capability (lines, columns, cr ...), so it comes in
// after the size functions, and nothing after it may use those names.

#include "terminal.h"

#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

#include "output.h"
#include "slib.h"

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

// After every other header and the size functions, for its macros.
#include <curses.h>
#include <term.h>

namespace {

const char *askedName = "";

// A string capability, or null where the description has none.
const char *stringCapability(const char *name) {
  char *value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<char *>(-1) || *value == '\0' ? nullptr : value;
}

int putOutput(int byte) {
  outputChar(static_cast<char>(byte));
  return byte;
}

}  // namespace

bool terminalControls(const char *term, int fd, TerminalControls *controls, const char **problem) {
  const char *name = term != nullptr ? term : getenv("TERM");
  askedName = name != nullptr ? name : "";
  if (name == nullptr || *name == '\0') {
    *problem = "is not named (TERM is not set)";
    return false;
  }
  int error = 0;
  if (setupterm(name, fd, &error) != OK) {
    *problem = "is not described in terminfo";
    return false;
  }
  controls->carriageReturn = stringCapability("cr");
  controls->clearLine = stringCapability("el");
  controls->clearBelow = stringCapability("ed");
  controls->up = stringCapability("cuu1");
  controls->upBy = stringCapability("cuu");
  controls->rightBy = stringCapability("cuf");
  if (controls->up == nullptr && controls->upBy == nullptr) {
    *problem = "cannot move the cursor up (no cuu1 or cuu in terminfo)";
    return false;
  }
  if (controls->carriageReturn == nullptr || controls->clearLine == nullptr || controls->clearBelow == nullptr) {
    *problem = "cannot return the cursor and clear what follows it (no cr, el or ed in terminfo)";
    return false;
  }
  return true;
}

const char *terminalName(void) {
  return askedName;
}

namespace {

// A control with a count, formatted; those of small counts are formatted
// once and kept (they are asked for at most updates), for two controls.
const char *formatted(const char *control, int count) {
  constexpr int kKept = 256;
  static const char *controls[2];
  static char *texts[2][kKept];
  if (count < 0 || count >= kKept) return tiparm(control, count);
  int slot = 0;
  while (slot < 2 && controls[slot] != nullptr && controls[slot] != control) slot++;
  if (slot == 2) return tiparm(control, count);
  controls[slot] = control;
  if (texts[slot][count] == nullptr) texts[slot][count] = Sstrdup(tiparm(control, count));
  return texts[slot][count];
}

// Appends a control: through tputs where it asks for padding ("$<...>"),
// else as it is.
void emit(const char *text) {
  if (strstr(text, "$<") != nullptr)
    tputs(text, 1, putOutput);
  else
    outputBytes(text, strlen(text));
}

}  // namespace

void outputControl(const char *control) {
  emit(control);
}

void outputControlBy(const char *control, int count) {
  emit(formatted(control, count));
}

int controlLength(const char *control, int count) {
  return static_cast<int>(strlen(formatted(control, count)));
}
