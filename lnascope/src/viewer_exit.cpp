/*
 * Ends the process with the given status through exit, so it never returns.
 */
#include "viewer_exit.h"

#include <stdlib.h>

void viewerExit(int status) {
  exit(status);
}
