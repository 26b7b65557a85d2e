#include "program.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

const char *programPath() {
  return HYPDISPLAY_PROGRAM;
}

ChildResult runProgram(const std::vector<std::string> &args, const std::string &input, const std::string &stdoutPath,
                       const std::string &locale) {
  // The argument vector is built before the fork: the child only execs.
  std::vector<std::string> words{programPath()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return runInChild(
      [&] {
        if (!stdoutPath.empty()) {
          const int fd = open(stdoutPath.c_str(), O_WRONLY);
          if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
          close(fd);
        }
        setenv("LC_ALL", locale.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
      },
      input);
}

std::string dump(const std::string &bytes) {
  std::string text = "\"" + visible(bytes) + "\"\n";
  for (size_t i = 0; i < bytes.size(); i += 16) {
    char line[80];
    int used = snprintf(line, sizeof line, "  %04zx:", i);
    for (size_t j = i; j < i + 16 && j < bytes.size(); j++)
      used += snprintf(line + used, sizeof line - used, " %02x", static_cast<unsigned char>(bytes[j]));
    text += line;
    text += "\n";
  }
  return text;
}
