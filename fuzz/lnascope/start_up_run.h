// Start-up (procComLine) as the lnascope fuzz targets run it: its exits come
// back into the target (viewer_exit_trap.cpp), and what it says is captured.
#ifndef FUZZ_LNASCOPE_START_UP_RUN_H
#define FUZZ_LNASCOPE_START_UP_RUN_H

#include <string>

#include "command_line.h"
#include "fatal_capture.h"
#include "viewer.h"

namespace fuzz {

// Runs start-up on argc and argv from unset phone names and frame store;
// returns the status it ended with (fatal_capture.h), with what it wrote on
// standard error in message.
inline int runStartUp(int *argc, char **argv, std::string &message) {
  phones = nullptr;
  lnaArray = nullptr;
  const int status = runCapturedWhole([&] { procComLine(argc, argv); }, message);
  return status;
}

}  // namespace fuzz

#endif
