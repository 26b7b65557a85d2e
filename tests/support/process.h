// Child processes for the tests: code run in a forked child, or a built
// program run with given arguments and standard input, and what came of it
// (standard output and error, exit status or signal).  Every wait has a
// generous limit: a child that outlives it is killed and the result says so.
#ifndef SPEECHKIT_TESTS_SUPPORT_PROCESS_H
#define SPEECHKIT_TESTS_SUPPORT_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
  int status = -1;               // exit status, or -1 when the child did not exit normally
  int signal = 0;                // the terminating signal, if any
  bool timedOut = false;         // killed by the test after its time ran out
  std::string out;               // everything written to standard output
  std::string err;               // everything written to standard error
  double endedAfterSignal = -1;  // seconds from RunOptions' signal to the end
};

// Forks, feeds input on the child's standard input (closed after it), runs
// body in the child and exits 0 if it returns (without the leak check at
// exit: code that ends on a fatal path leaves its blocks behind by design).
ChildResult runInChild(const std::function<void()> &body, const std::string &input = "", double seconds = 120);

struct RunOptions {
  std::string input;  // standard input (closed after it)
  // Standard input read from this file instead of a pipe.
  std::string inputFile;
  // Standard output written to this file (opened for writing, not
  // truncated) instead of a pipe; ChildResult::out stays empty.
  std::string outputFile;
  // NAME=VALUE settings added to the program's environment.
  std::vector<std::string> environment;
  // Words run before the program's own (a tracer, say).
  std::vector<std::string> wrapper;
  // Send signalNumber once the standard output (with signalWhenError:
  // standard error) contains signalWhen, and once more 0.1 s later with
  // signalTwice (endedAfterSignal counts from it).
  std::string signalWhen;
  bool signalWhenError = false;
  int signalNumber = 0;
  bool signalTwice = false;
  bool closeOutput = false;  // the reader of standard output is gone from the start
  // Start-up faults: these of descriptors 0 to 2 closed in the program; a
  // limit on the size of the files it writes (RLIMIT_FSIZE; SIGXFSZ as the
  // shell leaves it, so the program must ignore it itself).
  std::vector<int> closedDescriptors;
  long fileSizeLimit = -1;
  // When set, the input after its first inputHeldAt bytes is held back
  // until the output holds a whole line and then until this returns true
  // (asked every 10 ms).
  std::function<bool()> inputReleased;
  size_t inputHeldAt = 0;
  // The longest the program may run, far beyond what it needs on a machine
  // busy with other builds; then it is killed and timedOut set.
  double seconds = 600;
};

// Runs program (found on the PATH when it has no slash) with args as
// argv[1] on, and collects what it wrote and how it ended.
ChildResult runProgram(const std::string &program, const std::vector<std::string> &args, const RunOptions &options);
ChildResult runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &input = "");

// A started program, standard input empty.  finish() waits for it to end
// (killing it when the time runs out); a program still running when this is
// destroyed is killed.
class Running {
 public:
  Running(const std::string &path, const std::vector<std::string> &args);
  ~Running();
  Running(const Running &) = delete;
  Running &operator=(const Running &) = delete;
  ChildResult finish(double seconds = 10);
  // Ends it (SIGTERM) and collects what it wrote.
  ChildResult stop();
  bool exited();  // true once the program has ended (reaps it)

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool reaped_ = false;
  int wstatus_ = 0;
};

// A started program that the test talks to: it writes the program's
// standard input piece by piece and reads its standard output as it comes
// (standard error goes where the test's goes).  A program still running
// when this is destroyed is killed.
class Piped {
 public:
  // program with args, started under wrapper's words (a tracer, say), with
  // NAME=VALUE settings added to its environment.
  Piped(const std::string &program, const std::vector<std::string> &args,
        const std::vector<std::string> &environment = {}, const std::vector<std::string> &wrapper = {});
  ~Piped();
  Piped(const Piped &) = delete;
  Piped &operator=(const Piped &) = delete;
  // Writes all of bytes; false when the program's input is closed.
  bool write(const std::string &bytes);
  // What the output brings until it holds text (or at least `size` bytes),
  // it ends, or seconds pass.
  std::string readUntil(const std::string &text, double seconds = 5);
  std::string readSize(size_t size, double seconds = 5);
  // Closes the input, reads the output to its end and waits for the
  // program's end: the rest of the output, the status or signal.
  ChildResult finish(double seconds = 20);

 private:
  std::string read(const std::function<bool(const std::string &)> &enough, double seconds);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool reaped_ = false;
};

// Captures what code in this process writes to standard error.
std::string captureStderr(const std::function<void()> &body);

// Seconds on the monotonic clock, for limits on waits.
double monotonicSeconds();

#endif
