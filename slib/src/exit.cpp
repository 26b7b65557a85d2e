// The library's end of the process, alone in its file so that a program may
// link its own in its place (exit.h).

#include <stdlib.h>

#include "exit.h"

void SlibExit(int status) {
  exit(status);
}
