// Runs the built hypdisplay as a child process with given arguments and
// standard input, and collects its exact standard output, standard error and
// exit status.
#ifndef HYPDISPLAY_TESTS_PROGRAM_H
#define HYPDISPLAY_TESTS_PROGRAM_H

#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/text.h"

// The path of the program under test (set by the build).
const char *programPath();

// Runs the program with args (argv[1] on) and input on standard input, in
// the given locale (LC_ALL).  With a non-empty stdoutPath, standard output is
// that file instead of a pipe (and ChildResult::out stays empty).
ChildResult runProgram(const std::vector<std::string> &args, const std::string &input,
                       const std::string &stdoutPath = "", const std::string &locale = "C");

// Runs the program as runProgram does, but with standard output on a
// terminal (a pseudo-terminal in raw mode, so that the bytes arrive as
// written) of the given columns; out holds what it wrote there.
ChildResult runOnTerminal(const std::vector<std::string> &args, const std::string &input, int columns,
                          const std::string &locale = "C");

#endif
