/*
 * Forks children whose standard output and error go to pipes, reads both pipes with poll until
 * they close or a deadline passes, then reaps the child and records its exit status or signal in
 * an Outcome. runInChild runs a function in the forked child. Running execs a program and keeps
 * its pid and read ends until finish, stop or its destructor reaps it. captureStderr points
 * descriptor 2 at a temporary file around a call.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

// A weak declaration: the address is null unless LeakSanitizer is linked in, so the call in the
// child is guarded.
extern "C" void __lsan_disable(void) __attribute__((weak));

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Reads both pipes until they close or the deadline passes.
void drain(int out, int err, Outcome &result, double deadline) {
  bool outOpen = out >= 0, errOpen = err >= 0;
  while (outOpen || errOpen) {
    // Milliseconds left for poll; for example 2.5 seconds remaining gives 2500.
    int left = static_cast<int>((deadline - now()) * 1000);
    if (left <= 0) {
      result.timedOut = true;
      return;
    }
    pollfd fds[2];
    int n = 0;
    if (outOpen) fds[n++] = {out, POLLIN, 0};
    if (errOpen) fds[n++] = {err, POLLIN, 0};
    // A timeout or error, EINTR included, loops back, and the deadline check then ends the loop.
    if (poll(fds, n, left) <= 0) continue;
    for (int i = 0; i < n; i++) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      bool isOut = fds[i].fd == out;
      // Zero means the writer closed and negative an error; either way that pipe is no longer
      // polled.
      if (r <= 0) {
        (isOut ? outOpen : errOpen) = false;
        continue;
      }
      (isOut ? result.out : result.err).append(buffer, static_cast<size_t>(r));
    }
  }
}

void setStatus(Outcome &result, int wstatus) {
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
}

}  // namespace

Outcome runInChild(const std::function<void()> &body) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (__lsan_disable) __lsan_disable();
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    body();
    fflush(nullptr);
    _exit(0);
  }
  // The parent closes its write ends so that drain sees end of file once the child's copies close.
  close(out[1]);
  close(err[1]);
  Outcome result;
  drain(out[0], err[0], result, now() + 30);
  close(out[0]);
  close(err[0]);
  // The child is killed only after a timeout; otherwise waitpid blocks until it ends by itself.
  if (result.timedOut) kill(pid, SIGKILL);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  setStatus(result, wstatus);
  return result;
}

Running::Running(const std::string &path, const std::vector<std::string> &args) {
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);

  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in, out[0], out[1], err[0], err[1]}) close(fd);
    execv(path.c_str(), argv.data());
    // Status 127 is what the child reports when execv fails.
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

Running::~Running() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

bool Running::exited() {
  if (!reaped_ && waitpid(pid_, &wstatus_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

Outcome Running::finish(double seconds) {
  Outcome result;
  double deadline = now() + seconds;
  drain(out_, err_, result, deadline);
  while (!exited() && now() < deadline) usleep(10000);
  if (!exited()) {
    result.timedOut = true;
    kill(pid_, SIGKILL);
    waitpid(pid_, &wstatus_, 0);
    reaped_ = true;
  }
  setStatus(result, wstatus_);
  return result;
}

Outcome Running::stop() {
  if (!exited()) kill(pid_, SIGTERM);
  return finish();
}

Outcome runProgram(const std::string &path, const std::vector<std::string> &args, double seconds) {
  Running program(path, args);
  return program.finish(seconds);
}

// For example, byte 0x1b becomes \x1b, and bytes from 0x7f up are also shown in hex.
std::string visible(const std::string &bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c == '\n')
      shown += "\\n";
    else if (c == '\t')
      shown += "\\t";
    else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else
      shown += static_cast<char>(c);
  }
  return shown;
}

std::string captureStderr(const std::function<void()> &body) {
  fflush(stderr);
  FILE *capture = tmpfile();
  if (capture == nullptr) throw std::runtime_error("tmpfile");
  int saved = dup(2);
  dup2(fileno(capture), 2);
  body();
  fflush(stderr);
  // Descriptor 2 is restored before the file is read, so later errors go to the real standard
  // error.
  dup2(saved, 2);
  close(saved);
  std::string text;
  rewind(capture);
  int c;
  while ((c = getc(capture)) != EOF) text += static_cast<char>(c);
  fclose(capture);
  return text;
}

TempFile::TempFile(const std::string &content) {
  char name[] = "/tmp/lnascope-test-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    // A failed or zero-length write stops the loop, and the file keeps only what was written.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  path_ = name;
}

TempFile::~TempFile() {
  unlink(path_.c_str());
}
