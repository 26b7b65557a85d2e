// SIGINT and SIGTERM in a real pipeline: a shell script writes the decoder
// stream into hypdisplay through a pipe, both in a process group of their
// own, and the test signals the whole group, as the interrupt key does.  The
// script plays the decoder: it writes its final line when the signal comes,
// or never ends its output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "program.h"

namespace {

double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// "decoder script | hypdisplay" in a new process group; the display's
// standard output comes back through a pipe.
class Pipeline {
 public:
  Pipeline(const std::string &script, bool displayIgnoresInterrupt) {
    int stream[2], shown[2];
    if (pipe(stream) != 0 || pipe(shown) != 0) throw std::runtime_error("pipe");
    decoder_ = fork();
    if (decoder_ == 0) {
      setpgid(0, 0);
      dup2(stream[1], STDOUT_FILENO);
      for (int fd : {stream[0], stream[1], shown[0], shown[1]}) close(fd);
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    setpgid(decoder_, decoder_);
    display_ = fork();
    if (display_ == 0) {
      setpgid(0, decoder_);
      if (displayIgnoresInterrupt) signal(SIGINT, SIG_IGN);  // as a shell starts a job in the background
      dup2(stream[0], STDIN_FILENO);
      dup2(shown[1], STDOUT_FILENO);
      for (int fd : {stream[0], stream[1], shown[0], shown[1]}) close(fd);
      setenv("LC_ALL", "C", 1);
      execl(programPath(), programPath(), static_cast<char *>(nullptr));
      _exit(127);
    }
    setpgid(display_, decoder_);
    for (int fd : {stream[0], stream[1], shown[1]}) close(fd);
    out_ = shown[0];
  }

  ~Pipeline() {
    kill(decoder_, SIGKILL);  // a decoder that ignores signals
    waitpid(decoder_, nullptr, 0);
    if (display_ > 0) {
      kill(display_, SIGKILL);
      waitpid(display_, nullptr, 0);
    }
    close(out_);
  }

  // Reads the display's output until it holds text (or a few seconds pass).
  void waitFor(const std::string &text) {
    const double end = now() + 5;
    while (shown_.find(text) == std::string::npos && now() < end) readSome(50);
  }

  // Signals the whole group, as a terminal does.
  void signalAll(int signal) { kill(-decoder_, signal); }

  // Reads the display's output to its end and waits for it; returns how it
  // ended and how long after `since` it did.
  ChildResult finish(double since, double *seconds) {
    while (readSome(-1)) continue;
    int status = 0;
    waitpid(display_, &status, 0);
    *seconds = now() - since;
    display_ = -1;
    ChildResult r;
    r.out = shown_;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
  }

 private:
  // Reads what is there within the timeout (ms, -1: until some or the
  // end); false at the end of the output.
  bool readSome(int timeout) {
    struct pollfd ready = {out_, POLLIN, 0};
    if (poll(&ready, 1, timeout) <= 0) return true;
    char buffer[256];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t decoder_ = -1, display_ = -1;
  int out_ = -1;
  std::string shown_;
};

const char kStart[] = "printf 'vantro version 1\\n0\\n5 THE\\n'; ";
// Writes its final line on the signal, then ends.
const char kFinishes[] = "trap 'printf \"9 THE CAT SAT\\n\"; exit 0' INT TERM; ";
// Ignores the signals.
const char kIgnores[] = "trap '' INT TERM; ";
// Then begins a line and keeps its output open without ending it.
const char kHangs[] = "printf '7 THE DO'; exec sleep 30";

TEST(Stop, ReadsOnUntilTheInputEndsForTwoSecondsAtMost) {
  struct Case {
    const char *name;
    std::string script;
    int signal, second;  // second: a second signal 0.2 s after the first, or 0
    bool displayIgnoresInterrupt;
    std::string out;
    int endSignal, status;   // how the display ends: by a signal, or with a status
    double atLeast, atMost;  // seconds from the (first) signal to its end
  } cases[] = {
      {"InterruptShowsTheFinalLine", std::string(kFinishes) + kStart + "while :; do sleep 0.05; done", SIGINT, 0, false,
       "1 THE CAT SAT\n", SIGINT, -1, 0, 1.5},
      {"TerminateShowsTheFinalLine", std::string(kFinishes) + kStart + "while :; do sleep 0.05; done", SIGTERM, 0,
       false, "1 THE CAT SAT\n", SIGTERM, -1, 0, 1.5},
      {"InputThatDoesNotEndIsReadForTwoSeconds", std::string(kIgnores) + kStart + kHangs, SIGINT, 0, false, "1 THE\n",
       SIGINT, -1, 1.8, 6},
      {"SecondSignalEndsAtOnce", std::string(kIgnores) + kStart + kHangs, SIGINT, SIGINT, false, "1 THE", SIGINT, -1, 0,
       1.5},
      {"SecondSignalMayBeTheOther", std::string(kIgnores) + kStart + kHangs, SIGTERM, SIGINT, false, "1 THE", SIGINT,
       -1, 0, 1.5},
      {"IgnoredInterruptStaysIgnored", std::string(kFinishes) + kStart + "while :; do sleep 0.05; done", SIGINT, 0,
       true, "1 THE CAT SAT\n", 0, 0, 0, 1.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline pipeline(c.script, c.displayIgnoresInterrupt);
    pipeline.waitFor("1 THE");
    const double signalled = now();
    pipeline.signalAll(c.signal);
    if (c.second != 0) {
      usleep(200000);
      pipeline.signalAll(c.second);
    }
    double seconds;
    const ChildResult r = pipeline.finish(signalled, &seconds);
    EXPECT_EQ(r.out, c.out) << dump(r.out);
    EXPECT_EQ(r.signal, c.endSignal);
    EXPECT_EQ(r.status, c.status);
    EXPECT_GE(seconds, c.atLeast);
    EXPECT_LE(seconds, c.atMost);
  }
}

}  // namespace
