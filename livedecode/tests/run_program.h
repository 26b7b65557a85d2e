// Runs the built livedecode as a child process and collects its standard
// output, standard error and exit status (with the options of the test
// support's runProgram: a signal once the output shows a given text, start-up
// faults, held input).
#ifndef LIVEDECODE_TESTS_RUN_PROGRAM_H
#define LIVEDECODE_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

#include "support/process.h"
#include "support/text.h"

ChildResult runLivedecode(const std::vector<std::string> &args, const RunOptions &options = RunOptions());

#endif
