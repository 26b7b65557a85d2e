/*
 * Runs code or programs in child processes for the tests and collects what they write and how they
 * end. Each run makes close-on-exec pipes, forks, moves the child's ends onto descriptors 0 to 2
 * and closes the parent's copies of them. exchange then feeds input and drains the outputs until
 * both close or a deadline passes, and reap waits for the exit, killing with SIGKILL past that
 * same deadline. Running and Piped keep the child's pid and descriptors across calls; reaped_
 * tells their destructors whether a kill and wait is still needed.
 */
#include "support/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

// Leak checking at exit would turn every deliberate fatal exit (which leaves
// blocks behind by design) into a report; children skip it.
extern "C" void __lsan_disable(void) __attribute__((weak));

double monotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

namespace {

void closeIfOpen(int &fd) {
  if (fd >= 0) close(fd);
  // fd is left at -1, so a second call on the same variable does nothing.
  fd = -1;
}

// Feeds the input while draining both outputs, so that no pipe fills up,
// until both outputs are closed or the deadline passes; closes all three.
// The options' signal is sent once the output shows its text; returns when
// (monotonicSeconds), or -1.
double exchange(pid_t pid, int in, int out, int err, const RunOptions &options, double deadline, ChildResult &result) {
  // fed counts the input bytes written so far.
  size_t fed = 0;
  // With no input the child's standard input closes at once, so it reads end of file instead of
  // waiting.
  if (in >= 0 && options.input.empty()) closeIfOpen(in);
  bool signalled = options.signalWhen.empty();
  bool released = !options.inputReleased;
  double signalledAt = -1;
  while (out >= 0 || err >= 0) {
    const double left = deadline - monotonicSeconds();
    if (left <= 0) {
      result.timedOut = true;
      break;
    }
    struct pollfd fds[3];
    int n = 0;
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    // Held input is released only after the output holds a whole line and inputReleased agrees;
    // once it has returned true it is not asked again.
    if (!released) released = result.out.find('\n') != std::string::npos && options.inputReleased();
    // Example: 100 input bytes held at 40 allow 40 bytes to be fed until release, then all 100.
    const size_t feedable = released ? options.input.size() : std::min(options.input.size(), options.inputHeldAt);
    if (in >= 0 && fed < feedable) fds[n++] = {in, POLLOUT, 0};
    // While input is held, poll wakes every 10 ms so the release is checked even when the child
    // writes nothing; otherwise it waits for the time left, plus one millisecond so truncation
    // never gives 0.
    const int wait = released ? static_cast<int>(left * 1000) + 1 : 10;
    // A timeout or an interrupted poll returns to the deadline check.
    if (poll(fds, n, wait) <= 0) continue;
    for (int i = 0; i < n; i++) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in) {
        const ssize_t w = write(in, options.input.data() + fed, feedable - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        // Input closes once all of it is written, so the child sees end of file, or on a real
        // error such as EPIPE after the child closed its end.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || fed == options.input.size()) closeIfOpen(in);
        continue;
      }
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      const bool isOut = fds[i].fd == out;
      // End of file or a read error closes that output; the loop ends when both are closed.
      if (got <= 0) {
        closeIfOpen(isOut ? out : err);
        continue;
      }
      (isOut ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      // The whole text gathered so far is searched, so signalWhen is found even when it arrives
      // split across two reads.
      const std::string &watched = options.signalWhenError ? result.err : result.out;
      if (!signalled && watched.find(options.signalWhen) != std::string::npos) {
        kill(pid, options.signalNumber);
        if (options.signalTwice) {
          usleep(100000);
          kill(pid, options.signalNumber);
        }
        // Taken after the second signal when there is one, so endedAfterSignal counts from the
        // last signal sent.
        signalledAt = monotonicSeconds();
        signalled = true;
      }
    }
  }
  closeIfOpen(in);
  closeIfOpen(out);
  closeIfOpen(err);
  return signalledAt;
}

void setStatus(ChildResult &result, int wstatus) {
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  // An exit sets status, a deadly signal sets signal; the other keeps its default.
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
}

// Waits for the child's end until the deadline, then kills it.
void reap(pid_t pid, double deadline, ChildResult &result) {
  int wstatus = 0;
  // Non-blocking polls every millisecond keep the deadline checkable; a timeout already noted by
  // exchange kills at once.
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (result.timedOut || monotonicSeconds() > deadline) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      // The blocking wait collects the killed child, so the result reports SIGKILL as its signal.
      waitpid(pid, &wstatus, 0);
      break;
    }
    usleep(1000);
  }
  setStatus(result, wstatus);
}

