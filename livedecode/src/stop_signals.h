// SIGINT, SIGTERM and SIGHUP (the terminal is gone) end the input, not the
// program: the utterance in progress is finished and written first, and the
// program ends within a second of the first signal, at once after a second
// one.  The signals stay blocked except while the main thread waits (for
// input, for a paced chunk's time, for the models to load, for the phone
// decoder), so a signal can never slip in between a check of the stop
// request and a wait, and never ends the program between a file's
// temporary name and its rename (the phone decoder's thread, started later,
// never sees them).  SIGXFSZ is ignored: a write beyond the file size limit
// fails as a write on a full file system does, and is taken back.
#ifndef LIVEDECODE_STOP_SIGNALS_H
#define LIVEDECODE_STOP_SIGNALS_H

#include <time.h>

// Blocks the stop signals, installs their handlers and ignores SIGPIPE (a
// closed standard output is seen as EPIPE) and SIGXFSZ.  Call before any
// thread starts.
void catchStopSignals();

// 1 once a stop signal has arrived.
int stopRequested();

// The number of stop signals so far, and the CLOCK_MONOTONIC time at which
// the first was seen.
int stopCount();
struct timespec firstStopTime();

// Waits until fd has data or end of file; returns 0 when a stop signal came
// first.
int waitReadable(int fd);

// Sleeps until the CLOCK_MONOTONIC time `when`; returns 0 when a stop signal
// came first.
int sleepUntil(const struct timespec &when);

// Waits until fd is readable (1), or until the CLOCK_MONOTONIC time
// *deadline (none when null) or a further stop signal comes first (0).
int waitReadableUntil(int fd, const struct timespec *deadline);

// 1 when the CLOCK_MONOTONIC time `when` has come.
int timeHasCome(const struct timespec &when);

#endif
