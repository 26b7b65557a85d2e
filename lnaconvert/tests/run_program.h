// Runs a built program as a child process: standard input given, standard
// output, standard error and exit status collected.  And a scratch folder
// per test.
#ifndef LNACONVERT_TESTS_RUN_PROGRAM_H
#define LNACONVERT_TESTS_RUN_PROGRAM_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child.h"

ChildResult runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &input = "");

// A fresh folder, removed with everything in it by the destructor.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  std::string path(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

// LNA records: one flag byte (0x80 on an utterance's last frame) and the
// bytes of each frame, for utterances of frames.
std::string lnaBytes(const std::vector<std::vector<std::vector<unsigned char>>> &utterances);

// Equal bytes; otherwise says where they first differ.
::testing::AssertionResult sameBytes(const std::string &actual, const std::string &expected);

#endif