// Pipes for the three standard descriptors, close-on-exec: a program that
// another thread starts at the same moment must not inherit these ends (it
// would hold this one's input open).
void makePipes(int in[2], int out[2], int err[2]) {
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  // Ignored for the whole test process, so writing to a child that stopped reading gives an error
  // instead of ending the test.
  signal(SIGPIPE, SIG_IGN);
  // Flushing before the fork keeps buffered stdio output from being written by both processes.
  fflush(nullptr);
}

// In the child: the pipes' ends on descriptors 0 to 2 (dup2 clears
// close-on-exec), the others closed.
void useChildEnds(const int in[2], const int out[2], const int err[2]) {
  dup2(in[0], 0);
  dup2(out[1], 1);
  dup2(err[1], 2);
  // Every original end goes, including the write end of the child's own input; while it stayed
  // open the child would never see end of file on descriptor 0.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
}

}  // namespace

ChildResult runInChild(const std::function<void()> &body, const std::string &input, double seconds) {
  int in[2], out[2], err[2];
  makePipes(in, out, err);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // The weak declaration resolves to null when no leak sanitizer is linked, so it is called only
    // under one.
    if (__lsan_disable) __lsan_disable();
    useChildEnds(in, out, err);
    // stdin may carry an end-of-file or error flag from the parent's earlier reads; clearing it
    // lets body read the new descriptor 0.
    clearerr(stdin);
    body();
    fflush(nullptr);
    // _exit skips the atexit handlers and static destructors copied by the fork; stdio was flushed
    // just before.
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunOptions options;
  options.input = input;
  ChildResult result;
  const double deadline = monotonicSeconds() + seconds;
  // The returned signal time is unused here, since these options set no signal.
  exchange(pid, in[1], out[0], err[0], options, deadline, result);
  reap(pid, deadline, result);
  return result;
}

ChildResult runProgram(const std::string &program, const std::vector<std::string> &args, const RunOptions &options) {
  // Everything the child needs is made before the fork: it only execs.
  std::vector<std::string> words = options.wrapper;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // argv points into words, which must live until execvp; &word[0] gives the writable chars
  // execvp's type asks for.
  for (std::string &word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  makePipes(in, out, err);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (!options.inputFile.empty()) {
      const int file = open(options.inputFile.c_str(), O_RDONLY);
      // 126 marks an input or output file that could not be opened, apart from 127 for a failed
      // exec.
      if (file < 0) _exit(126);
      // The file takes the place of the pipe's read end, and useChildEnds then moves it onto
      // descriptor 0.
      dup2(file, in[0]);
      close(file);
    }
    if (!options.outputFile.empty()) {
      const int file = open(options.outputFile.c_str(), O_WRONLY);
      if (file < 0) _exit(126);
      dup2(file, out[1]);
      close(file);
    }
    useChildEnds(in, out, err);
    // Closed after the dup2s, so each listed descriptor is really missing when the program starts.
    for (int fd : options.closedDescriptors) close(fd);
    if (options.fileSizeLimit >= 0) {
      // SIGXFSZ with its default action (the end of the process): a program
      // that must outlive the limit ignores it itself.
      signal(SIGXFSZ, SIG_DFL);
      const struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                   static_cast<rlim_t>(options.fileSizeLimit)};
      // Soft and hard limits are equal, so the program cannot raise the soft one.
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // putenv keeps the pointer itself; the strings live on in the child's copy of options until
    // execvp.
    for (const std::string &setting : options.environment) putenv(const_cast<char *>(setting.c_str()));
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Fed without blocking: a write that waited for the program to read would
  // keep the exchange from reading what the program writes meanwhile.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  // Its read end gone, the program's writes to standard output fail (SIGPIPE stays ignored across
  // exec); exchange gets -1 so it does not poll it.
  if (options.closeOutput) close(out[0]);
  ChildResult result;
  const double deadline = monotonicSeconds() + options.seconds;
  const double signalledAt = exchange(pid, in[1], options.closeOutput ? -1 : out[0], err[0], options, deadline, result);
  reap(pid, deadline, result);
  // Measured after reap, so it includes reap's millisecond polling.
  if (signalledAt >= 0) result.endedAfterSignal = monotonicSeconds() - signalledAt;
  return result;
}

ChildResult runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &input) {
  RunOptions options;
  options.input = input;
  return runProgram(program, args, options);
}

