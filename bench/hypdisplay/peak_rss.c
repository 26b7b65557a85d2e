/* Runs a command (standard input and output inherited) and prints on
 * standard error its peak resident memory in KiB and the processor time it
 * took (user and system) in seconds; exits with its status.
 *   peak_rss COMMAND [ARGS...] */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: peak_rss COMMAND [ARGS...]\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 2;
  const double seconds = (double)usage.ru_utime.tv_sec + (double)usage.ru_stime.tv_sec +
                         ((double)usage.ru_utime.tv_usec + (double)usage.ru_stime.tv_usec) / 1e6;
  fprintf(stderr, "%ld %.6f\n", usage.ru_maxrss, seconds);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
