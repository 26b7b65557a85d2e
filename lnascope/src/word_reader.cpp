/*
 * Reads the word file whole at each call and keeps the utterances parsed from it here, for
 * wordsShown to match against the LNA utterance shown. readWhole opens the path with
 * openRegularDescriptor and returns either the text or a message. A file over maxWordFileBytes is
 * refused twice: by its size before reading, and again by what was actually read.
 */
#include "word_reader.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "lna_reader.h"
#include "regular_file.h"
#include "viewer.h"

namespace {

std::vector<WordUtterance> utterances;
// Starts empty, so the first problem met is printed. An empty value after a good read lets the
// same problem be printed again later.
std::string said;  // the problem said last, "" after a good read

// The whole file, or a problem.
std::string readWhole(const char *path, std::string &text) {
  struct stat status;
  const char *problem = nullptr;
  const int fd = openRegularDescriptor(path, &status, &problem);
  if (fd < 0) return problem;
  if (status.st_size > maxWordFileBytes) {
    close(fd);
    return "larger than " + std::to_string(maxWordFileBytes >> 20) + " MB, not a word file";
  }
  text.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // An interrupted read is retried, not reported.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::string error = strerror(errno);
      close(fd);
      return error;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (static_cast<long>(text.size()) > maxWordFileBytes) {  // it grew while being read
      close(fd);
      return "larger than " + std::to_string(maxWordFileBytes >> 20) + " MB, not a word file";
    }
  }
  close(fd);
  return "";
}

}  // namespace

std::string wordFileProblem(const char *path, const std::string &problem) {
  return std::string("Warning: ") + path + ": " + problem + "; no words are shown\n";
}

void readWordFile() {
  utterances.clear();
  if (wordFile == nullptr) return;
  std::string text;
  std::string problem = readWhole(wordFile, text);
  if (problem.empty()) problem = parseWordFile(text, frameMs, utterances);
  if (!problem.empty() && problem != said) fputs(wordFileProblem(wordFile, problem).c_str(), stderr);
  said = problem;
}

const WordUtterance *wordsShown() {
  return wordsBeside(utterances, lnaUtteranceShown());
}
