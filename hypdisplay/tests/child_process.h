// Runs a piece of code in a forked child and collects what it wrote and how
// it ended: the program's tests start hypdisplay this way.
#ifndef HYPDISPLAY_TESTS_CHILD_PROCESS_H
#define HYPDISPLAY_TESTS_CHILD_PROCESS_H

#include <functional>
#include <string>

struct ChildResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  int signal = 0;   // the terminating signal, if any
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Forks, feeds input on the child's standard input (closed after it), runs
// body in the child and exits 0 if it returns.  Standard output and error are
// captured through pipes.
ChildResult runInChild(const std::function<void()> &body, const std::string &input = "");

// Bytes with control characters made visible, for readable failure messages.
std::string visible(const std::string &bytes);

#endif
