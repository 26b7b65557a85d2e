// The fuzz targets' end of the viewer: its failures come back into
// runTrapped (exit_trap.h), as the library's do.  Linked into lnascope's
// targets in place of lnascope/src/viewer_exit.cpp.

#include <stdlib.h>

#include "exit_trap.h"
#include "viewer_exit.h"

void viewerExit(int status) {
  if (fuzz::trapArmed) fuzz::jumpBack(status);
  exit(status);
}
