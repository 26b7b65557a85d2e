// Running code or the lnascope program in a child process and collecting what
// it wrote and how it ended, so that exits can be checked byte for byte.
#ifndef LNASCOPE_TESTS_PROCESS_H
#define LNASCOPE_TESTS_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct Outcome {
  int status = -1;        // exit status, or -1 when the child did not exit
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed by the test after its time ran out
  std::string out;        // everything written to standard output
  std::string err;        // everything written to standard error
};

// Forks, runs body in the child with standard output and error captured, and
// exits 0 if body returns (without the leak check at exit: the code under
// test keeps its allocations to the end by design).
Outcome runInChild(const std::function<void()> &body);

// A started program.  finish() waits for it to end (killing it when the time
// runs out); a program still running when this is destroyed is killed.
class Running {
 public:
  Running(const std::string &path, const std::vector<std::string> &args);
  ~Running();
  Running(const Running &) = delete;
  Running &operator=(const Running &) = delete;
  Outcome finish(double seconds = 10);
  // Ends it (SIGTERM) and collects what it wrote.
  Outcome stop();
  bool exited();  // true once the program has ended (reaps it)

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool reaped_ = false;
  int wstatus_ = 0;
};

// Runs the program to its end: argv[0] is path, then args.
Outcome runProgram(const std::string &path, const std::vector<std::string> &args, double seconds = 10);

// Bytes with control characters made visible, for readable failure messages.
std::string visible(const std::string &bytes);

// Captures what code in this process writes to standard error.
std::string captureStderr(const std::function<void()> &body);

// A temporary file with the given content, removed by the destructor.
class TempFile {
 public:
  explicit TempFile(const std::string &content = "");
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

#endif
