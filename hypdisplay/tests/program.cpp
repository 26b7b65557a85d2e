/*
 * Starts the program under test and collects what it wrote and how it ended. runProgram turns its
 * arguments into run options (input text, an output file, LC_ALL) for the general runner.
 * runOnTerminal does the work itself: standard output goes to a raw pseudo-terminal of the given
 * width, while input and standard error go through pipes.
 */
#include "program.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

const char *programPath() {
  return HYPDISPLAY_PROGRAM;
}

ChildResult runProgram(const std::vector<std::string> &args, const std::string &input, const std::string &stdoutPath,
                       const std::string &locale) {
  RunOptions options;
  options.input = input;
  options.outputFile = stdoutPath;
  options.environment = {"LC_ALL=" + locale};
  return runProgram(programPath(), args, options);
}

ChildResult runOnTerminal(const std::vector<std::string> &args, const std::string &input, int columns,
                          const std::string &locale) {
  ChildResult result;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  // On any failure before the fork the result is returned untouched, without starting the program.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  struct termios modes;
  if (terminal < 0 || tcgetattr(terminal, &modes) != 0) return result;
  // Raw mode stops the terminal from changing bytes, such as turning \n into \r\n, so out holds
  // exactly what was written.
  cfmakeraw(&modes);
  tcsetattr(terminal, TCSANOW, &modes);
  struct winsize size = {24, static_cast<unsigned short>(columns), 0, 0};
  ioctl(terminal, TIOCSWINSZ, &size);
  std::vector<std::string> words{programPath()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The pointers point into words, which must outlive the execv call.
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int in[2], err[2];
  if (pipe(in) != 0 || pipe(err) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // Closing every original after dup2 leaves the parent with the only write end of the input
    // pipe, so the program sees end of input once the parent closes it.
    for (int fd : {in[0], in[1], err[0], err[1], terminal, master}) close(fd);
    setenv("LC_ALL", locale.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With the parent's copy of the terminal closed, reads of master end once the child's last copy
  // closes, which ends the loop below.
  close(terminal);
  close(in[0]);
  close(err[1]);
  // The input is small: it fits the pipe, and the output the terminal.
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) result.err = "short write";
  close(in[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<size_t>(n));
  close(master);
  close(err[0]);
  int status = 0;
  // An exit sets status and a signal sets signal; the other field keeps its default.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}
