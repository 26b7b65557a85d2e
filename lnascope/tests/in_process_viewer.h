// The viewer started inside the test process, as main starts it, and torn
// down again; shared by the window tests and the plot tests.
#ifndef LNASCOPE_TESTS_IN_PROCESS_VIEWER_H
#define LNASCOPE_TESTS_IN_PROCESS_VIEWER_H

// Toolkit, action table, command line, widget tree.  Returns the number of
// arguments the command line left (1 when all were taken).
int startViewerInProcess(int argc, char **argv);
// Handles events until the server has none left for the viewer.
void settleViewer();
// Releases what startViewerInProcess built and clears the viewer's globals.
void stopViewerInProcess();

#endif
