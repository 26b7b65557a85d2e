// Runs a piece of code in a forked child and collects what it wrote and how it
// ended, so that fatal paths (which end the process) can be checked byte for
// byte: exact standard error, exact exit status.
#ifndef SLIB_TESTS_CHILD_H
#define SLIB_TESTS_CHILD_H

#include <functional>
#include <string>

struct ChildResult {
  int status = -1;     // exit status, or -1 when the child did not exit normally
  int signal = 0;      // the terminating signal, if any
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
};

// Forks, feeds `input` on the child's standard input (closed after it), runs
// `body` in the child and exits 0 if it returns.  Standard output and error
// are captured through pipes.
ChildResult runInChild(const std::function<void()> &body, const std::string &input = "");

// Bytes with control characters made visible, for readable failure messages.
std::string visible(const std::string &bytes);

// An address as the library's messages print it: lowercase hexadecimal.
std::string hex(const void *p);

// Expects the child to have ended with `status` after writing exactly `err`
// on standard error.
void expectFatal(const ChildResult &r, int status, const std::string &err);

// A temporary file holding `content`; removed by the destructor.
class TempFile {
 public:
  explicit TempFile(const std::string &content = "");
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

#endif
