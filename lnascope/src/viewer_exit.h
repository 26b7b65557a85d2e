// The one way start-up and the LNA reader end the viewer on a failure.
//
// viewerExit is defined alone in viewer_exit.cpp, where it calls exit().
// Because it is the only thing there, a program that defines its own
// viewerExit links that one instead: the fuzz targets do
// (fuzz/lnascope/viewer_exit_trap.cpp), with one that jumps back into the
// target, so that a failure comes back as a return.  Whatever replaces it
// must not return.
#ifndef LNASCOPE_VIEWER_EXIT_H
#define LNASCOPE_VIEWER_EXIT_H

[[noreturn]] void viewerExit(int status);

#endif
