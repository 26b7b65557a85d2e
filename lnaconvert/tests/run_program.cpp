/*
 * Test helpers that run a built program with given arguments and standard input, make and remove
 * scratch folders, read and write whole files, build expected LNA bytes, and compare bytes.
 * Comparison failures report where the bytes first differ. runProgram hands its work to
 * runInChild, and the other helpers stand alone.
 */
#include "run_program.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

ChildResult runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &input) {
  return runInChild(
      [&] {
        // argv[0] is the program's path, and the list ends in the null pointer that execv
        // requires.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // execv returns only when it fails. _exit then ends the child at once with 127, without
        // running exit handlers.
        _exit(127);
      },
      input);
}

ScratchFolder::ScratchFolder() {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lnaconvert-test.XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the name of the folder it made.
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
  std::vector<std::string> result;
  // The directory iterator returns names in no set order, and sorting lets tests compare against a
  // fixed list.
  for (const auto &entry : std::filesystem::directory_iterator(path_)) result.push_back(entry.path().filename());
  std::sort(result.begin(), result.end());
  return result;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::string &bytes) {
  // The default open mode replaces any earlier contents.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string lnaBytes(const std::vector<std::vector<std::vector<unsigned char>>> &utterances) {
  std::string bytes;
  for (const auto &frames : utterances) {
    for (size_t f = 0; f < frames.size(); f++) {
      // Only an utterance's last frame is flagged 0x80. For example, {{{16,16},{33,6}}} gives the
      // bytes 0,16,16,0x80,33,6.
      bytes += static_cast<char>(f + 1 == frames.size() ? 0x80 : 0);
      for (unsigned char b : frames[f]) bytes += static_cast<char>(b);
    }
  }
  return bytes;
}

::testing::AssertionResult sameBytes(const std::string &actual, const std::string &expected) {
  // i becomes the length of the common prefix. With actual "ab" and expected "abc", the report
  // reads "2 bytes where 3 were expected; the first difference at byte 2: the end where 99 was
  // expected".
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) i++;
  auto at = [i](const std::string &s) {
    return i < s.size() ? std::to_string(static_cast<unsigned char>(s[i])) : std::string("the end");
  };
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; the first difference at byte " << i << ": " << at(actual)
                                       << " where " << at(expected) << " was expected";
}
