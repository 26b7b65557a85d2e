// The viewer started inside the test process, as main starts it, and torn
// down again; shared by the window tests and the plot tests.
#ifndef LNASCOPE_TESTS_IN_PROCESS_VIEWER_H
#define LNASCOPE_TESTS_IN_PROCESS_VIEWER_H

#include "snapshot.h"  // settleViewer: events handled until the server has none left

// Toolkit, action table, command line, widget tree.  Returns the number of
// arguments the command line left (1 when all were taken).
int startViewerInProcess(int argc, char **argv);
// Releases what startViewerInProcess built and clears the viewer's globals.
void stopViewerInProcess();

#endif