// No wrapper, options or environment; execv takes path as given, without a PATH search.
Running::Running(const std::string &path, const std::vector<std::string> &args) {
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  makePipes(in, out, err);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    useChildEnds(in, out, err);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(in[1]);  // its input is empty
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

Running::~Running() {
  // An unreaped child is killed and waited for so no zombie is left behind.
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  closeIfOpen(out_);
  closeIfOpen(err_);
}

bool Running::exited() {
  // WNOHANG gives 0 while the child runs; a child can be waited for only once, so its status is
  // kept in wstatus_ for finish.
  if (!reaped_ && waitpid(pid_, &wstatus_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

ChildResult Running::finish(double seconds) {
  ChildResult result;
  const double deadline = monotonicSeconds() + seconds;
  // No input descriptor, as the constructor closed it; exchange closes both outputs, hence the
  // reset that keeps the destructor from closing them again.
  exchange(pid_, -1, out_, err_, RunOptions(), deadline, result);
  out_ = err_ = -1;
  // After exited() reaped the child another waitpid would fail, so the stored status is used.
  if (reaped_) {
    setStatus(result, wstatus_);
  } else {
    reap(pid_, deadline, result);
    reaped_ = true;
  }
  return result;
}

ChildResult Running::stop() {
  // SIGTERM only while it still runs; finish then waits its default ten seconds and kills past
  // them.
  if (!exited()) kill(pid_, SIGTERM);
  return finish();
}

Piped::Piped(const std::string &program, const std::vector<std::string> &args,
             const std::vector<std::string> &environment, const std::vector<std::string> &wrapper) {
  std::vector<std::string> words = wrapper;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  int in[2], out[2];
  // Only input and output are piped; standard error stays the test's. Close-on-exec shuts the
  // original ends at exec, and dup2's copies on 0 and 1 stay open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  signal(SIGPIPE, SIG_IGN);
  fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (const std::string &setting : environment) putenv(const_cast<char *>(setting.c_str()));
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

Piped::~Piped() {
  closeIfOpen(in_);
  closeIfOpen(out_);
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Piped::write(const std::string &bytes) {
  size_t done = 0;
  while (in_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    // A zero or failed write, such as EPIPE after the program closed its input, returns false.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  // Also false when finish already closed the input.
  return in_ >= 0;
}

std::string Piped::read(const std::function<bool(const std::string &)> &enough, double seconds) {
  std::string got;
  const double deadline = monotonicSeconds() + seconds;
  // A single read may bring more than enough needs; all of it is returned and nothing is kept for
  // the next call.
  while (out_ >= 0 && !enough(got)) {
    const double left = deadline - monotonicSeconds();
    if (left <= 0) break;
    struct pollfd ready = {out_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    // End of output closes out_, so later reads return empty at once and finish has nothing left
    // to drain.
    if (n <= 0) {
      closeIfOpen(out_);
      break;
    }
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

std::string Piped::readUntil(const std::string &text, double seconds) {
  return read([&text](const std::string &got) { return got.find(text) != std::string::npos; }, seconds);
}

std::string Piped::readSize(size_t size, double seconds) {
  return read([size](const std::string &got) { return got.size() >= size; }, seconds);
}

ChildResult Piped::finish(double seconds) {
  closeIfOpen(in_);
  ChildResult result;
  const double deadline = monotonicSeconds() + seconds;
  // -1 for standard error, which is not piped here; exchange closes out_, hence the reset.
  exchange(pid_, -1, out_, -1, RunOptions(), deadline, result);
  out_ = -1;
  reap(pid_, deadline, result);
  reaped_ = true;
  return result;
}

std::string captureStderr(const std::function<void()> &body) {
  fflush(stderr);
  FILE *capture = tmpfile();
  if (capture == nullptr) throw std::runtime_error("tmpfile");
  const int saved = dup(2);
  // Descriptor 2 itself is swapped, so anything written to it during body lands in the file; the
  // flushes on both sides keep earlier and later stderr text out of the capture.
  dup2(fileno(capture), 2);
  body();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  // rewind goes back over what body wrote; reading continues byte by byte to end of file.
  rewind(capture);
  for (int c; (c = getc(capture)) != EOF;) text += static_cast<char>(c);
  fclose(capture);
  return text;
}
