// Stopping on SIGINT and SIGTERM without losing the last words: in a
// pipeline such as "recorder | decoder | hypdisplay" an interrupt reaches
// every process, and the decoder still writes its final line.  So the first
// signal lets the display read on until its input ends, for two seconds at
// most, and then the program ends by that signal (the shell sees it so); a
// second signal ends the program at once.
#ifndef HYPDISPLAY_STOP_H
#define HYPDISPLAY_STOP_H

// From now on SIGINT and SIGTERM are caught as above; one that was ignored
// when the program started stays ignored.
void watchStopSignals(void);

// What waitForInput found.
enum Waited {
  kInputReady,  // input to read (or its end, or an error, which the read then meets)
  kStopCame,    // a stop signal has just come: wait again for the rest
  kTimeIsUp,    // the time to read on after a stop signal is over
};

// Waits until fd has input to read.  After a stop signal it waits no longer
// than two seconds from the moment the signal was first seen here; the
// first time it sees one it returns kStopCame at once.  Without a stop
// signal it waits as long as it takes.  A descriptor below 0 is not waited
// for.
Waited waitForInput(int fd);

// The signal that asked the program to stop, 0 while none has.
int stopSignal(void);

// Whether the terminal on standard output showed the interrupt key at the
// cursor ("^C") when the stop signal came from it.
bool interruptEchoed(void);

// Ends the program by the stop signal, as if it had not been caught.
[[noreturn]] void endByStopSignal(void);

#endif
