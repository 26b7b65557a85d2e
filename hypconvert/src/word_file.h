// The word file: a final result's timed words as one utterance of NIST CTM,
// the format scoring tools read:
//   ;; utterance 2 final from 3.10
//   2 A 0.42 0.18 the 0.94
// a comment line, then a line a word: the utterance's number in the
// decoder stream (from 1), channel A, the word's begin and duration in
// seconds from the utterance's start (two decimals), the word, its
// confidence (0 to 1) when the result gives one.  The start (S in the
// comment) is where the result says the utterance begins, else 0.00, so
// that a word's place in the recording is S plus its begin.  Fillers
// (anything in <> or [], as <s>, <sil>, [NOISE]) are left out.
#ifndef HYPCONVERT_WORD_FILE_H
#define HYPCONVERT_WORD_FILE_H

#include <string>

#include "result_line.h"

// The CTM lines of utterance number of a final result whose times are in
// seconds (unit 1) or milliseconds (unit 0.001).
std::string ctmUtterance(long number, const LineResult &result, double unit);

// A word as a CTM field: blank space inside it becomes "_" (a field holds
// none), other control bytes "?"; empty when nothing is left or it is a
// filler.
std::string ctmWord(const std::string &word);

// The file the utterances go to, opened so that it never replaces what it
// must not: the input, standard output, or a file that is not a word file.
// Each utterance goes in one write, so that a stop signal leaves no torn
// line; one that cannot be written whole is taken back.
class WordFile {
 public:
  // Opens path for the utterances, or ends the program with a message;
  // inputFd is the results' input.
  WordFile(const char *path, int inputFd);
  ~WordFile();
  WordFile(const WordFile &) = delete;
  WordFile &operator=(const WordFile &) = delete;
  // Writes bytes whole, or ends the program with a message.
  void write(const std::string &bytes);

 private:
  std::string path_;
  int fd_;
  bool regular_;
};

#endif
