// Runs the built livedecode as a child process and collects its standard
// output, standard error and exit status; optionally sends it a signal once
// its output shows a given text, or closes its standard output at once.
#ifndef LIVEDECODE_TESTS_RUN_PROGRAM_H
#define LIVEDECODE_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // exit status, -1 when the program did not exit
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  double endedAfterSignal = -1;  // seconds from the signal to the program's end
};

struct RunOptions {
  std::string input;       // standard input (closed after it)
  std::string signalWhen;  // send `signalNumber` once the output contains this
  int signalNumber = 0;
  bool signalTwice = false;  // and once more 0.1 s later (endedAfterSignal counts from that one)
  bool closeOutput = false;  // the reader of standard output is gone from the start
};

ProgramRun runLivedecode(const std::vector<std::string> &args, const RunOptions &options = RunOptions());

// The output's lines, without their newlines.
std::vector<std::string> linesOf(const std::string &text);

#endif
