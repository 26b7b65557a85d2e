// livedecode stopped while its models load (several seconds on a busy
// machine), side by side in one run:
//   loaded   from the library's first log line to the stream's header line,
//            the models loaded: how long a stop at that point waited when
//            the program acted on it only once loaded;
//   stopped  from SIGTERM at the library's first log line to the program's
//            end, as it is now.
// Each with the word decoder alone and with the phone decoder (-lna_all);
// runs alternate; medians and maxima.
// Run by hand: build/plain/bench/livedecode/livedecode_load_stop_bench [runs]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

double monotonic() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One run on an input that stops after a second of silence: the seconds from the first "INFO:"
// on standard error to the header line (stop 0), or to the program's end
// after a SIGTERM sent then (stop 1).  -1 when the run went otherwise.
double oneRun(const std::string &lnaAll, bool stop) {
  std::vector<std::string> words = {LIVEDECODE_PROGRAM, "-verbose"};
  if (!lnaAll.empty()) words.insert(words.end(), {"-lna_all", lnaAll});
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A second of silence, so that the program has read the input's first
  // bytes (it looks at them before it loads the models); then nothing more.
  const std::string silence(32000, '\0');
  if (write(in[1], silence.data(), silence.size()) != static_cast<ssize_t>(silence.size())) exit(1);
  std::string outText, errText;
  double logged = -1, result = -1;
  for (bool open = true; open;) {
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        open = false;
        break;
      }
      (i == 0 ? outText : errText).append(buffer, static_cast<size_t>(n));
    }
    if (logged < 0 && errText.find("INFO:") != std::string::npos) {
      logged = monotonic();
      if (stop) kill(pid, SIGTERM);
    }
    if (!stop && logged >= 0 && result < 0 && outText.find('\n') != std::string::npos) {
      result = monotonic() - logged;
      close(in[1]);  // the input ends: the program ends
      in[1] = -1;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (stop && logged >= 0) result = monotonic() - logged;
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : -1;
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 5;
  if (runs < 1) {
    fprintf(stderr, "usage: %s [runs]\n", argv[0]);
    return 2;
  }
  char folderName[] = "/tmp/livedecode-load-bench-XXXXXX";
  if (mkdtemp(folderName) == nullptr) return 1;
  const std::string lna = std::string(folderName) + "/all.lna";
  printf("a stop while the models load, %d runs each (median, max):\n", runs);
  for (const bool phones : {false, true}) {
    std::vector<double> loaded, stopped;
    for (int r = 0; r < runs; r++) {
      loaded.push_back(oneRun(phones ? lna : "", false));
      stopped.push_back(oneRun(phones ? lna : "", true));
    }
    if (std::min(*std::min_element(loaded.begin(), loaded.end()), *std::min_element(stopped.begin(), stopped.end())) <
        0)
      printf("  a run went wrong\n");
    printf("  %-28s loaded (what a stop waited for) %5.0f ms %5.0f ms   stopped %4.0f ms %4.0f ms\n",
           phones ? "word and phone decoders:" : "word decoder alone:", 1e3 * median(loaded),
           1e3 * *std::max_element(loaded.begin(), loaded.end()), 1e3 * median(stopped),
           1e3 * *std::max_element(stopped.begin(), stopped.end()));
  }
  unlink(lna.c_str());
  rmdir(folderName);
  return 0;
}
