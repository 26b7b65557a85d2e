// Runs library code that may end the process through Spanic, Sperror or an
// argument error, and turns that end into a return: the library's exit hook
// longjmps back here.  Returns the exit status, or -1 when the code returned.
#ifndef FUZZ_EXIT_TRAP_H
#define FUZZ_EXIT_TRAP_H

#include <setjmp.h>
#include <stdio.h>

#include "exit.h"

namespace fuzz {

inline jmp_buf &trapPoint() {
  static jmp_buf point;
  return point;
}

// The status as a parent process would see it (0 to 255), so that exit(-1)
// comes back as 255 and never as longjmp's forbidden 0.
[[noreturn]] inline void jumpBack(int status) { longjmp(trapPoint(), (status & 0xFF) + 1); }

// body must not hold objects with destructors across a possible exit: the
// longjmp skips them.  Diagnostics still go to standard error; run the
// fuzzer with -close_fd_mask=3 to keep them off the screen.
template <typename Body>
int runTrapped(Body body) {
  SlibExitHook = jumpBack;
  int jumped = setjmp(trapPoint());
  if (jumped != 0) {
    SlibExitHook = nullptr;
    return jumped - 1;
  }
  body();
  SlibExitHook = nullptr;
  return -1;
}

}  // namespace fuzz

#endif
