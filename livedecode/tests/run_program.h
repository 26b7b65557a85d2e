// Runs the built livedecode as a child process and collects its standard
// output, standard error and exit status; optionally sends it a signal once
// its output shows a given text, or closes its standard output at once.
// Every wait is for an event; a run that outlasts a generous limit is killed
// and said to have, so that a fault fails its test rather than hanging it.
#ifndef LIVEDECODE_TESTS_RUN_PROGRAM_H
#define LIVEDECODE_TESTS_RUN_PROGRAM_H

#include <functional>
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // exit status, -1 when the program did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  bool signalled = false;  // the signal was sent
  bool timedOut = false;   // killed at the run's limit
};

struct RunOptions {
  std::string input;             // standard input (closed after it)
  std::string signalWhen;        // send `signalNumber` once the output contains this
  bool signalWhenError = false;  // signalWhen is looked for in standard error instead
  int signalNumber = 0;
  bool signalTwice = false;  // and once more 0.1 s later
  bool closeOutput = false;  // the reader of standard output is gone from the start
  // Start-up faults: standard input read from this file instead of a pipe;
  // these of descriptors 0 to 2 closed in the program; a limit on the size
  // of the files it writes (RLIMIT_FSIZE; SIGXFSZ as the shell leaves it).
  std::string inputFile;
  std::vector<int> closedDescriptors;
  long fileSizeLimit = -1;
  // Words run before the program's own (a tracer, say).
  std::vector<std::string> wrapper;
  // When set, the input after its first inputHeldAt bytes is held back
  // until the output holds the header line and then until this returns true
  // (asked every 10 ms).
  std::function<bool()> inputReleased;
  size_t inputHeldAt = 0;
  // The longest the program may run: far beyond what it needs on a machine
  // busy with other builds.
  double limitSeconds = 600;
};

ProgramRun runLivedecode(const std::vector<std::string> &args, const RunOptions &options = RunOptions());

// The output's lines, without their newlines.
std::vector<std::string> linesOf(const std::string &text);

#endif
