/*
 * Starts the built livedecode through the test support's runProgram.
 */
#include "run_program.h"

ChildResult runLivedecode(const std::vector<std::string> &args, const RunOptions &options) {
  return runProgram(LIVEDECODE_PROGRAM, args, options);
}
