// The fuzz targets' end of the process: the library's fatal paths come back
// into runTrapped (exit_trap.h).  Linked into every target, so the library's
// own SlibExit (slib/src/exit.cpp) is not.

#include "exit_trap.h"

#include <stdlib.h>

namespace fuzz {

jmp_buf trapPoint;
bool trapArmed = false;

// The status as a parent process would see it (0 to 255) plus 1, so that
// exit(-1) comes back as 255 and never as longjmp's forbidden 0.
void jumpBack(int status) {
  longjmp(trapPoint, (status & 0xFF) + 1);
}

}  // namespace fuzz

extern "C" [[noreturn]] void SlibExit(int status) {
  if (fuzz::trapArmed) fuzz::jumpBack(status);
  exit(status);
}
