// What a stopped run leaves behind: nothing.  The temporary files being
// written are removed when a stop signal (SIGINT, SIGTERM, SIGHUP) arrives,
// and the signal then ends the program as it would have.  SIGBUS, which a
// mapped input raises when another program cuts it short and its lost pages
// are read, removes them too and says which input.  A file size limit
// (ulimit -f) makes writes fail with EFBIG instead of SIGXFSZ, so that it is
// reported like any failed write.
#ifndef LNACONVERT_STOP_CLEANUP_H
#define LNACONVERT_STOP_CLEANUP_H

#include <signal.h>

#include <string>

void installStopHandlers();

// Registers a temporary file to remove if the program is stopped; returns
// its slot (-1 when every slot is taken).  Call with the stop signals held.
int watchTemporary(const char *path);
void forgetTemporary(int slot);

// The input being read, named if it is cut short while mapped.
void setInputBeingRead(const std::string &label);

// Holds the stop signals while a temporary file is made or renamed and
// registered, so that none is left between the two.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld &) = delete;
  StopSignalsHeld &operator=(const StopSignalsHeld &) = delete;

 private:
  sigset_t previous_;
};

#endif
