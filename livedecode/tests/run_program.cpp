#include "run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

double monotonicSeconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

}  // namespace

ProgramRun runLivedecode(const std::vector<std::string> &args, const RunOptions &options) {
  std::vector<std::string> words = options.wrapper;
  words.push_back(LIVEDECODE_PROGRAM);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  // Close-on-exec: a program started at the same moment from another thread
  // must not inherit these ends (it would hold this one's input open).
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (!options.inputFile.empty()) {
      const int file = open(options.inputFile.c_str(), O_RDONLY);
      if (file < 0) _exit(126);
      dup2(file, in[0]);
      close(file);
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (int fd : options.closedDescriptors) close(fd);
    if (options.fileSizeLimit >= 0) {
      // SIGXFSZ with its default action (the end of the process): the
      // program must ignore it itself.
      signal(SIGXFSZ, SIG_DFL);
      const struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                   static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Fed without blocking: a write that waited for the program to read would
  // keep this loop from reading what the program writes meanwhile.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  if (options.closeOutput) {
    close(out[0]);
    out[0] = -1;
  }
  if (options.input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  ProgramRun run;
  const double limit = monotonicSeconds() + options.limitSeconds;
  size_t fed = 0;
  bool signalled = options.signalWhen.empty();
  bool released = !options.inputReleased;
  // Feed the input while draining both outputs, so that no pipe fills up.
  while (out[0] >= 0 || err[0] >= 0) {
    struct pollfd fds[3];
    int n = 0;
    if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
    if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
    if (!released) released = run.out.find('\n') != std::string::npos && options.inputReleased();
    const size_t feedable = released ? options.input.size() : std::min(options.input.size(), options.inputHeldAt);
    if (in[1] >= 0 && fed < feedable) fds[n++] = {in[1], POLLOUT, 0};
    if (!run.timedOut && monotonicSeconds() > limit) {
      kill(pid, SIGKILL);
      run.timedOut = true;
    }
    if (poll(fds, n, released ? 1000 : 10) < 0) continue;
    for (int i = 0; i < n; i++) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        const ssize_t w = write(in[1], options.input.data() + fed, feedable - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || fed == options.input.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      const bool isOut = fds[i].fd == out[0];
      if (got <= 0) {
        close(fds[i].fd);
        (isOut ? out[0] : err[0]) = -1;
        continue;
      }
      (isOut ? run.out : run.err).append(buffer, static_cast<size_t>(got));
      const std::string &watched = options.signalWhenError ? run.err : run.out;
      if (!signalled && watched.find(options.signalWhen) != std::string::npos) {
        kill(pid, options.signalNumber);
        if (options.signalTwice) {
          usleep(100000);
          kill(pid, options.signalNumber);
        }
        signalled = true;
        run.signalled = true;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  return run;
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
