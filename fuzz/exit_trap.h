// Runs library code that may end the process through Spanic, Sperror or an
// argument error, and turns that end into a return: every target links
// exit_trap.cpp, whose SlibExit takes the place of the library's (slib's
// exit.h) and longjmps back here while a body runs.  Returns the exit
// status, or -1 when the code returned.
#ifndef FUZZ_EXIT_TRAP_H
#define FUZZ_EXIT_TRAP_H

#include <setjmp.h>
#include <stdio.h>

namespace fuzz {

// Where SlibExit jumps while trapArmed is set.
extern jmp_buf trapPoint;
extern bool trapArmed;

// Jumps back into the running runTrapped with an exit status (for a
// program's own exit hooks too).
[[noreturn]] void jumpBack(int status);

// body must not hold objects with destructors across a possible exit: the
// longjmp skips them.  Diagnostics still go to standard error; run the
// fuzzer with -close_fd_mask=3 to keep them off the screen.
template <typename Body>
int runTrapped(Body body) {
  trapArmed = true;
  const int jumped = setjmp(trapPoint);
  if (jumped != 0) {
    trapArmed = false;
    return jumped - 1;
  }
  body();
  trapArmed = false;
  return -1;
}

}  // namespace fuzz

#endif
